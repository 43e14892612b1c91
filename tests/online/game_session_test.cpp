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
  int logins = 0, refused = -1, ended = 0, moves = 0, started = 0, caughtUps = 0, aborted = 0, drops = 0;
  bool paused = false;  // neither starts nor moves
  std::optional<online::Drop> dropped;
  std::vector<std::pair<int, bool>> trusts;
  Rand48 random{7};

  void loggedIn() override { ++logins; }
  void loginRefused(uint8_t code) override { refused = code; }
  void gameStarted(const online::Game& g) override {
    ++started;
    log.push_back("start " + std::to_string(g.seats.size()));
  }
  void moved(const online::Game&, int, int, int) override { ++moves; }
  void caughtUp(const online::Game&) override { ++caughtUps; }
  void trustChanged(const online::Game&, int seat, bool on) override { trusts.push_back({seat, on}); }
  void gameClosed(uint8_t, bool wasAborted) override { aborted += wasAborted; }
  void gameOver(const online::Game&, const proto::GameOver& r) override {
    ++ended;
    log.push_back("over " + std::to_string(r.entries.size()));
  }
  void disconnected(online::Drop why) override {
    dropped = why;
    ++drops;
  }

  // One turn of the user's loop: press start when asked, move when the turn is ours.
  void act() {
    const online::Game* g = session.ownGame();
    if (paused || !g || !g->waitsForMe()) return;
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
    // Two loops: a login may land on the other loop than its room's and is handed over.
    ASSERT_TRUE(server.start({"--db", db(), "--seats", "2", "--bots-after", "600",
                              "--bot-delay-ms", "0", "--threads", "2"},
                             error))
        << error;
  }
  bool login(Player& p, const std::string& name) {
    return p.session.open("127.0.0.1", server.port("game"), GameSession::Login{name + "-device", name}, seconds()) &&
           pollUntil({&p}, [&] { return p.session.tableMapsHandled() > 0; });
  }
  // Ann at seat 1 and Bob at seat 2 of table 1, playing, until `moves` moves are seen; then
  // both pause, with the game waiting for one of them.
  void startGame(Player& ann, Player& bob, int moves) {
    ASSERT_TRUE(login(ann, "Ann"));
    ASSERT_TRUE(login(bob, "Bob"));
    // A sit-down waits for nothing: it is dropped while a request is on its way.
    ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.session.pendingRequests() + bob.session.pendingRequests() == 0; }));
    ann.session.sitDown(1, 1);
    ASSERT_TRUE(pollUntil({&ann, &bob}, [&] {
      const online::User* me = ann.session.self();
      return me && me->tableId == 1;
    }));
    bob.session.sitDown(1, 2);
    ASSERT_TRUE(pollUntil({&ann, &bob}, [&] {
      if (ann.moves < moves) return false;
      ann.paused = bob.paused = true;
      return true;
    }));
    // A move either sent before the pause has been answered and seen by both.
    ASSERT_TRUE(pollUntil({&ann, &bob}, [&] {
      return bob.moves == ann.moves && ann.session.pendingRequests() + bob.session.pendingRequests() == 0;
    }));
  }
  srvtest::ServerProcess server;
};

const proto::CheckersBoard& boardOf(const Player& p) {
  static const proto::CheckersBoard none{};
  for (const auto& [table, g] : p.session.games()) return g.board;
  return none;
}

