// The server as a real process on loopback, reached the way a client reaches it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "board/byte_rules.h"
#include "board/game_record.h"
#include "protocol/descriptions.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"
#include "server/account_store.h"
#include "server/bot_moves.h"
#include <sqlite3.h>
#include "tests/server/game_client.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"

namespace srvtest {
namespace {

class ServerProcessTest : public TempDirTest {
 protected:
  uint32_t login(FrameClient& c, const std::string& name, const std::string& nick) {
    return loginClient(c, name, nick);
  }
  static Bytes game(uint8_t subtype, Bytes payload = {}) { return gameRequest(subtype, std::move(payload)); }
};

TEST_F(ServerProcessTest, ListHostGateAndHallNameThePortsTaken) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db()}, error)) << error;
  // The list host answers with the gate; anything else is 404.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port("list"));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::string req = "GET /games/vantrell.txt HTTP/1.0\r\n\r\n";
  ASSERT_EQ(send(sock, req.data(), req.size(), 0), ssize_t(req.size()));
  std::string reply;
  char buf[512];
  ssize_t n;
  while ((n = recv(sock, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
  close(sock);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
  std::string gateLine = "127.0.0.1:" + std::to_string(server.port("gate")) + "\r\n";
  EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), gateLine);

  // The gate lists the game server with its real port.
  FrameClient gate;
  ASSERT_TRUE(gate.connect(server.port("gate")));
  ASSERT_TRUE(gate.waitReply());
  gate.send(proto::serverListRequest(kGameId));
  auto entry = gate.next();
  ASSERT_TRUE(entry);
  auto server0 = proto::ServerListEntry::decode(*entry);
  ASSERT_TRUE(server0);
  EXPECT_EQ(server0->addressText(), "127.0.0.1");
  EXPECT_EQ(server0->port, server.port("game"));
  auto done = gate.next();
  ASSERT_TRUE(done);
  EXPECT_EQ(proto::replyCode(*done), kResultOk);

  FrameClient hall;
  ASSERT_TRUE(hall.connect(server.port("hall")));
  ASSERT_TRUE(hall.waitReply());
  hall.send(proto::gameListRequest());
  auto listed = hall.next();
  ASSERT_TRUE(listed);
  auto g = proto::GameListEntry::decode(*listed);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->gameId, kGameId);
  EXPECT_EQ(g->name, "Tornavel");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, GameAgainstAComputerPlayerIsStoredAndKeptAcrossARestart) {
  uint32_t id = 0;
  int32_t change = 0;
  {
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start({"--db", db(), "--seats", "2", "--bots-after", "1", "--bot-delay-ms", "0"}, error))
        << error;
    FrameClient c;
    ASSERT_TRUE(c.connect(server.port("game")));
    id = login(c, "e2e-device", "Tester");
    ASSERT_NE(id, 0u);
    std::string playError;
    auto over = playAgainstBots(c, playError);
    ASSERT_TRUE(over) << playError;
    ASSERT_EQ(proto::GameOver::decode(proto::gamePayload(*over)).entries.size(), 2u);
    change = seatOneChange(*over);
    EXPECT_EQ(server.stop(SIGINT), 0);
  }
  ServerProcess again;
  std::string error;
  ASSERT_TRUE(again.start({"--db", db()}, error)) << error;
  FrameClient c;
  ASSERT_TRUE(c.connect(again.port("game")));
  EXPECT_EQ(login(c, "e2e-device", "Tester"), id) << "the same account after a restart";
  c.send(game(kSubUserInfo, proto::userIdPayload(id)));
  auto info = c.waitFor([&](const Bytes& f) {
    return isGame(f, kSubUserInfo) && proto::NormalUserDes::decode(proto::gamePayload(f)).userId == id;
  });
  ASSERT_TRUE(info);
  auto des = proto::NormalUserDes::decode(proto::gamePayload(*info));
  EXPECT_EQ(des.score, change);
  EXPECT_EQ(des.wins + des.loses + des.draws, 1);
}

TEST_F(ServerProcessTest, SigtermEndsARunningGameAndClosesEveryConnection) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--seats", "2", "--bots-after", "1"}, error)) << error;
  FrameClient c;
  ASSERT_TRUE(c.connect(server.port("game")));
  ASSERT_NE(login(c, "sigterm-device", "T"), 0u);
  c.send(game(kSubSitDown, {2, 1}));
  c.send(game(kSubReady));
  c.send(game(kSubStart));
  ASSERT_TRUE(c.waitFor([](const Bytes& f) { return isGame(f, kSubGameInfo); }));
  EXPECT_EQ(server.stop(SIGTERM), 0);
  // The notice first; then what older clients understand.
  EXPECT_TRUE(c.waitFor([](const Bytes& f) { return isGame(f, kSubServerStop); })) << "the stop is told";
  EXPECT_TRUE(c.waitFor([](const Bytes& f) { return isGame(f, kSubPlayerQuit); })) << "the table is told";
  EXPECT_TRUE(c.waitClosed());
}

