// "Expert": its distance tables in every seat's frame, legal and repeatable
// moves, winning moves taken, and endgames that used to shuffle forever.
#include "board/expert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/rules.h"
#include "board_fixtures.h"

namespace {

using board_test::Board;

Board rotated(const Board& real, int seat) {
  Board b{};
  rotateBoard(seat - 1, real.data(), b.data());
  return b;
}

MovePath expertOn(const Board& board, int seat, bool emptyJump, uint32_t seed = 0) {
  MovePath path;
  ExpertBudget budget;
  budget.seed = seed;
  expertMove(seat, board.data(), path.data(), emptyJump, budget);
  return path;
}

bool legal(const MovePath& path, const Board& board, int seat, bool emptyJump) {
  if (path.length() < 2 || board[path[0]] != seat) return false;
  int marks[kHoleCount] = {}, parents[kHoleCount] = {};
  findAllSlides(path[0], marks, board.data(), parents);
  findAllJumps(path[0], marks, board.data(), parents, emptyJump);
  return marks[path.last()] != 0 && board[path.last()] == 0;
}

// Every seat seen from every other: a home is 140 steps from its target's
// tip and the target itself 20, the value of a finished side.
TEST(ExpertTest, StepTablesFollowEachSeatsFrame) {
  Board start = board_test::startBoard({1, 2, 3, 4, 5, 6});
  for (int me = 1; me <= 6; ++me) {
    Board b = rotated(start, me);
    for (int j = 0; j < 6; ++j) {
      int seat = (me - 1 + j) % 6 + 1;
      int home = 0, target = 0;
      for (int h = 0; h < kHoleCount; ++h) {
        if (b[h] == seat) home += expert_detail::stepsFor(j, h);
        if (b[h] == targetSeat(seat)) target += expert_detail::stepsFor(j, h);
      }
      EXPECT_EQ(home, 140) << "seat " << me << " looking at " << seat;
      EXPECT_EQ(target, 20) << "seat " << me << " looking at " << seat;
    }
  }
  EXPECT_EQ(expert_detail::tipSteps(120), 0);
  EXPECT_EQ(expert_detail::tipSteps(0), 16);
  EXPECT_EQ(expert_detail::stepsFor(6, 0), -1);
  EXPECT_EQ(expert_detail::stepsFor(0, kHoleCount), -1);
}

TEST(ExpertTest, SideCostIsZeroAtHomeAndWeighsTheRearmostMarble) {
  int home[10] = {111, 112, 113, 114, 115, 116, 117, 118, 119, 120};
  EXPECT_EQ(expert_detail::sideCost(home, 10), 0);
  // The same total distance, once spread evenly and once with one marble
  // left behind: the straggler costs more.
  int even[10] = {120, 119, 118, 117, 116, 115, 114, 113, 60, 59};
  int behind[10] = {120, 119, 118, 117, 116, 115, 114, 113, 111, 7};
  int sumEven = 0, sumBehind = 0;
  for (int i = 0; i < 10; ++i) {
    sumEven += expert_detail::tipSteps(even[i]);
    sumBehind += expert_detail::tipSteps(behind[i]);
  }
  ASSERT_EQ(sumEven, sumBehind);
  EXPECT_GT(expert_detail::sideCost(even, 10), 0);
  EXPECT_GT(expert_detail::sideCost(behind, 10), expert_detail::sideCost(even, 10));
}

// Busy boards with two, three and six seats, both jump rules: the move is
// legal and the same on every call; another seed may break ties otherwise
// but is legal too.
TEST(ExpertTest, MovesAreLegalAndRepeatable) {
  std::mt19937 rng(29);
  for (int seats : {2, 3, 6}) {
    for (bool emptyJump : {false, true}) {
      for (int n = 0; n < 4; ++n) {
        Board b = board_test::randomBoard(rng, seats);
        MovePath first = expertOn(b, 1, emptyJump);
        ASSERT_TRUE(legal(first, b, 1, emptyJump)) << seats << " seats, n " << n;
        MovePath again = expertOn(b, 1, emptyJump);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()), sizeof first.holes),
                  std::string(reinterpret_cast<const char*>(again.data()), sizeof again.holes));
        EXPECT_TRUE(legal(expertOn(b, 1, emptyJump, 77), b, 1, emptyJump));
      }
    }
  }
}

