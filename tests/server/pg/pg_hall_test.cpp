// A hall on several hosts: a gate here and two game servers, each on a test host of its own,
// sharing one PostgreSQL database, reached the way clients reach them.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <tuple>

#include "tests/server/game_client.h"
#include "tests/server/pg/pg_env.h"
#include "tests/server/pg/test_hosts.h"
#include "tests/server/server_process.h"

namespace srvtest {
namespace {

struct Listed {
  uint16_t id;
  std::string address;
  uint16_t port;
  bool operator==(const Listed& o) const { return std::tie(id, address, port) == std::tie(o.id, o.address, o.port); }
};

std::vector<Listed> listed(uint16_t gatePort) {
  std::vector<Listed> out;
  FrameClient gate;
  if (!gate.connect(gatePort) || !gate.waitReply()) return out;
  gate.send(proto::serverListRequest(kGameId));
  while (auto f = gate.next()) {
    if (proto::frameType(*f) == kFrameReply) break;
    if (auto e = proto::ServerListEntry::decode(*f)) out.push_back({e->serverId, e->addressText(), e->port});
  }
  return out;
}

class PgHallTest : public ::testing::Test {
 protected:
  // Two test hosts for the whole suite; the database serves them on its side of their links.
  static void SetUpTestSuite() {
    hosts = new TestHosts;
    ASSERT_TRUE(hosts->make(2)) << "cannot make the test hosts";
    if (hosts->namespaces()) {
      ASSERT_TRUE(pgCluster().listenAlso({hosts->nearAddress(0), hosts->nearAddress(1)}, hosts->network()));
    }
  }
  static void TearDownTestSuite() {
    const bool restore = hosts->namespaces();
    delete hosts;
    hosts = nullptr;
    if (restore) {
      EXPECT_TRUE(pgCluster().listenOnLoopback());
    }
  }

  void SetUp() override {
    ASSERT_TRUE(hosts);
    uri = freshPgDatabase();
    const std::string name = uri.substr(uri.rfind('/') + 1);
    hostOne = hosts->address(0);
    hostTwo = hosts->address(1);
    std::string error;
    // Each game server on its host, reaching the database as another machine would.
    auto on = [&](int host, const std::string& id) {
      const std::string near = hosts->nearAddress(host);
      return std::vector<std::string>{"--db", pgCluster().uri(name, near.empty() ? "127.0.0.1" : near), "--role",
                                      "game", "--seats", "2", "--bots-after", "1", "--bot-delay-ms", "0",
                                      "--server-id", id, "--listen", hosts->address(host)};
    };
    one.runPrefix = hosts->prefix(0);
    two.runPrefix = hosts->prefix(1);
    ASSERT_TRUE(one.start(on(0, "1"), error, 1)) << error;
    ASSERT_TRUE(two.start(on(1, "2"), error, 1)) << error;
    ASSERT_TRUE(gate.start({"--db", uri, "--role", "gate"}, error, 3)) << error;
  }

  // Waits until the gate lists exactly `want`.
  bool gateLists(const std::vector<Listed>& want) {
    double end = clockNow() + kDeadline;
    while (clockNow() < end) {
      if (listed(gate.port("gate")) == want) return true;
      usleep(100000);
    }
    return false;
  }