// A change of room to another loop's room while the connection's output waits in the kernel
// and the server: the hand-over waits for the write, and every frame arrives once, in order.
TEST_F(ServerProcessTest, AHandOverWithAWriteInFlightLosesAndReordersNothing) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--threads", "2", "--rooms", "2", "--max-frames-per-second", "5000",
                            "--reply-kb-burst", "100000", "--reply-kb-per-second", "100000"},
                           error))
      << error;
  const uint16_t port = server.port("game");
  std::vector<std::unique_ptr<FrameClient>> others;
  for (int i = 0; i < 10; ++i) {
    others.push_back(std::make_unique<FrameClient>());
    ASSERT_TRUE(others.back()->connect(port));
    std::string name = "resident-" + std::to_string(i);
    ASSERT_NE(login(*others.back(), name, name + std::string(20, '.')), 0u);
  }
  FrameClient c;
  ASSERT_TRUE(c.connect(port, "127.0.0.1", 4096));
  const uint32_t self = login(c, "traveller-device", "Traveller");
  ASSERT_NE(self, 0u);
  ASSERT_TRUE(c.waitReply());  // to the set-up after the login
  // Far more than the kernel holds, asked for without reading; then room 2 (loop 1), and one
  // request more that room 2 answers.
  constexpr int kLists = 400;
  for (int i = 0; i < kLists; ++i) c.send(game(kSubUserInfo, proto::userIdPayload(0)));
  c.send(game(kSubChangeRoom, {2}));
  c.send(game(kSubUserInfo, proto::userIdPayload(0)));
  std::vector<std::set<uint32_t>> listed(1);  // the users listed before each reply
  std::vector<uint8_t> codes;
  while (codes.size() < size_t(kLists) + 2) {
    auto f = c.next();
    ASSERT_TRUE(f) << "after " << codes.size() << " replies";
    if (proto::frameType(*f) == kFrameReply) {
      codes.push_back(proto::replyCode(*f));
      listed.emplace_back();
    } else if (isGame(*f, kSubUserInfo)) {
      listed.back().insert(proto::NormalUserDes::decode(proto::gamePayload(*f)).userId);
    }
  }
  for (size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(codes[i], kResultOk) << "reply " << i;
  for (int i = 0; i < kLists; ++i) ASSERT_EQ(listed[size_t(i)].size(), 11u) << "list " << i;
  EXPECT_EQ(listed[kLists + 1], std::set<uint32_t>{self}) << "room 2 holds only the traveller";

  // Logins that vanish at once (a reset), half of them in the middle of the hand-over to room
  // 1's loop, where their first write fails: each place they took in room 1 goes back.
  for (int i = 0; i < 40; ++i) {
    FrameClient gone;
    ASSERT_TRUE(gone.connect(port));
    ASSERT_TRUE(gone.waitReply());
    proto::Login l;
    l.userName = "vanishing-device";
    l.gameId = kGameId;
    gone.send(l.frame());
    gone.reset();
  }
  // Room 1 as the room list shows it to one more login: the residents only, once the server
  // has seen every reset.
  auto roomOneUsers = [&]() -> int {
    FrameClient probe;
    if (!probe.connect(port) || login(probe, "vanishing-device", "V") == 0) return -1;
    for (const Bytes& f : probe.skipped)
      if (isGame(f, kSubRoom)) {
        auto des = proto::NormalRoomDes::decode(proto::gamePayload(f));
        if (des.roomId == 1) return des.userCount;
      }
    return -1;
  };
  int users = roomOneUsers();
  for (double end = clockNow() + kDeadline; users != 10 && clockNow() < end;) users = roomOneUsers();
  EXPECT_EQ(users, 10) << "places of vanished logins are held in room 1";
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, BadFramesAndTooManyConnectionsCloseOnlyTheirConnection) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--max-per-address", "2"}, error)) << error;
  FrameClient good;
  ASSERT_TRUE(good.connect(server.port("game")));
  ASSERT_NE(login(good, "good-device", "G"), 0u);
  FrameClient bad;
  ASSERT_TRUE(bad.connect(server.port("game")));
  ASSERT_TRUE(bad.waitReply());
  const uint8_t tooShort[] = {2, 0x20};
  bad.sendRaw(tooShort, sizeof tooShort);
  EXPECT_TRUE(bad.waitClosed());
  FrameClient second, third;
  ASSERT_TRUE(second.connect(server.port("game")));
  ASSERT_TRUE(third.connect(server.port("game")));
  ASSERT_TRUE(second.waitReply());
  auto barred = third.next();
  ASSERT_TRUE(barred);
  EXPECT_EQ(proto::replyCode(*barred), kResultBanned) << "the third connection from one address";
  EXPECT_TRUE(third.waitClosed());
  // The good connection is untouched.
  good.send(game(kSubUserInfo, proto::userIdPayload(0)));
  EXPECT_TRUE(good.waitReply());
  EXPECT_EQ(server.stop(), 0);
}