TEST(ExpertTest, TakesTheFinishingMoveAndHasNoneWhenBlocked) {
  // Nine marbles home, the tenth one slide from hole 111.
  Board b = board_test::boardWith({112, 113, 114, 115, 116, 117, 118, 119, 120, 102});
  for (int h : kOrigins[1]) b[h] = 4;
  MovePath p = expertOn(b, 1, false);
  ASSERT_EQ(p.length(), 2);
  EXPECT_EQ(p[0], 102);
  EXPECT_EQ(p[1], 111);

  // A lone marble on the home tip, walled in two rows deep.
  Board walled{};
  walled[0] = 1;
  for (int h : {1, 2, 3, 4, 5}) walled[h] = 4;
  EXPECT_TRUE(expertOn(walled, 1, true).empty());
  EXPECT_TRUE(expertOn(Board{}, 1, false).empty());
  EXPECT_TRUE(expertOn(b, 0, false).empty());
}

// Endgames where Experts once held each other up for ever: two seats three
// marbles from home each, stepping a marble out and back with long jumps; two
// seats left of six, stepping to and fro beside each other; two left of three,
// each moving marbles about inside its target to open a lane the other then
// closed. Every seat still out must now get home.
TEST(ExpertTest, EndgamesOfExpertsFinish) {
  struct Case {
    const char* name;
    bool emptyJump;
    const char* board;
  };
  const Case cases[] = {
      {"two seats", true,
       "0000000000000000000555500005005000500020000005000000000505000000020000000002020000000020220000000020220000000000000000000"},
      {"two left of six", false,
       "4444444444333000000555533300000055533000000055000030000500006000020000036002200000006622200000006622220000066661111111111"},
      {"two left of three", true,
       "0000000002333300010000033300000200033000000000300000000000000000020020000002000000000022000000000022200100000001100111111"},
  };
  for (const Case& c : cases) {
    Board b{};
    for (int h = 0; h < kHoleCount; ++h) b[h] = c.board[h] - '0';
    bool inGame[7] = {}, done[7] = {};
    for (int h = 0; h < kHoleCount; ++h) inGame[b[h]] = true;
    int left = 0;
    for (int seat = 1; seat <= 6; ++seat) {
      done[seat] = inGame[seat] && checkEnd(seat, b.data()) == seat;
      left += inGame[seat] && !done[seat];
    }
    for (int round = 0; round < 60 && left > 0; ++round) {
      for (int seat = 1; seat <= 6; ++seat) {
        if (!inGame[seat] || done[seat]) continue;
        Board r = rotated(b, seat);
        MovePath p = expertOn(r, seat, c.emptyJump);
        ASSERT_TRUE(legal(p, r, seat, c.emptyJump)) << c.name << ", round " << round;
        rotateMove(seat - 1, p.data());
        b[p[0]] = 0;
        b[p.last()] = seat;
        if (checkEnd(seat, b.data()) == seat) {
          done[seat] = true;
          --left;
        }
      }
    }
    EXPECT_EQ(left, 0) << c.name;
  }
}

TEST(ExpertTest, IsKindSixAfterMaster) {
  loadplayers();
  EXPECT_STREQ(players[kKindExpert].name, "Expert");
  EXPECT_EQ(players[kKindExpert].move, move_expert);
  EXPECT_EQ(kindByName("Expert"), kKindExpert);
  EXPECT_TRUE(isComputerKind(kKindExpert));
  EXPECT_FALSE(isValidPlayer(kKindExpert + 1));
}

}  // namespace
