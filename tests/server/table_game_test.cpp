// One table on its own: its states follow seats, start presses, the clock and the store's
// answer, with a host that keeps what the table says.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protocol/frame.h"
#include "server/log.h"
#include "server/table_game.h"

namespace srvtest {
namespace {

using State = srv::TableGame::State;

// Plays the room around the table: it keeps frames, results and the latest deadline for the tests
// to read, and in two callbacks it calls straight back into the table.
struct Host : srv::TableHost {
  std::vector<Bytes> toAll;
  std::vector<std::pair<int, Bytes>> toOne;
  int started = 0;
  std::optional<bool> over;  // counted, when the table said it ended
  std::vector<srv::GameResult> results;
  int botsWanted = 0;
  double deadline = srv::kNoDeadline;
  // Computer players get ids from 900 up, apart from the 11 to 22 that the tests give to people.
  uint32_t nextBot = 900;

  void toTable(const srv::TableGame&, ByteSpan f) override { toAll.emplace_back(f.begin(), f.end()); }
  void toSeat(const srv::TableGame&, int seat, ByteSpan f) override { toOne.emplace_back(seat, Bytes(f.begin(), f.end())); }
  void gameStarted(srv::TableGame&) override { ++started; }
  void gameOver(srv::TableGame& t, bool counted, std::vector<srv::GameResult> r) override {
    over = counted;
    results = std::move(r);
    // An uncounted game is answered with false inside the table's own call; a counted one stays in
    // kOver until a test calls recorded().
    if (!counted) t.recorded(t.serial(), false);
  }
  void wantsBots(srv::TableGame& t, double) override {
    ++botsWanted;
    // Seats count from 1 and user 0 marks an empty one, so whoever sits already keeps the place.
    for (int s = 1; s <= t.seatCount(); ++s)
      if (t.seat(s).user == 0) t.seatBot(s, nextBot++, 1);
  }
  void deadlineSet(srv::TableGame&, double at) override { deadline = at; }

  size_t count(uint8_t subtype) const {
    size_t n = 0;
    // Each match adds true, that is 1. Frames sent to a single seat are not looked at.
    for (const Bytes& f : toAll) n += proto::frameType(f) == kFrameGameData && proto::frameSubtype(f) == subtype;
    return n;
  }
};

struct TableGameTest : ::testing::Test {
  void SetUp() override { srv::setLogLevel(srv::LogLevel::kWarn); }
  srv::TableRules rules() {
    srv::TableRules r;
    r.seats = 2;
    r.botsAfter = 10;
    r.botDelay = 0.5;
    r.moveSeconds = 30;
    return r;
  }
  Host host;
  Rand48 random{7};
  // Members are built in order, so host and random must stand above the table that is given them.
  srv::TableGame table{host, rules(), 1, 3, random};
  double now = 100;