TEST_F(GameSessionTest, ALookerAndAPlayerComingBackGetTheBoardAsItStandsThenPlayOn) {
  Player ann, bob, cat;
  startGame(ann, bob, 6);
  const int before = ann.moves;
  // Cat looks on mid-game: the moves so far come at once, not as moves to animate.
  ASSERT_TRUE(login(cat, "Cat"));
  ASSERT_TRUE(pollUntil({&cat}, [&] { return cat.session.user(ann.session.selfId()) != nullptr; }));
  cat.session.lookOn(ann.session.selfId());
  ASSERT_TRUE(pollUntil({&cat}, [&] { return cat.caughtUps > 0; }));
  EXPECT_EQ(cat.caughtUps, 1);
  EXPECT_EQ(cat.moves, 0);
  ASSERT_EQ(cat.session.games().size(), 1u);
  EXPECT_TRUE(cat.session.games().begin()->second.looking);
  EXPECT_TRUE(boardOf(cat) == boardOf(ann));

  // Bob's connection goes without a word; the server plays his seat while Ann moves on.
  const uint32_t bobId = bob.session.selfId();
  bob.session.close();
  ann.paused = false;
  ASSERT_TRUE(pollUntil({&ann, &cat}, [&] {
    if (!std::count(ann.trusts.begin(), ann.trusts.end(), std::pair<int, bool>{2, true}) || ann.moves < 10) return false;
    ann.paused = true;
    return true;
  }));
  ASSERT_TRUE(pollUntil({&ann, &cat}, [&] { return ann.session.pendingRequests() == 0 && cat.moves + before == ann.moves; }));
  // He logs in again and is back at his seat with the board as it stands.
  Player back;
  back.paused = true;
  ASSERT_TRUE(login(back, "Bob"));
  ASSERT_TRUE(pollUntil({&back, &ann}, [&] { return back.caughtUps > 0; }));
  EXPECT_EQ(back.session.selfId(), bobId);
  const online::Game* g = back.session.ownGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ownSeat, 2);
  EXPECT_TRUE(boardOf(back) == boardOf(ann));
  EXPECT_TRUE(g->trust[2]) << "played by the server until his turn";
  ASSERT_TRUE(pollUntil({&back, &ann, &cat}, [&] {
    const online::User* seen = ann.session.user(bobId);
    return seen && seen->seatId == 2 && ann.session.games().begin()->second.seatUsers[2] == bobId;
  })) << "the others see him back";

  // His turn comes: the server's hand leaves, he moves himself.
  ann.paused = back.paused = false;
  ASSERT_TRUE(pollUntil({&ann, &back, &cat}, [&] { return back.moves >= 4; }));
  EXPECT_FALSE(back.session.ownGame()->trust[2]);

  // Ann leaves mid-game: her seat goes to the server, which plays it to the end against Bob.
  ann.session.standUp();
  ASSERT_TRUE(pollUntil({&ann, &back, &cat}, [&] { return ann.session.games().empty(); }));
  EXPECT_EQ(ann.aborted, 0);
  ASSERT_TRUE(pollUntil({&ann, &back, &cat}, [&] { return back.ended > 0 && cat.ended > 0; }, 120));
  EXPECT_TRUE(std::count(back.trusts.begin(), back.trusts.end(), std::pair<int, bool>{1, true}));
  EXPECT_TRUE(boardOf(cat) == boardOf(back));
}

TEST_F(GameSessionTest, AServerThatStopsSaysSoOnceInsteadOfAnAbortAndALostConnection) {
  Player ann, bob;
  startGame(ann, bob, 2);
  EXPECT_EQ(server.stop(SIGTERM), 0);
  ASSERT_TRUE(pollUntil({&ann, &bob}, [&] { return ann.dropped && bob.dropped; }));
  for (Player* p : {&ann, &bob}) {
    EXPECT_EQ(*p->dropped, online::Drop::kServerStopped);
    EXPECT_EQ(p->drops, 1);
    EXPECT_EQ(p->aborted, 0);
    EXPECT_FALSE(p->session.isOpen());
  }
}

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

// A server that drops quiet connections after two seconds: the session told to send its
// keep-alive sooner stays, one with the usual minute is dropped, whatever the user does.
class GameSessionKeepAlive : public srvtest::TempDirTest {};

TEST_F(GameSessionKeepAlive, ASessionQuietLongerThanTheServersIdleLimitStaysWithAShorterKeepAlive) {
  srvtest::ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.start({"--db", db(), "--idle-seconds", "2"}, error)) << error;
  Player quiet, alive;
  alive.session.setKeepAlive(0.25);
  // Two accounts: a second login of one account would take the first one's place.
  ASSERT_TRUE(quiet.session.open("127.0.0.1", server.port("game"), GameSession::Login{"quiet-device", "Quiet"},
                                 seconds()));
  ASSERT_TRUE(alive.session.open("127.0.0.1", server.port("game"), GameSession::Login{"alive-device", "Alive"},
                                 seconds()));
  ASSERT_TRUE(pollUntil({&quiet, &alive}, [&] { return quiet.dropped.has_value(); }))
      << "the server drops a session quiet for longer than its limit";
  EXPECT_FALSE(alive.dropped.has_value());
  const double end = seconds() + 2;
  pollUntil({&alive}, [&] { return seconds() >= end; });
  EXPECT_TRUE(alive.session.isOpen()) << "another idle limit later";
  alive.session.requestUserInfo(0);
  EXPECT_TRUE(pollUntil({&alive}, [&] { return alive.session.pendingRequests() == 0; })) << "and is answered";
}

}  // namespace
