// The account stores, SQLite and PostgreSQL, through one table of cases; then what only the
// shared database server does: logins across game servers and riding out its loss.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/account_store.h"
#include "server/log.h"
#include "tests/server/pg/pg_env.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"

namespace srvtest {
namespace {

enum class Backend { kSqlite, kPostgres };

class StoreCase : public TempDirTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    target = GetParam() == Backend::kSqlite ? db() : freshPgDatabase();
  }
  std::unique_ptr<srv::AccountStore> open(uint16_t serverId = 1) {
    std::string error;
    auto store = srv::openStore(target, serverId, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  void setSchemaVersion(int version) {
    std::string error;
    if (GetParam() == Backend::kPostgres) {
      ASSERT_TRUE(pgCluster().sql(target.substr(target.rfind('/') + 1),
                                  "UPDATE schema_version SET version = " + std::to_string(version), error))
          << error;
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(target.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Makes the store what the server before kept games left: the same but for their table.
  void dropKeptGames() {
    std::string error;
    if (GetParam() == Backend::kPostgres) {
      ASSERT_TRUE(pgCluster().sql(target.substr(target.rfind('/') + 1),
                                  "DROP TABLE games; UPDATE schema_version SET version = 1", error))
          << error;
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(target.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE games; PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // Every file that holds the store's data.
  std::string storedFilesDir() const {
    return GetParam() == Backend::kSqlite ? dir : pgCluster().dataDir();
  }

  std::string target;
};

TEST_P(StoreCase, AccountsAreMadeOnceAndKeptAcrossReopening) {
  uint32_t first = 0;
  {
    auto store = open();
    ASSERT_TRUE(store);
    srv::Account a, b, again, bot;
    ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
    ASSERT_TRUE(store->login("device-id-BBBB", "Bob", b));
    EXPECT_EQ(a.userId, srv::kFirstUserId);
    EXPECT_EQ(b.userId, srv::kFirstUserId + 1);
    ASSERT_TRUE(store->login("device-id-AAAA", "Alice 2", again));
    EXPECT_EQ(again.userId, a.userId);
    EXPECT_EQ(again.nickName, "Alice 2");
    // A computer player's key never meets a login name, even the same text.
    ASSERT_TRUE(store->botAccount("device-id-AAAA", "Dull", bot));
    EXPECT_NE(bot.userId, a.userId);
    srv::Account botAgain;
    ASSERT_TRUE(store->botAccount("device-id-AAAA", "Dull", botAgain));
    EXPECT_EQ(botAgain.userId, bot.userId);
    EXPECT_FALSE(store->load(12345, b));
    first = a.userId;
  }
  auto store = open();
  ASSERT_TRUE(store);
  srv::Account a;
  ASSERT_TRUE(store->login("device-id-AAAA", "Alice", a));
  EXPECT_EQ(a.userId, first);
  // A second store on the same data (another game server) finds the same account.
  auto other = open(2);
  ASSERT_TRUE(other);
  srv::Account seen;
  ASSERT_TRUE(other->login("device-id-AAAA", "Alice", seen));
  EXPECT_EQ(seen.userId, first);
}

TEST_P(StoreCase, AGamesResultsCountScoresWinsLossesDrawsAndBreaks) {
  auto store = open();
  ASSERT_TRUE(store);
  srv::Account a, b, c;
  ASSERT_TRUE(store->login("r-a", "A", a));
  ASSERT_TRUE(store->login("r-b", "B", b));
  ASSERT_TRUE(store->login("r-c", "C", c));
  ASSERT_TRUE(store->recordGame({{a.userId, 5, false}, {b.userId, 0, false}, {c.userId, -5, true}}));
  ASSERT_TRUE(store->recordGame({{a.userId, 5, false}, {c.userId, -5, false}}));
  struct Want {
    uint32_t id;
    int score, wins, losses, draws, breaks, games;
  } wants[] = {{a.userId, 10, 2, 0, 0, 0, 2}, {b.userId, 0, 0, 0, 1, 0, 1}, {c.userId, -10, 0, 2, 0, 1, 2}};
  for (const Want& w : wants) {
    srv::Account got;
    ASSERT_TRUE(store->load(w.id, got));
    EXPECT_EQ(got.score, w.score) << w.id;
    EXPECT_EQ(got.wins, w.wins) << w.id;
    EXPECT_EQ(got.losses, w.losses) << w.id;
    EXPECT_EQ(got.draws, w.draws) << w.id;
    EXPECT_EQ(got.breaks, w.breaks) << w.id;
    EXPECT_EQ(got.games, w.games) << w.id;
  }
}

TEST_P(StoreCase, TheLoginNameIsNeverStored) {
  {
    auto store = open();
    ASSERT_TRUE(store);
    srv::Account a;
    ASSERT_TRUE(store->login("secret-device-name-7Q", "Nick", a));
    ASSERT_TRUE(store->recordGame({{a.userId, 5, false}}));
  }
  std::string error;
  if (GetParam() == Backend::kPostgres) {
    ASSERT_TRUE(pgCluster().sql("postgres", "CHECKPOINT", error)) << error;
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(storedFilesDir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("secret-device-name-"), std::string::npos) << e.path();
  }
}

TEST_P(StoreCase, GameServersAreListedWhileTheirHeartbeatIsFresh) {
  auto store = open();
  ASSERT_TRUE(store);
  const int64_t now = std::time(nullptr);
  ASSERT_TRUE(store->announceServer({2, "10.0.0.2", 9002, 5, now}));
  ASSERT_TRUE(store->announceServer({1, "10.0.0.1", 9001, 7, now}));
  ASSERT_TRUE(store->announceServer({2, "10.0.0.2", 9002, 6, now}));  // a heartbeat updates the row
  std::vector<srv::LiveServer> live;
  ASSERT_TRUE(store->liveServers(now - 10, live));
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].id, 1);
  EXPECT_EQ(live[1].id, 2);
  EXPECT_EQ(live[1].address, "10.0.0.2");
  EXPECT_EQ(live[1].port, 9002);
  EXPECT_EQ(live[1].users, 6u);
  // Asked for heartbeats newer than they are, none is live.
  ASSERT_TRUE(store->liveServers(now + 30, live));
  EXPECT_TRUE(live.empty());
  ASSERT_TRUE(store->removeServer(1));
  ASSERT_TRUE(store->liveServers(now - 10, live));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].id, 2);
}

// A kept game as the server makes it, with a nick that needs quoting wherever text is.
srv::KeptGame kept(int n) {
  const std::string nick = "O\"Neil \\ {a,b} " + std::to_string(n);
  return {"2026-12-26T08:1" + std::to_string(n) + ":00Z", nick + " 5\tMaster -5",
          "sternhalma game 1\nseat 1 " + nick + "\nseat 4 Master\nend\n"};
}

TEST_P(StoreCase, KeptGamesAreListedNewestFirstAndReadBackAsStored) {
  srv::Account a;
  {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->login("kept-a", "A", a));
    for (int n = 1; n <= 3; ++n) {
      const srv::KeptGame game = kept(n);
      ASSERT_TRUE(store->recordGame({{a.userId, 5, false}}, &game));
    }
    ASSERT_TRUE(store->recordGame({{a.userId, 5, false}}));  // results alone: no listing
    // The store reads its own games at once, written or still queued.
    std::vector<srv::GameListing> listed;
    ASSERT_TRUE(store->recentGames(100, listed));
    EXPECT_EQ(listed.size(), 3u);
  }
  // Another connection, one that only reads, finds them after a restart.
  std::string error;
  auto reader = srv::openStore(target, 1, error, srv::StoreUse::kReader);
  ASSERT_TRUE(reader) << error;
  std::vector<srv::GameListing> listed;
  ASSERT_TRUE(reader->recentGames(2, listed));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_GT(listed[0].id, listed[1].id);
  for (int i = 0; i < 2; ++i) {
    const srv::KeptGame want = kept(3 - i);
    EXPECT_EQ(listed[size_t(i)].date, want.date);
    EXPECT_EQ(listed[size_t(i)].players, want.players);
    std::string record;
    ASSERT_EQ(reader->gameRecord(listed[size_t(i)].id, record), srv::Lookup::kFound);
    EXPECT_EQ(record, want.record);
  }
  std::string none;
  EXPECT_EQ(reader->gameRecord(listed[0].id + 1000, none), srv::Lookup::kMissing);
  srv::Account got;
  ASSERT_TRUE(reader->load(a.userId, got));
  EXPECT_EQ(got.games, 4);
}

TEST_P(StoreCase, AStoreOfTheSchemaBeforeKeptGamesIsUpgradedKeepingEveryAccount) {
  srv::Account a, b;
  {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->login("old-a", "A", a));
    ASSERT_TRUE(store->login("old-b", "B", b));
    ASSERT_TRUE(store->recordGame({{a.userId, 5, false}, {b.userId, -5, true}}));
  }
  dropKeptGames();
  auto store = open();
  ASSERT_TRUE(store);
  srv::Account again;
  ASSERT_TRUE(store->login("old-a", "A", again));
  EXPECT_EQ(again.userId, a.userId);
  EXPECT_EQ(again.score, 5);
  ASSERT_TRUE(store->load(b.userId, again));
  EXPECT_EQ(again.breaks, 1);
  const srv::KeptGame game = kept(1);
  ASSERT_TRUE(store->recordGame({{a.userId, 5, false}, {b.userId, -5, false}}, &game));
  std::vector<srv::GameListing> listed;
  ASSERT_TRUE(store->recentGames(100, listed));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].players, game.players);
}