  // A failed ASSERT leaves only this helper; the calling test runs on.
  void seatAndStart(int seat, uint32_t user) {
    ASSERT_TRUE(table.sit(seat, user));
    ASSERT_TRUE(table.ready(seat));
    ASSERT_TRUE(table.start(seat, now));
  }
  // Every turn runs out until the game has ended; each time-out plays the seat automatically.
  void playOut() {
    // The bound turns a game that never ends into a failed state check instead of a hang.
    for (int i = 0; i < 5000 && table.state() == State::kPlaying; ++i) {
      now = table.deadline();
      table.tick(now);
    }
  }
};

TEST_F(TableGameTest, AGameWaitsForTheStoreBeforeItsResultGoesOutAndTheTableOpens) {
  seatAndStart(1, 11);
  EXPECT_EQ(table.state(), State::kStarting) << "a lone player waits for computer players";
  seatAndStart(2, 12);
  ASSERT_EQ(table.state(), State::kPlaying);
  EXPECT_EQ(host.started, 1);
  EXPECT_FALSE(table.move(2, 12, 0, 1, now)) << "not his turn";
  EXPECT_FALSE(table.move(1, 12, 0, 1, now)) << "not his seat";
  EXPECT_FALSE(table.sit(1, 13)) << "no one sits down during a game";

  playOut();
  ASSERT_EQ(table.state(), State::kOver);
  ASSERT_TRUE(host.over.value_or(false));
  ASSERT_EQ(host.results.size(), 2u);
  EXPECT_EQ(host.results[0].change + host.results[1].change, 0);
  EXPECT_EQ(host.count(kSubGameOver), 0u) << "the result goes out only once it is stored";
  EXPECT_FALSE(table.sit(1, 13));
  EXPECT_TRUE(table.hasGame()) << "the room still sees the table playing";

  table.recorded(table.serial() + 1, true);  // an answer for another game changes nothing
  EXPECT_EQ(table.state(), State::kOver);
  table.recorded(table.serial(), true);
  EXPECT_EQ(table.state(), State::kWaiting);
  EXPECT_EQ(host.count(kSubGameOver), 1u);
  EXPECT_TRUE(table.seat(1).inSession) << "a counted game keeps its players at the table";
  EXPECT_FALSE(table.seat(1).started);
}

TEST_F(TableGameTest, ALonePlayerGetsComputerPlayersOnlyIfStillAloneWhenTheWaitEnds) {
  seatAndStart(1, 11);
  ASSERT_EQ(table.state(), State::kStarting);
  // The wait runs from the start press: 100 + 10 = 110. A tick at 109.9 is too early, one at
  // exactly 110 is due.
  EXPECT_EQ(host.deadline, now + 10);
  table.tick(now + 9.9);
  EXPECT_EQ(host.botsWanted, 0);
  table.tick(now + 10);
  EXPECT_EQ(host.botsWanted, 1);
  // The host fills seat 2 from within the tick, so the game is already on when it returns.
  EXPECT_EQ(table.state(), State::kPlaying);
  EXPECT_TRUE(table.seat(2).bot);

  // A second person who sits down meanwhile keeps the computer players away.
  srv::TableGame other{host, rules(), 1, 4, random};
  ASSERT_TRUE(other.sit(1, 21));
  ASSERT_TRUE(other.ready(1));
  ASSERT_TRUE(other.start(1, now));
  ASSERT_TRUE(other.sit(2, 22));
  other.tick(now + 10);
  // Still 1, from the first table, as both report to the same host. User 22 only sat down, without
  // pressing ready or start, and that was enough.
  EXPECT_EQ(host.botsWanted, 1);
  EXPECT_EQ(other.state(), State::kWaiting);
}

TEST_F(TableGameTest, APlayerWhoLeavesIsPlayedForAndTheLastPersonLeavingEndsTheGame) {
  seatAndStart(1, 11);
  seatAndStart(2, 12);
  ASSERT_EQ(table.state(), State::kPlaying);
  table.leave(2, now);
  EXPECT_EQ(table.seat(2).user, 0u);
  EXPECT_TRUE(table.settle(now));
  EXPECT_EQ(table.state(), State::kPlaying) << "the other plays on";
  table.leave(1, now);
  EXPECT_FALSE(table.settle(now));
  // A game that everyone left still counts: an uncounted one would have been answered by the host
  // and be back in kWaiting.
  ASSERT_EQ(table.state(), State::kOver);
  ASSERT_EQ(host.results.size(), 2u);
  EXPECT_TRUE(host.results[0].broke && host.results[1].broke);

  // An aborted game is answered at once and closes the session of those still seated.
  host.over.reset();
  // The table must have its answer first, since no one can sit down while it is in kOver. With
  // host.over emptied before, the value seen below can only come from later calls.
  table.recorded(table.serial(), true);
  seatAndStart(1, 11);
  seatAndStart(2, 12);
  table.abort();
  EXPECT_EQ(host.over, std::optional<bool>(false));
  EXPECT_EQ(table.state(), State::kWaiting);
  EXPECT_FALSE(table.seat(1).inSession);
}

}  // namespace
}  // namespace srvtest