  static TestHosts* hosts;
  std::string hostOne, hostTwo;  // the game servers' addresses
  std::string uri;
  ServerProcess one, two, gate;
};

TestHosts* PgHallTest::hosts = nullptr;

TEST_F(PgHallTest, BothServersAreListedShareScoresAndHoldOneLoginAnAccount) {
  const std::vector<Listed> both = {{1, hostOne, one.port("game")}, {2, hostTwo, two.port("game")}};
  ASSERT_TRUE(gateLists(both));

  // A game played on the first server...
  FrameClient first;
  ASSERT_TRUE(first.connect(one.port("game"), hostOne.c_str()));
  uint32_t id = loginClient(first, "pg-roamer", "Roamer");
  ASSERT_NE(id, 0u);
  std::string error;
  auto over = playAgainstBots(first, error);
  ASSERT_TRUE(over) << error;
  const int32_t change = seatOneChange(*over);

  // ...shows on the second (once the first has written it, a moment later), where the same
  // account logging in closes the first connection.
  std::optional<proto::NormalUserDes> des;
  double end = clockNow() + kDeadline;
  while (clockNow() < end) {
    FrameClient second;
    ASSERT_TRUE(second.connect(two.port("game"), hostTwo.c_str()));
    ASSERT_EQ(loginClient(second, "pg-roamer", "Roamer"), id);
    des = userInfo(second, id);
    ASSERT_TRUE(des);
    if (des->wins + des->loses + des->draws > 0) break;
    usleep(50000);
  }
  EXPECT_EQ(des->score, change);
  EXPECT_EQ(des->wins + des->loses + des->draws, 1);
  EXPECT_TRUE(first.waitClosed()) << "the older login was closed";
  EXPECT_EQ(one.stop(), 0);
  EXPECT_EQ(two.stop(), 0);
  EXPECT_TRUE(gateLists({}));
}

TEST_F(PgHallTest, AGameServerKilledMidGameLeavesTheListAndItsGameIsNotCounted) {
  ASSERT_TRUE(gateLists({{1, hostOne, one.port("game")}, {2, hostTwo, two.port("game")}}));
  FrameClient player;
  ASSERT_TRUE(player.connect(two.port("game"), hostTwo.c_str()));
  uint32_t id = loginClient(player, "pg-killed", "K");
  ASSERT_NE(id, 0u);
  std::string error;
  EXPECT_FALSE(playAgainstBots(player, error, [&](int moves) {
    if (moves == 6) two.stop(SIGKILL);
  }));
  EXPECT_TRUE(player.waitClosed());
  ASSERT_TRUE(gateLists({{1, hostOne, one.port("game")}})) << "gone within the heartbeat time";
  FrameClient again;
  ASSERT_TRUE(again.connect(one.port("game"), hostOne.c_str()));
  ASSERT_EQ(loginClient(again, "pg-killed", "K"), id);
  auto des = userInfo(again, id);
  ASSERT_TRUE(des);
  EXPECT_EQ(des->score, 0);
  EXPECT_EQ(des->wins + des->loses + des->draws, 0);
}

TEST_F(PgHallTest, PostgresStoppedMidGameLosesNoFinishedResult) {
  FrameClient player;
  ASSERT_TRUE(player.connect(one.port("game"), hostOne.c_str()));
  uint32_t id = loginClient(player, "pg-outage", "O");
  ASSERT_NE(id, 0u);
  std::string error;
  bool stopped = false;
  auto over = playAgainstBots(player, error, [&](int moves) {
    if (moves == 4) stopped = pgCluster().stopServer();
  });
  ASSERT_TRUE(stopped);
  // The game went on to its end and was counted while the database was down.
  ASSERT_TRUE(over) << error;
  const int32_t change = seatOneChange(*over);
  {
    FrameClient late;
    ASSERT_TRUE(late.connect(one.port("game"), hostOne.c_str()));
    uint8_t code = 0;
    EXPECT_EQ(loginClient(late, "pg-late", "L", &code), 0u);
    EXPECT_EQ(code, kResultServerBusy);
  }
  ASSERT_TRUE(pgCluster().startServer());
  // Once back, the held result is written, once, and the other server shows it.
  double end = clockNow() + kDeadline;
  std::optional<proto::NormalUserDes> des;
  while (clockNow() < end) {
    FrameClient other;
    if (other.connect(two.port("game"), hostTwo.c_str()) && loginClient(other, "pg-outage", "O") == id) {
      des = userInfo(other, id);
      if (des && des->wins + des->loses + des->draws > 0) break;
    }
    usleep(100000);
  }
  ASSERT_TRUE(des);
  EXPECT_EQ(des->score, change);
  EXPECT_EQ(des->wins + des->loses + des->draws, 1);
}

TEST(PgServerStart, AnUnreachableDatabaseEndsWithStatusOneAndAPasswordIsNeverShown) {
  struct Case {
    std::string db;
    int status;
    std::string says;
  } cases[] = {
      {"postgresql://stern@127.0.0.1:1/none", 1, "cannot reach the database postgresql://stern@127.0.0.1:1/none"},
      {"postgresql://stern:hunter2@127.0.0.1:1/none", 2, "holds a password"},
  };
  for (const Case& c : cases) {
    std::string log = "/tmp/stern-pg-start-" + std::to_string(getpid()) + ".log";
    std::string cmd = std::string(STERN_SERVER) + " --role game --game-port 0 --db '" + c.db + "' >" + log + " 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace srvtest