// Clients that stop reading are dropped once what waits for them passes the cap, in the middle
// of the server's loops that send to them: a room's user list asked for again and again, and
// the moves of a computers' table on auto-play. The server lives on (the sanitizer build shows
// a use of what the drop freed) and every other game goes on.
TEST_F(ServerProcessTest, ClientsThatStopReadingAreDroppedAndEveryOtherGameGoesOn) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "1", "--bot-delay-ms", "0", "--max-output-kb", "64",
                            "--max-frames-per-second", "5000", "--move-seconds", "600"},
                           error))
      << error;
  const uint16_t port = server.port("game");
  // A room of readers; the first watches who leaves, two of them play a game of their own.
  std::vector<std::unique_ptr<FrameClient>> readers;
  for (int i = 0; i < 30; ++i) {
    readers.push_back(std::make_unique<FrameClient>());
    ASSERT_TRUE(readers.back()->connect(port));
    std::string name = "reader-" + std::to_string(i);
    ASSERT_NE(login(*readers.back(), name, name + std::string(24, '.')), 0u);
  }
  FrameClient& watcher = *readers[0];
  FrameClient& a = *readers[1];
  FrameClient& b = *readers[2];
  for (auto [c, seat] : {std::pair{&a, uint8_t(1)}, std::pair{&b, uint8_t(4)}}) {
    c->send(game(kSubSitDown, {3, seat}));
    c->send(game(kSubReady));
    c->send(game(kSubStart));
  }
  auto firstWait = [](const Bytes& f) {
    auto w = isGame(f, kSubGameWait) ? proto::GameWait::decode(proto::gamePayload(f)) : std::nullopt;
    return w && w->status == kWaitMove && w->mask == 0x01;
  };
  ASSERT_TRUE(a.waitFor(firstWait));
  auto left = [&](uint32_t id) {
    return watcher.waitFor(
        [&](const Bytes& f) {
          auto bc = proto::frameType(f) == kFrameBroadcast ? proto::Broadcast::decodeFrame(f) : std::nullopt;
          if (!bc) return false;
          for (const auto& e : bc->entries)
            if (e.kind == kBroadcastUser && e.subtype == kUserLeft && e.userId == id) return true;
          return false;
        },
        0.3);
  };

  struct Victim {
    const char* what;
    std::function<void(FrameClient&)> setUp;  // while it still reads
    std::function<void(FrameClient&)> misbehave;  // a slice of it, again until dropped
  };
  const Victim victims[] = {
      {"asks for the room's users and never reads", [](FrameClient&) {},
       [](FrameClient& c) {
         for (int i = 0; i < 100; ++i) c.send(game(kSubUserInfo, proto::userIdPayload(0)));
       }},
      {"plays on auto-play against computers and stops reading",
       [&](FrameClient& c) {
         c.send(game(kSubSitDown, {2, 1}));
         c.send(game(kSubReady));
         c.send(game(kSubStart));
         ASSERT_TRUE(c.waitFor([](const Bytes& f) { return isGame(f, kSubGameInfo); }));
       },
       [](FrameClient& c) {
         // Each game soon ends; the next starts at once, on auto-play again.
         proto::TraceHead trust;
         trust.tableId = 2;
         trust.traceType = kTraceTrustOn;
         trust.seat = 1;
         trust.data = {1};
         c.send(game(kSubStart));
         c.send(game(kSubGameTrace, trust.encode()));
       }},
  };
  for (const Victim& v : victims) {
    SCOPED_TRACE(v.what);
    FrameClient c;
    ASSERT_TRUE(c.connect(port, "127.0.0.1", 4096));
    uint32_t id = login(c, std::string("victim ") + v.what, "V");
    ASSERT_NE(id, 0u);
    v.setUp(c);
    bool dropped = false;
    for (double end = clockNow() + kDeadline; !dropped && clockNow() < end;) {
      v.misbehave(c);
      dropped = bool(left(id));
    }
    ASSERT_TRUE(dropped) << "the server dropped it";
  }
  // The other game goes on: a's move reaches b.
  proto::CheckersBoard board{};
  const uint8_t seats[] = {0, 1, 4};
  InitCNCheckersBoard(board, seats, 2);
  int from, to;
  Rand48 autoRandom(1);
  srv::chooseAutoMove(board, 1, true, autoRandom, from, to);  // room 1 plays the empty-jump rule
  proto::TraceHead move;
  move.tableId = 3;
  move.traceType = kTraceMove;
  move.seat = 1;
  move.data = {uint8_t(from), uint8_t(to)};
  a.send(game(kSubGameTrace, move.encode()));
  EXPECT_TRUE(b.waitFor([&](const Bytes& f) {
    auto t = isGame(f, kSubGameTrace) ? proto::TraceHead::decode(proto::gamePayload(f)) : std::nullopt;
    return t && t->traceType == kTraceMove && t->data == move.data;
  }));
  EXPECT_EQ(server.stop(), 0);
}