TEST_P(StoreCase, AStoreOfANewerVersionIsRefusedWithAMessage) {
  open();
  setSchemaVersion(99);
  std::string error;
  EXPECT_FALSE(srv::openStore(target, 1, error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCase, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return info.param == Backend::kSqlite ? "Sqlite" : "Postgres"; });

class PgStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv::setLogLevel(srv::LogLevel::kError);
    uri = freshPgDatabase();
  }
  std::unique_ptr<srv::AccountStore> open(uint16_t serverId) {
    std::string error;
    auto store = srv::openPostgresStore(uri, serverId, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  // Polls until `done` or the deadline.
  static bool pollUntil(srv::AccountStore& s, std::vector<uint32_t>& elsewhere, const std::function<bool()>& done) {
    double end = clockNow() + kDeadline;
    while (clockNow() < end) {
      s.poll(elsewhere);
      if (done()) return true;
      usleep(20000);
    }
    return false;
  }
  std::string uri;
};

TEST_F(PgStoreTest, ALoginOnAnotherGameServerIsHeardByTheOneThatHeldIt) {
  auto one = open(1), two = open(2);
  ASSERT_TRUE(one && two);
  srv::Account a;
  ASSERT_TRUE(one->login("roamer", "R", a));
  ASSERT_TRUE(one->claimLogin(a.userId));
  ASSERT_TRUE(two->claimLogin(a.userId));
  std::vector<uint32_t> heardOne, heardTwo;
  ASSERT_TRUE(pollUntil(*one, heardOne, [&] { return !heardOne.empty(); }));
  EXPECT_EQ(heardOne, std::vector<uint32_t>{a.userId});
  // Back on the first: the second hears it; the first, holding the newest claim, ignores the
  // older notice it may still read.
  ASSERT_TRUE(one->claimLogin(a.userId));
  ASSERT_TRUE(pollUntil(*two, heardTwo, [&] { return !heardTwo.empty(); }));
  EXPECT_EQ(heardTwo, std::vector<uint32_t>{a.userId});
  heardOne.clear();
  one->poll(heardOne);
  EXPECT_TRUE(heardOne.empty());
  // A server that never held the account has nothing to close.
  auto three = open(3);
  ASSERT_TRUE(three);
  ASSERT_TRUE(two->claimLogin(a.userId));
  std::vector<uint32_t> heardThree;
  ASSERT_TRUE(pollUntil(*one, heardOne, [&] { return !heardOne.empty(); }));
  three->poll(heardThree);
  EXPECT_TRUE(heardThree.empty());
}

TEST_F(PgStoreTest, ResultsHeldWhileTheDatabaseIsDownAreWrittenOnceWhenItIsBack) {
  auto store = open(1);
  ASSERT_TRUE(store);
  srv::Account a, b;
  ASSERT_TRUE(store->login("held-a", "A", a));
  ASSERT_TRUE(store->login("held-b", "B", b));
  ASSERT_TRUE(pgCluster().stopServer());
  std::vector<uint32_t> none;
  ASSERT_TRUE(pollUntil(*store, none, [&] { return !store->reachable(); }));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->recordGame({{a.userId, 5, false}, {b.userId, -5, i == 2}}));
  srv::Account queued;
  EXPECT_FALSE(store->load(a.userId, queued)) << "nothing is read without the database";
  srv::Account c;
  EXPECT_FALSE(store->login("held-c", "C", c)) << "no login without the database";
  store->poll(none);  // a retry that finds nothing
  ASSERT_TRUE(pgCluster().startServer());
  ASSERT_TRUE(pollUntil(*store, none, [&] { return store->reachable(); }));
  // Polled some more: nothing is written twice.
  for (int i = 0; i < 5; ++i) store->poll(none);
  auto other = open(2);
  ASSERT_TRUE(other);
  srv::Account gotA, gotB;
  ASSERT_TRUE(other->load(a.userId, gotA));
  ASSERT_TRUE(other->load(b.userId, gotB));
  EXPECT_EQ(gotA.score, 15);
  EXPECT_EQ(gotA.games, 3);
  EXPECT_EQ(gotB.score, -15);
  EXPECT_EQ(gotB.breaks, 1);
  ASSERT_TRUE(store->login("held-c", "C", c));
}

