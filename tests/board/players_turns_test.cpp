// The local turn logic: turn order and rounds, finishing places, passing, and
// whole self-play games between the computer players.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "board/kinds.h"
#include "board/rules.h"
#include "board/turns.h"

namespace {

using Kinds = std::array<int, 6>;
using Board = std::array<int, kHoleCount>;

class TurnsTest : public ::testing::Test {};

TEST_F(TurnsTest, TurnOrderAndRounds) {
  struct Case {
    Kinds kinds;
    std::vector<std::pair<int, int>> turns;  // (seat, round)
  } cases[] = {
      {{0, -1, -1, 0, -1, -1}, {{1, 1}, {4, 1}, {1, 2}, {4, 2}}},
      {{-1, 0, -1, -1, 0, -1}, {{2, 1}, {5, 1}, {2, 2}, {5, 2}}},
      {{0, 0, 0, 0, 0, 0}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {1, 2}}},
      {{7, 0, -1, -1, -1, 0}, {{2, 1}, {6, 1}, {2, 2}}},  // kind 7 is no player
  };
  for (const Case& c : cases) {
    LocalTurns game(c.kinds, false);
    EXPECT_EQ(game.currentSeatIndex(), -1);
    for (auto [seat, round] : c.turns) {
      EXPECT_EQ(game.upcomingSeat(), seat);
      EXPECT_EQ(game.nextTurn(), seat);
      EXPECT_EQ(game.roundCount(), round);
    }
  }
  LocalTurns none({-1, -1, -1, -1, -1, -1}, false);
  EXPECT_EQ(none.nextTurn(), 0);
  EXPECT_TRUE(none.playComputerTurn().stopped);
}

TEST_F(TurnsTest, ApplyMoveTakesOnlyLegalMovesOfTheSeatToMove) {
  LocalTurns game({0, -1, -1, 0, -1, -1}, false);
  game.nextTurn();  // seat 1
  struct Case {
    LocalMove move;
    bool ok;
  } cases[] = {
      {{111, 103}, false},                                      // seat 4's marble
      {{2, 5}, false},                                          // onto an own marble
      {{6, 30}, false},                                         // not reachable
      {{-1, 10}, false},   {{6, 121}, false}, {{3, 16}, true},  // jump over 7
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game.applyMove(c.move), c.ok) << c.move.from << "->" << c.move.to;
  }
  EXPECT_EQ(game.board()[3], 0);
  EXPECT_EQ(game.board()[16], 1);
}