// What one address may cost, limit by limit: what it may do, and what it gets past the limit.
TEST_F(ServerProcessTest, WhatOneAddressMayDoIsBounded) {
  // The reply to a login (after the greeting), or 0 when none came.
  auto loginReply = [](FrameClient& c, const std::string& name) -> uint8_t {
    if (!c.waitReply()) return 0;
    proto::Login l;
    l.userName = name;
    l.nickName = "N";
    l.gameId = kGameId;
    c.send(l.frame());
    auto r = c.waitReply();
    return r ? proto::replyCode(*r) : 0;
  };
  struct Limit {
    const char* what;
    std::vector<std::string> args;
    std::function<void(ServerProcess&)> check;
  };
  const Limit limits[] = {
      {"connections, counted per listener", {"--max-per-address", "2"},
       [&](ServerProcess& server) {
         FrameClient games[3];
         for (int i = 0; i < 2; ++i) {
           ASSERT_TRUE(games[i].connect(server.port("game")));
           auto greeting = games[i].next();
           ASSERT_TRUE(greeting);
           EXPECT_EQ(proto::replyCode(*greeting), kResultOk);
         }
         ASSERT_TRUE(games[2].connect(server.port("game")));
         auto barred = games[2].next();
         ASSERT_TRUE(barred);
         EXPECT_EQ(proto::replyCode(*barred), kResultBanned);
         EXPECT_TRUE(games[2].waitClosed());
         // The hall and the gate still answer the same address.
         for (const char* role : {"hall", "gate"}) {
           FrameClient c;
           ASSERT_TRUE(c.connect(server.port(role)));
           auto greeting = c.next();
           ASSERT_TRUE(greeting) << role;
           EXPECT_EQ(proto::replyCode(*greeting), kResultOk) << role;
         }
       }},
      {"new accounts", {"--new-accounts-per-minute", "1", "--new-account-burst", "2"},
       [&](ServerProcess& server) {
         for (const char* name : {"new-1", "new-2", "new-3", "new-1"}) {
           FrameClient c;
           ASSERT_TRUE(c.connect(server.port("game")));
           const bool past = std::string(name) == "new-3";
           EXPECT_EQ(loginReply(c, name), past ? kResultBanned : kResultOk)
               << name << (past ? ": a third new account" : ": an account that exists logs in");
         }
       }},
      {"list requests, by what they produce", {"--reply-kb-per-second", "1", "--reply-kb-burst", "8"},
       [&](ServerProcess& server) {
         FrameClient c;
         ASSERT_TRUE(c.connect(server.port("game")));
         ASSERT_NE(login(c, "lister", "L"), 0u);
         // A whole room's tables, over 1 KB a reply.
         const int kAsked = 20;
         for (int i = 0; i < kAsked; ++i) c.send(game(kSubTableMap, {1, 1, 60}));
         std::vector<uint8_t> codes;
         for (int i = 0; i < kAsked; ++i) {
           auto r = c.waitReply();
           ASSERT_TRUE(r);
           codes.push_back(proto::replyCode(*r));
         }
         const auto answered = std::count(codes.begin(), codes.end(), kResultOk);
         EXPECT_GE(answered, 2);
         EXPECT_LE(answered, kAsked / 2) << "8 KB of tables";
         EXPECT_EQ(codes.back(), kResultFailure);
         c.send(game(kSubStandUp));  // other requests are not held back
         auto r = c.waitReply();
         ASSERT_TRUE(r) << "the connection stays";
       }},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.what);
    ServerProcess server;
    std::string error;
    std::vector<std::string> args = {"--db", db()};
    args.insert(args.end(), l.args.begin(), l.args.end());
    ASSERT_TRUE(server.start(args, error)) << error;
    l.check(server);
    EXPECT_EQ(server.stop(), 0);
  }
}

// Out of descriptors, the server keeps serving the connections it has and leaves the others
// waiting in the backlog (trying again now and then rather than at once, which took a core);
// once some close it takes the waiting ones.
TEST_F(ServerProcessTest, OutOfDescriptorsTheServerTakesWaitingConnectionsOnceSomeClose) {
  ServerProcess server;
  server.runPrefix = {"prlimit", "--nofile=120:120", "--"};
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--threads", "2", "--max-per-address", "1000"}, error)) << error;
  FrameClient alive;
  ASSERT_TRUE(alive.connect(server.port("game")));
  ASSERT_NE(login(alive, "alive-device", "A"), 0u);
  // More than the descriptors left.
  std::vector<std::unique_ptr<FrameClient>> many;
  for (int i = 0; i < 150; ++i) {
    many.push_back(std::make_unique<FrameClient>());
    ASSERT_TRUE(many.back()->connect(server.port("game")));
  }
  many.erase(many.begin(), many.begin() + 100);
  for (size_t i = 0; i < many.size(); ++i) ASSERT_TRUE(many[i]->waitReply()) << "no greeting for waiting connection " << i;
  alive.send(game(kSubUserInfo, proto::userIdPayload(0)));
  auto r = alive.waitReply();
  ASSERT_TRUE(r);
  EXPECT_EQ(proto::replyCode(*r), kResultOk);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, AConnectionThatSendsTooFastIsClosed) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--max-frames-per-second", "20"}, error)) << error;
  FrameClient flood;
  ASSERT_TRUE(flood.connect(server.port("game")));
  ASSERT_TRUE(flood.waitReply());
  Bytes burst;
  for (int i = 0; i < 100; ++i) burst.insert(burst.end(), proto::kKeepAliveFrame.begin(), proto::kKeepAliveFrame.end());
  flood.send(burst);
  EXPECT_TRUE(flood.waitClosed());
  EXPECT_EQ(server.stop(), 0);
}

