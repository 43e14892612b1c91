// The session against a real game server process on loopback: login, the room's model, a whole
// game played by two sessions through their events, and the ends of a connection.
#include "online/game_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/byte_rules.h"
#include "board/game_replay.h"
#include "board/rand48.h"
#include "server_process.h"
#include "temp_dir.h"

namespace {

using online::GameSession;

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Records what the session tells and plays its seat with the rules' own choice of move.
struct Player : online::SessionObserver {
  GameSession session{this};
  Player() { session.setAutoReady(1); }
  std::vector<std::string> log;
  int logins = 0, refused = -1, ended = 0, moves = 0, started = 0;
  std::optional<online::Drop> dropped;
  Rand48 random{7};

  void loggedIn() override { ++logins; }
  void loginRefused(uint8_t code) override { refused = code; }
  void gameStarted(const online::Game& g) override {
    ++started;
    log.push_back("start " + std::to_string(g.seats.size()));
  }
  void moved(int, int, int) override { ++moves; }
  void gameOver(const proto::GameOver& r) override {
    ++ended;
    log.push_back("over " + std::to_string(r.entries.size()));
  }
  void disconnected(online::Drop why) override { dropped = why; }

  // One turn of the user's loop: press start when asked, move when the turn is ours.
  void act() {
    const online::Game* g = session.ownGame();
    if (!g || !g->waitsForMe()) return;
    if (g->waitStatus == 1 && g->startOffered && ended == 0) session.start();
    if (g->canMove && g->waitStatus == 4) {
      uint8_t from = 255, to = 255;
      CNCheckersRule_GetAutoTrace(g->board, g->ownSeat, &from, &to, 0, random);
      if (from < kHoleCount) session.move(from, to);
    }
  }
};

template <class F>
bool pollUntil(std::initializer_list<Player*> players, F done, double limit = 60) {
  const double end = seconds() + limit;
  while (seconds() < end) {
    for (Player* p : players) {
      p->session.poll(seconds());
      p->act();
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class GameSessionTest : public srvtest::TempDirTest {
 protected:
  void SetUp() override {
    srvtest::TempDirTest::SetUp();
    std::string error;
    ASSERT_TRUE(server.start({"--db", db(), "--seats", "2", "--bots-after", "600",
                              "--bot-delay-ms", "0"},
                             error))
        << error;
  }
  bool login(Player& p, const std::string& name) {
    return p.session.open("127.0.0.1", server.port("game"), GameSession::Login{name + "-device", name}, seconds()) &&
           pollUntil({&p}, [&] { return p.session.tableMapsHandled() > 0; });
  }
  srvtest::ServerProcess server;
};

TEST_F(GameSessionTest, TwoSessionsSeeEachOtherAndPlayAWholeGame) {
  Player ann, bob;
  ASSERT_TRUE(login(ann, "Ann"));
  ASSERT_TRUE(login(bob, "Bob"));
  EXPECT_EQ(ann.logins, 1);
  ASSERT_NE(ann.session.self(), nullptr);
  EXPECT_EQ(ann.session.self()->nickName, "Ann");
  EXPECT_FALSE(ann.session.rooms().empty());
  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.session.user(bob.session.selfId()) != nullptr; }));

  ann.session.sitDown(1, 1);
  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] {
    const online::User* seen = bob.session.user(ann.session.selfId());
    return seen && seen->tableId == 1 && seen->seatId == 1;
  }));
  EXPECT_TRUE(bob.session.autoMatch()) << "the free seat of table 1";
  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.ended > 0 && bob.ended > 0; }, 120))
      << "moves seen: " << ann.moves;
  EXPECT_EQ(ann.log, (std::vector<std::string>{"start 2", "over 2"}));
  EXPECT_EQ(bob.log, ann.log);
  EXPECT_EQ(ann.moves, bob.moves) << "every move reaches both";
  const online::Game* g = ann.session.ownGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->table, 1);
  EXPECT_TRUE(g->over);
  // The game as the session saw it replays from its start to the board it ended on.
  ASSERT_EQ(int(g->moves.size()), ann.moves);
  EXPECT_EQ(bob.session.ownGame()->moves, g->moves);
  GameReplay::Board start{};
  for (int h = 0; h < kHoleCount; ++h) start[h] = g->startBoard[h];
  std::string error;
  auto replay = GameReplay::fromPosition(start, g->moves, false, error);
  ASSERT_TRUE(replay) << error;
  replay->last();
  for (int h = 0; h < kHoleCount; ++h) EXPECT_EQ(replay->board()[h], g->board[h]) << "hole " << h;

  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.session.pendingRequests() == 0; }));
  ann.session.leave();
  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.dropped.has_value(); }));
  EXPECT_EQ(*ann.dropped, online::Drop::kLeft);
  ASSERT_TRUE(pollUntil({&bob}, [&] { return bob.session.user(ann.session.selfId()) == nullptr; }))
      << "the one who left is gone from the other's room";
}

TEST_F(GameSessionTest, RefusedLoginsAndLostConnectionsEndTheSession) {
  Player nameless;
  ASSERT_TRUE(nameless.session.open("127.0.0.1", server.port("game"), GameSession::Login{"", "x"}, seconds()));
  ASSERT_TRUE(pollUntil({&nameless}, [&] { return nameless.dropped.has_value(); }));
  EXPECT_EQ(*nameless.dropped, online::Drop::kLoginRefused);
  EXPECT_GE(nameless.refused, 0x80);
  EXPECT_FALSE(nameless.session.isOpen());

  Player cut;
  ASSERT_TRUE(login(cut, "Cut"));
  EXPECT_EQ(server.stop(SIGKILL), -1);
  ASSERT_TRUE(pollUntil({&cut}, [&] { return cut.dropped.has_value(); }));
  EXPECT_NE(*cut.dropped, online::Drop::kLeft);

  Player none;
  EXPECT_FALSE(none.session.open("127.0.0.1", server.port("game"), GameSession::Login{"n", "n"}, seconds()));
  EXPECT_EQ(none.dropped, online::Drop::kRefused);
}

}  // namespace