TEST_F(TurnsTest, SharedPlacesAndGameOverOrder) {
  Board b{};
  // Each seat has nine marbles in its target and one a slide away.
  struct Setup {
    int seat, out, in;
  } setups[] = {{1, 102, 111}, {3, 56, 46}, {5, 64, 55}};
  for (const Setup& s : setups) {
    for (int h : kOrigins[targetSeat(s.seat)]) b[h] = s.seat;
    b[s.in] = 0;
    b[s.out] = s.seat;
  }
  LocalTurns game({0, -1, 0, -1, 0, -1}, false);
  game.setBoard(b);
  // Round 1: seats 1 and 3 finish and share place 1; seat 5 does not move.
  EXPECT_EQ(game.nextTurn(), 1);
  ASSERT_TRUE(game.applyMove({102, 111}));
  EXPECT_TRUE(game.checkFinished(1));
  EXPECT_FALSE(game.checkFinished(1));  // counted once
  EXPECT_EQ(game.nextTurn(), 3);
  ASSERT_TRUE(game.applyMove({56, 46}));
  EXPECT_TRUE(game.checkFinished(3));
  EXPECT_EQ(game.nextTurn(), 5);
  EXPECT_FALSE(game.checkFinished(5));
  EXPECT_FALSE(game.isGameOver());
  // Round 2: finished seats pass; seat 5 finishes third.
  EXPECT_EQ(game.nextTurn(), 1);
  EXPECT_TRUE(game.hasFinished(1));
  EXPECT_FALSE(game.computeMove().valid());
  EXPECT_EQ(game.nextTurn(), 3);
  EXPECT_EQ(game.nextTurn(), 5);
  ASSERT_TRUE(game.applyMove({64, 55}));
  EXPECT_TRUE(game.checkFinished(5));
  EXPECT_TRUE(game.isGameOver());
  std::array<FinishRecord, 6> order;
  ASSERT_EQ(game.gameOverOrder(order), 3);
  EXPECT_EQ(order[0].seat, 1);
  EXPECT_EQ(order[1].seat, 3);
  EXPECT_EQ(order[2].seat, 5);
  EXPECT_EQ(order[0].place, 1);
  EXPECT_EQ(order[1].place, 1);
  EXPECT_EQ(order[2].place, 3);
  EXPECT_EQ(order[1].round, 1);
  EXPECT_EQ(order[2].round, 2);
  std::array<FinishRecord, 6> finished;
  ASSERT_EQ(game.finishOrder(finished), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(finished[i].seat, order[i].seat);
}

TEST_F(TurnsTest, GameOverSortByRound) {
  struct Case {
    std::vector<FinishRecord> in;
    std::vector<int> seats;
  } cases[] = {
      {{{1, 3, 40}, {2, 1, 30}, {3, 2, 35}}, {2, 3, 1}},
      // Not stable: seat 3's earlier round is swapped past seat 1.
      {{{1, 2, 5}, {2, 2, 5}, {3, 1, 3}}, {3, 2, 1}},
      {{{4, 1, 9}}, {4}},
  };
  for (Case& c : cases) {
    sortFinishRecords(c.in.data(), static_cast<int>(c.in.size()));
    std::vector<int> seats;
    for (const FinishRecord& r : c.in) seats.push_back(r.seat);
    EXPECT_EQ(seats, c.seats);
  }
}

TEST_F(TurnsTest, ComputerWithoutAMovePasses) {
  // "Master" (seat 1) has one marble, on a side tip: its only slides end on
  // corner holes, so it finds nothing and passes; seat 4 still plays.
  LocalTurns game({5, -1, -1, 5, -1, -1}, false);
  Board b{};
  b[10] = 1;
  for (int h : kOrigins[4]) b[h] = 4;
  game.setBoard(b);
  LocalTurns::Turn t = game.playComputerTurn();
  EXPECT_EQ(t.seat, 1);
  EXPECT_FALSE(t.move.valid());
  EXPECT_FALSE(t.rejected);
  t = game.playComputerTurn();
  EXPECT_EQ(t.seat, 4);
  EXPECT_TRUE(t.move.valid());
}

// Whole games, every player against every other (seats 1 and 4), and a
// six-seat game of all five: no illegal move, and each seat finishes or the
// game stops at the round limit.
TEST_F(TurnsTest, SelfPlayGamesEnd) {
  std::vector<Kinds> lineUps;
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= 5; ++b) lineUps.push_back({a, -1, -1, b, -1, -1});
  lineUps.push_back({1, 2, 3, 4, 5, 5});
  lineUps.push_back({5, -1, 4, -1, 2, -1});
  for (bool emptyJump : {false, true}) {
    for (const Kinds& kinds : lineUps) {
      LocalTurns game(kinds, emptyJump);
      int lastRound = 0;
      for (int guard = 0; guard < 7 * 400; ++guard) {
        LocalTurns::Turn t = game.playComputerTurn(400);
        if (t.stopped) break;
        ASSERT_FALSE(t.rejected) << "round " << t.round << " seat " << t.seat;
        EXPECT_GE(t.round, lastRound);
        lastRound = t.round;
      }
      EXPECT_TRUE(game.playComputerTurn(400).stopped);
      for (int seat = 1; seat <= 6; ++seat) {
        if (!game.inGame(seat)) continue;
        if (game.hasFinished(seat)) {
          EXPECT_EQ(checkEnd(seat, game.board()), seat);
          EXPECT_GT(game.finishRoundOf(seat), 0);
        }
      }
      // The Master line-ups always finish.
      if (kinds[0] == 5 && kinds[3] == 5) {
        EXPECT_TRUE(game.isGameOver());
      }
    }
  }
}

}  // namespace