#ifdef STERN_CLI
std::string run(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  status = pclose(p);
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST_F(ServerProcessTest, TheClientsDiscoveryAndServerListFindTheGameServer) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db()}, error)) << error;
  std::string cli = std::string(STERN_CLI) + " ";
  int status = -1;
  std::string gate = "127.0.0.1:" + std::to_string(server.port("gate"));
  EXPECT_EQ(run(cli + "discover --timeout 30 --list-url http://127.0.0.1:" + std::to_string(server.port("list")) +
                    "/games/vantrell.txt",
                status),
            gate + "\n");
  EXPECT_EQ(status, 0);
  std::string servers = run(cli + "servers --timeout 30 --gate " + gate, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(servers.find("127.0.0.1:" + std::to_string(server.port("game"))), std::string::npos) << servers;
  std::string games = run(cli + "games --timeout 30 --hall 127.0.0.1:" + std::to_string(server.port("hall")), status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(games, "263 Tornavel\n");
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, TwoClientsLogInAndOneSeesTheOtherAtHisTable) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "0"}, error)) << error;
  std::string at = " --timeout 30 --server 127.0.0.1:" + std::to_string(server.port("game"));
  // Alice sits down, is made ready by her client a second later and gets her table's screen.
  FILE* alice = popen((std::string(STERN_CLI) + " login --user alice-device --nick Alice --sit 3:1 --stay 8" + at).c_str(), "r");
  ASSERT_NE(alice, nullptr);
  std::string aliceOut;
  char line[256];
  while (fgets(line, sizeof line, alice)) {
    aliceOut += line;
    if (std::string(line).rfind("panel 3 1", 0) == 0) break;
  }
  ASSERT_NE(aliceOut.find("login ok\n"), std::string::npos) << aliceOut;
  ASSERT_NE(aliceOut.find("panel 3 1\n"), std::string::npos) << aliceOut;
  int status = -1;
  std::string bob = run(std::string(STERN_CLI) + " login --user bob-device --nick Bob" + at, status);
  EXPECT_EQ(status, 0) << bob;
  // Bob's user list has Alice at table 3, seat 1, ready (3) as the room sees her.
  EXPECT_NE(bob.find(" Alice 3 1 3 0\n"), std::string::npos) << bob;
  EXPECT_EQ(bob.find("alice-device"), std::string::npos);
  while (fgets(line, sizeof line, alice)) aliceOut += line;
  EXPECT_EQ(pclose(alice), 0) << aliceOut;
  EXPECT_EQ(server.stop(), 0);
}

// Lines of a play client's output that start with `prefix`.
std::vector<std::string> linesOf(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The command-line client never sends its login name as a nick: without --nick others see
// "player ID"; --nick alone is the nick.
TEST_F(ServerProcessTest, TheClientsLoginNameNeverReachesAnotherClient) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "0"}, error)) << error;
  std::string at = " --timeout 30 --server 127.0.0.1:" + std::to_string(server.port("game"));
  std::vector<FILE*> staying;
  for (const char* who : {"--user carol-device", "--nick Dora"}) {
    FILE* f = popen((std::string(STERN_CLI) + " login " + who + " --stay 4" + at).c_str(), "r");
    ASSERT_NE(f, nullptr);
    staying.push_back(f);
    char line[256];
    std::string out;
    while (fgets(line, sizeof line, f) && out.find("login ok\n") == std::string::npos) out += line;
    ASSERT_NE(out.find("login ok\n"), std::string::npos) << who << ": " << out;
  }
  int status = -1;
  std::string bob = run(std::string(STERN_CLI) + " login --user bob-device --nick Bob" + at, status);
  EXPECT_EQ(status, 0) << bob;
  EXPECT_EQ(bob.find("carol-device"), std::string::npos) << bob;
  EXPECT_NE(bob.find(" Dora "), std::string::npos) << bob;
  // "user ID player ID ..." for Carol.
  size_t players = 0;
  for (const std::string& l : linesOf(bob, "user ")) {
    unsigned id = 0, shown = 0;
    if (sscanf(l.c_str(), "user %u player %u", &id, &shown) == 2 && id == shown) ++players;
  }
  EXPECT_EQ(players, 1u) << bob;
  for (FILE* f : staying) pclose(f);
  EXPECT_EQ(server.stop(), 0);
}