TEST_F(PgStoreTest, HeldResultsAreBoundedAndTheGameAfterTheBoundIsNotCounted) {
  auto store = open(1);
  ASSERT_TRUE(store);
  srv::Account a;
  ASSERT_TRUE(store->login("bounded", "A", a));
  ASSERT_TRUE(pgCluster().stopServer());
  int held = 0;
  while (held < 100000 && store->recordGame({{a.userId, 5, false}})) ++held;
  ASSERT_TRUE(pgCluster().startServer());
  EXPECT_EQ(held, 20000);
}

TEST(PgStoreOpen, AnUnreachableDatabaseOrAPasswordInTheUriIsAClearError) {
  std::string error;
  EXPECT_FALSE(srv::openStore("postgresql://stern@127.0.0.1:1/none", 1, error));
  EXPECT_EQ(error.rfind("cannot reach the database postgresql://stern@127.0.0.1:1/none", 0), 0u) << error;
  const char* withPassword[] = {"postgresql://stern:hunter2@127.0.0.1/db",
                                "postgresql://stern@127.0.0.1/db?password=hunter2"};
  for (const char* uri : withPassword) {
    error.clear();
    EXPECT_FALSE(srv::openStore(uri, 1, error)) << uri;
    EXPECT_NE(error.find("password"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
  EXPECT_EQ(srv::shownPostgresUri("postgresql://stern:hunter2@db.example:5433/hall?sslmode=require"),
            "postgresql://stern@db.example:5433/hall");
}

}  // namespace
}  // namespace srvtest
