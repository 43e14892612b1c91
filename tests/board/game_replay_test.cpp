// A replay's cursor: the board after any number of moves, stepping both ways, the
// routes of moves for their footprints, and records it refuses.
#include "board/game_replay.h"

#include <gtest/gtest.h>

#include "board/kinds.h"
#include "board/turns.h"

namespace {

// A whole computer game with the board after every move, as the game played it.
struct Game {
  GameRecord record;
  std::vector<GameReplay::Board> after;  // after[n]: the board after n moves
};

// Seats 1 and 4 play kinds 1 and 2 with long jumps on. The record and the boards grow together, so
// after has one entry more than moves, and after[n - 1] is the board before move n.
Game computerGame() {
  loadplayers();
  const std::array<int, 6> kinds = {1, -1, -1, 2, -1, -1};
  LocalTurns turns(kinds, true);
  Game g;
  g.record.date = recordDate(0);
  g.record.longJumps = true;
  g.record.seats = {{1, players[1].name}, {4, players[2].name}};
  auto board = [&] {
    GameReplay::Board b;
    std::copy(turns.board(), turns.board() + kHoleCount, b.begin());
    return b;
  };
  g.after.push_back(board());
  for (int guard = 0; guard < 7 * 300; ++guard) {
    LocalTurns::Turn t = turns.playComputerTurn(300);
    if (t.stopped) break;
    // Skips both pushes below, or the two lists would fall out of step.
    if (!t.move.valid()) continue;
    g.record.moves.push_back({t.seat, t.move.from, t.move.to});
    g.after.push_back(board());
  }
  g.record.result = turns.finishes().resultLines();
  return g;
}

TEST(GameReplay, GivesTheGamesBoardAfterEveryMoveSteppingEitherWay) {
  const Game g = computerGame();
  const size_t total = g.record.moves.size();
  ASSERT_GT(total, 40u);
  std::string error;
  auto replay = GameReplay::fromRecord(g.record, error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->moveCount(), total);
  EXPECT_TRUE(replay->atStart());
  EXPECT_EQ(replay->board(), g.after[0]);
  EXPECT_FALSE(replay->previous());

  for (size_t n = 1; n <= total; ++n) {
    ASSERT_TRUE(replay->next());
    ASSERT_EQ(replay->board(), g.after[n]) << "after move " << n;
  }
  EXPECT_TRUE(replay->atEnd());
  EXPECT_FALSE(replay->next());
  // Tests n before lowering it, as an unsigned n cannot go below 0: the body sees total - 1 down
  // to 0, the position each previous() should reach.
  for (size_t n = total; n-- > 0;) {
    ASSERT_TRUE(replay->previous());
    ASSERT_EQ(replay->board(), g.after[n]) << "back to move " << n;
  }
  // Jumps anywhere, and past the end.
  for (size_t n : {total / 2, size_t(3), total, size_t(0), total + 10}) {
    // The cursor stands at 0 after the steps back, so the seeks go both ways: ahead to the middle,
    // back to 3, ahead to the end, back to 0, then past the end, where it must stop at total.
    replay->seek(n);
    const size_t want = std::min(n, total);
    EXPECT_EQ(replay->position(), want);
    EXPECT_EQ(replay->board(), g.after[want]) << "seek " << n;
  }
  replay->first();
  EXPECT_EQ(replay->board(), g.after[0]);
  replay->last();
  EXPECT_EQ(replay->board(), g.after[total]);
}

TEST(GameReplay, RoutesRunHopByHopFromOriginToTargetAndLastMovesAreFound) {
  const Game g = computerGame();
  std::string error;
  auto replay = GameReplay::fromRecord(g.record, error);
  ASSERT_TRUE(replay) << error;
  bool sawJumpChain = false;
  for (size_t n = 1; n <= replay->moveCount(); ++n) {
    // The cursor stays where it is throughout the loop, so path(n) has to work from the move
    // number alone.
    const std::vector<int> route = replay->path(n);
    const GameRecord::Move& m = replay->move(n);
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(route.front(), m.from);
    EXPECT_EQ(route.back(), m.to);
    // Every landing of a jump chain was empty on the board before the move.
    for (size_t i = 1; i + 1 < route.size(); ++i) EXPECT_EQ(g.after[n - 1][route[i]], 0) << "move " << n;
    // A route of two holes may be a slide or a single jump; only a longer one is a chain. Without
    // a chain in the game, the check of the landings would have tested nothing.
    sawJumpChain = sawJumpChain || route.size() > 2;
  }
  EXPECT_TRUE(sawJumpChain);
  EXPECT_TRUE(replay->path(0).empty());
  EXPECT_TRUE(replay->path(replay->moveCount() + 1).empty());

  // Seat 1 moves first, seat 4 second.
  replay->seek(1);
  // lastMoveOf gives the number of the seat's latest move up to the cursor, or 0 if it has none.
  // At position 4, seat 1 has made moves 1 and 3, and seat 4 moves 2 and 4.
  EXPECT_EQ(replay->lastMoveOf(1), 1u);
  EXPECT_EQ(replay->lastMoveOf(4), 0u);
  replay->seek(4);
  EXPECT_EQ(replay->lastMoveOf(1), 3u);
  EXPECT_EQ(replay->lastMoveOf(4), 4u);
  EXPECT_EQ(replay->lastMoveOf(2), 0u);
}

TEST(GameReplay, RefusesMovesThatBreakTheRulesNamingTheMove) {
  GameRecord r;
  r.date = recordDate(0);
  r.seats = {{1, "Human"}, {4, "Master"}};
  r.moves = {{1, 6, 15}, {4, 114, 105}};
  std::string error;
  ASSERT_TRUE(GameReplay::fromRecord(r, error)) << error;
  struct Case {
    const char* what;
    GameRecord::Move move;
  };
  // Each follows two legal moves, so seat 1 has a marble on 15 by then. That makes 7 to 15 a move
  // onto its own marble; 121 is one past the last hole.
  const Case cases[] = {
      {"unreachable target", {1, 15, 60}},
      {"another seat's marble", {1, 113, 103}},
      {"onto a marble", {1, 7, 15}},
      {"no hole", {1, 15, 121}},
      {"standing still", {1, 15, 15}},
  };
  for (const Case& c : cases) {
    GameRecord bad = r;
    bad.moves.push_back(c.move);
    EXPECT_FALSE(GameReplay::fromRecord(bad, error)) << c.what;
    EXPECT_NE(error.find("move 3 "), std::string::npos) << c.what << ": " << error;
  }
  // A game seen from part way in starts from the board then.
  GameReplay::Board start{};
  start[6] = 1;
  start[105] = 4;
  auto seen = GameReplay::fromPosition(start, {{1, 6, 15}}, false, error);
  ASSERT_TRUE(seen) << error;
  seen->last();
  EXPECT_EQ(seen->board()[15], 1);
  EXPECT_EQ(seen->board()[6], 0);
  // 9 is no seat, so the position itself is refused even with no moves to play.
  start[7] = 9;
  EXPECT_FALSE(GameReplay::fromPosition(start, {}, false, error));
}

}  // namespace