TEST_F(ServerProcessTest, TwoPlayClientsPlayAWholeGameFindTheirScoresStoredAndTheGameKept) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "0"}, error)) << error;
  std::string at = " --timeout 120 --table 4 --games 1 --server 127.0.0.1:" + std::to_string(server.port("game"));
  // Two: a third could come after the first two pressed start, and find the game running.
  const char* kinds[] = {"Master", "Dull"};
  std::vector<FILE*> players;
  for (int i = 0; i < 2; ++i) {
    std::string cmd = std::string(STERN_CLI) + " play --kind " + kinds[i] + " --user play-device-" +
                      std::to_string(i) + " --nick P" + std::to_string(i) + at;
    players.push_back(popen(cmd.c_str(), "r"));
    ASSERT_NE(players.back(), nullptr);
  }
  std::vector<std::string> outs(2);
  for (int i = 0; i < 2; ++i) {
    char line[256];
    while (fgets(line, sizeof line, players[i])) outs[i] += line;
    EXPECT_EQ(pclose(players[i]), 0) << outs[i];
  }
  // Everyone saw the same moves in the same order and the same result.
  auto moves = linesOf(outs[0], "move ");
  EXPECT_GT(moves.size(), 30u);
  auto results = linesOf(outs[0], "result ");
  ASSERT_EQ(results.size(), 2u) << outs[0];
  for (int i = 1; i < 2; ++i) {
    EXPECT_EQ(linesOf(outs[i], "move "), moves) << "player " << i;
    EXPECT_EQ(linesOf(outs[i], "result "), results) << "player " << i;
  }
  // The scores are stored: each player, logging in again, finds the change of his seat.
  // Both clients start at once, so either may have the lower seat.
  std::map<int, std::string> nickAtSeat;
  for (int i = 0; i < 2; ++i) {
    auto panel = linesOf(outs[i], "panel 4 ");
    ASSERT_EQ(panel.size(), 1u) << outs[i];
    std::string seat = panel[0].substr(8);
    nickAtSeat[std::stoi(seat)] = "P" + std::to_string(i);
    int change = 0;
    bool found = false;
    for (const std::string& r : results) {
      if (r.rfind("result " + seat + " ", 0) == 0) {
        change = std::stoi(r.substr(8 + seat.size()));
        found = true;
      }
    }
    ASSERT_TRUE(found) << "seat " << seat;
    FrameClient c;
    ASSERT_TRUE(c.connect(server.port("game")));
    uint32_t id = login(c, "play-device-" + std::to_string(i), "P" + std::to_string(i));
    ASSERT_NE(id, 0u);
    c.send(game(kSubUserInfo, proto::userIdPayload(id)));
    auto info = c.waitFor([&](const Bytes& f) {
      return isGame(f, kSubUserInfo) && proto::NormalUserDes::decode(proto::gamePayload(f)).userId == id;
    });
    ASSERT_TRUE(info);
    auto d = proto::NormalUserDes::decode(proto::gamePayload(*info));
    EXPECT_EQ(d.score, change) << "player " << i;
    EXPECT_EQ(d.wins, change > 0 ? 1 : 0);
    EXPECT_EQ(d.loses, change < 0 ? 1 : 0);
  }

  // The game is kept: listed among the recent games by nick, and its record, fetched by id,
  // holds the moves and the result everyone saw; the replay tool plays it from the URL.
  const uint16_t http = server.port("list");
  const std::string recent = httpGet(http, "/games/recent");
  ASSERT_EQ(recent.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << recent;
  const std::string listed = httpBody(recent);
  ASSERT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;
  const std::string id = listed.substr(0, listed.find('\t'));
  for (const char* nick : {"\tP0 ", "\tP1 "}) EXPECT_NE(listed.find(nick), std::string::npos) << listed;
  const std::string page = httpGet(http, "/games/" + id);
  auto record = readGameRecord(httpBody(page), error);
  ASSERT_TRUE(record) << error << "\n" << page;
  std::vector<std::string> recordMoves, recordResults;
  for (const auto& m : record->moves)
    recordMoves.push_back("move " + std::to_string(m.seat) + " " + std::to_string(m.from) + " " + std::to_string(m.to));
  for (const auto& r : record->result)
    recordResults.push_back("result " + std::to_string(r.seat) + " " + std::to_string(r.score));
  EXPECT_EQ(recordMoves, moves);
  EXPECT_EQ(recordResults, results);
  ASSERT_EQ(record->seats.size(), 2u);
  ASSERT_EQ(nickAtSeat.size(), 2u);
  EXPECT_EQ(record->seats[0].player + " " + record->seats[1].player,
            nickAtSeat.begin()->second + " " + nickAtSeat.rbegin()->second);
  for (const std::string* text : {&recent, &page}) EXPECT_EQ(text->find("play-device-"), std::string::npos);
  const struct {
    std::string path, status;
  } bad[] = {{"/games/x", "400"}, {"/games/0", "400"}, {"/games/-1", "400"}, {"/games/" + id + "/x", "400"},
             {"/games/99999999999999999999", "400"}, {"/games/" + id + "0", "404"}};
  for (const auto& b : bad) EXPECT_EQ(httpGet(http, b.path).substr(0, 12), "HTTP/1.1 " + b.status) << b.path;
  int status = -1;
  const std::string replayed =
      run(std::string(STERN_CLI) + " replay --record http://127.0.0.1:" + std::to_string(http) + "/games/" + id, status);
  EXPECT_EQ(status, 0) << replayed;
  EXPECT_EQ(linesOf(replayed, "move ").size(), moves.size());
  EXPECT_EQ(linesOf(replayed, "result:").size(), 1u) << replayed;
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(ServerProcessTest, AKilledPlayClientIsPlayedForAndTheOtherPlaysToTheEnd) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--bots-after", "0", "--bot-delay-ms", "0"}, error)) << error;
  std::string at = " --timeout 120 --table 6 --games 1 --server 127.0.0.1:" + std::to_string(server.port("game"));
  // The shell prints the client's pid before it becomes the client.
  auto start = [&](const std::string& who) {
    std::string cmd = "sh -c 'echo $$; exec " + std::string(STERN_CLI) + " play --kind Rational --user " + who +
                      " --nick " + who + at + "'";
    return popen(cmd.c_str(), "r");
  };
  FILE* stays = start("stays");
  FILE* killed = start("killed");
  ASSERT_NE(stays, nullptr);
  ASSERT_NE(killed, nullptr);
  char line[256];
  ASSERT_TRUE(fgets(line, sizeof line, killed));
  pid_t victim = pid_t(std::stol(line));
  int moves = 0;
  std::string out;
  while (moves < 10 && fgets(line, sizeof line, killed))
    if (std::string(line).rfind("move ", 0) == 0) ++moves;
  ASSERT_EQ(moves, 10) << "the game got going";
  kill(victim, SIGKILL);
  pclose(killed);
  while (fgets(line, sizeof line, stays)) out += line;
  EXPECT_EQ(pclose(stays), 0) << out;
  EXPECT_EQ(linesOf(out, "result ").size(), 2u) << "the game went on to its end: " << out;
  EXPECT_EQ(server.stop(), 0);
}
#endif

// Only whole frames keep a connection: one that sends nothing, one that stops in the middle of
// a frame and one that trickles a frame's bytes slower than a frame a second are closed.
TEST_F(ServerProcessTest, SilentConnectionsAreClosedAndKeptAliveOnesStay) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--idle-seconds", "1"}, error)) << error;
  FrameClient silent, half, trickle, alive;
  for (FrameClient* c : {&silent, &half, &trickle, &alive}) ASSERT_TRUE(c->connect(server.port("game")));
  ASSERT_NE(login(alive, "alive-device", "A"), 0u);
  for (FrameClient* c : {&silent, &half, &trickle}) ASSERT_TRUE(c->waitReply());
  const uint8_t start[] = {uint8_t(kMaxFrame), kFrameGameData};
  half.sendRaw(start, sizeof start);
  trickle.sendRaw(start, 1);
  // The live one sends its keep-alive (never answered) more often than the idle time.
  const Bytes keepAlive(proto::kKeepAliveFrame.begin(), proto::kKeepAliveFrame.end());
  bool closed[3] = {};
  FrameClient* quiet[3] = {&silent, &half, &trickle};
  double end = clockNow() + kDeadline;
  while (!(closed[0] && closed[1] && closed[2]) && clockNow() < end) {
    alive.send(keepAlive);
    const uint8_t more = 0;
    trickle.sendRaw(&more, 1);
    for (int i = 0; i < 3; ++i)
      if (!closed[i]) closed[i] = quiet[i]->waitClosed(0.1);
  }
  EXPECT_TRUE(closed[0]) << "the silent connection was closed";
  EXPECT_TRUE(closed[1]) << "the connection stopped in a frame was closed";
  EXPECT_TRUE(closed[2]) << "the trickling connection was closed";
  alive.send(game(kSubUserInfo, proto::userIdPayload(0)));
  auto r = alive.waitReply();
  ASSERT_TRUE(r) << "the live connection still answers";
  EXPECT_EQ(proto::replyCode(*r), kResultOk);
  EXPECT_EQ(server.stop(), 0);
}

// The gate's server list, as (id, port) pairs; empty when the gate did not answer.
std::vector<std::pair<uint16_t, uint16_t>> listedServers(uint16_t gatePort) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  FrameClient gate;
  if (!gate.connect(gatePort) || !gate.waitReply()) return out;
  gate.send(proto::serverListRequest(kGameId));
  while (auto f = gate.next()) {
    if (proto::frameType(*f) == kFrameReply) break;
    auto e = proto::ServerListEntry::decode(*f);
    if (e && e->addressText() == "127.0.0.1") out.emplace_back(e->serverId, e->port);
  }
  return out;
}

TEST_F(ServerProcessTest, TwoGameServersBehindOneGateShareAccountsAndLeaveTheListOnExit) {
  std::string error;
  ServerProcess one, two, gate;
  ASSERT_TRUE(one.start({"--db", db(), "--role", "game", "--server-id", "1"}, error, 1)) << error;
  ASSERT_TRUE(two.start({"--db", db(), "--role", "game", "--server-id", "2", "--announce", "127.0.0.1"}, error, 1))
      << error;
  ASSERT_TRUE(gate.start({"--db", db(), "--role", "gate"}, error, 3)) << error;
  EXPECT_EQ(gate.port("game"), 0) << "a gate alone runs no game server";

  const std::vector<std::pair<uint16_t, uint16_t>> both = {{1, one.port("game")}, {2, two.port("game")}};
  EXPECT_EQ(listedServers(gate.port("gate")), both);
  // A third game server under a live id is refused instead of taking the entry over.
  std::string third = "timeout 30 " + std::string(STERN_SERVER) + " --role game --server-id 2 --game-port 0 --db " +
                      db() + " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(third.c_str())), 1);
  EXPECT_EQ(listedServers(gate.port("gate")), both);

  // An account made on one server, with a score stored for it, is the same account on the other.
  uint32_t id = 0;
  {
    FrameClient c;
    ASSERT_TRUE(c.connect(one.port("game")));
    id = login(c, "shared-device", "Sharer");
    ASSERT_NE(id, 0u);
  }
  {
    std::string storeError;
    auto store = srv::openSqliteStore(db(), storeError);
    ASSERT_TRUE(store) << storeError;
    ASSERT_TRUE(store->recordGame({{id, 15, false}}));
  }
  {
    FrameClient c;
    ASSERT_TRUE(c.connect(two.port("game")));
    ASSERT_EQ(login(c, "shared-device", "Sharer"), id);
    c.send(game(kSubUserInfo, proto::userIdPayload(id)));
    auto info = c.waitFor([&](const Bytes& f) {
      return isGame(f, kSubUserInfo) && proto::NormalUserDes::decode(proto::gamePayload(f)).userId == id;
    });
    ASSERT_TRUE(info);
    auto d = proto::NormalUserDes::decode(proto::gamePayload(*info));
    EXPECT_EQ(d.score, 15);
    EXPECT_EQ(d.wins, 1);
  }

  // A game server that stops leaves the list at once.
  EXPECT_EQ(one.stop(), 0);
  const std::vector<std::pair<uint16_t, uint16_t>> left = {{2, two.port("game")}};
  EXPECT_EQ(listedServers(gate.port("gate")), left);
  EXPECT_EQ(two.stop(), 0);
  EXPECT_TRUE(listedServers(gate.port("gate")).empty());
  EXPECT_EQ(gate.stop(), 0);
}

TEST_F(ServerProcessTest, CommandLineErrorsEndWithStatusTwo) {
  struct Case {
    std::string args;
  } cases[] = {{"--http-port 70000"}, {"--listen not-an-address"}, {"--bogus 1"}, {"--log-level loud"}, {"--log-format xml"}, {"--db"},
               {"--role hall"},        {"--server-id 0"},           {"--announce ::1"}};
  for (const Case& c : cases) {
    std::string cmd = std::string(STERN_SERVER) + " " + c.args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
  }
}

// A store file the server cannot use stops it at start with words that say what is wrong, before
// any "listening" line (whoever waits for those would take the server for ready).
TEST_F(ServerProcessTest, AnUnusableStoreFileIsRefusedAtStartWithItsReason) {
  const std::string path = dir + "/bad.db";
  auto write = [&](const std::string& bytes, std::streamoff at = 0) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  };
  auto ourStore = [&](int accounts) {
    std::string error;
    auto store = srv::openSqliteStore(path, error);
    ASSERT_TRUE(store) << error;
    srv::Account a;
    for (int i = 0; i < accounts; ++i) ASSERT_TRUE(store->login("device-" + std::to_string(i), "N", a));
  };
  auto sql = [&](const char* statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* words;
  } cases[] = {
      {"not a database", [&] { std::ofstream(path) << std::string(8192, 'x'); }, "is not an account file"},
      {"another program's database", [&] { sql("CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT)"); },
       "another program's SQLite database"},
      {"a newer schema", [&] {
         ourStore(1);
         sql("PRAGMA user_version = 99");
       },
       "newer than this server's"},
      {"a damaged file", [&] {
         ourStore(400);
         write(std::string(64, '\xff'), 4096 + 8);  // inside the second page
       },
       "is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    c.make();
    std::string cmd = std::string(STERN_SERVER) + " --game-port 0 --gate-port 0 --hall-port 0 --http-port 0 --db " +
                      path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find(c.words), std::string::npos) << out;
    EXPECT_NE(out.find(path), std::string::npos) << "the message names the file: " << out;
    EXPECT_EQ(out.find("listening"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace srvtest
