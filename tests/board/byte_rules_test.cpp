/*
 * Tests the rules that work on a byte board: set-up, rotation, move checks, jump chains, weights
 * and the automatic move, together with the Rand48 generator. Positions are built as int arrays by
 * the fixtures and converted by bytes(), so one position can be put through both the int and the
 * byte overloads and the results compared. Random positions come from fixed seeds, so a failing
 * case can be run again.
 */
#include "board/byte_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "board/move_path.h"
#include "board_fixtures.h"

namespace {

using board_test::Board;
using board_test::boardWith;
using board_test::hole;
using board_test::startBoard;

// Narrowing loses nothing, as the boards used here hold only 0 and seat numbers up to 6.
proto::CheckersBoard bytes(const Board& b) {
  proto::CheckersBoard out;
  for (int i = 0; i < kHoleCount; ++i) out[i] = static_cast<uint8_t>(b[i]);
  return out;
}

// Copies the holes before the closing -1, so whatever lies behind it in the buffer does not affect
// a comparison.
std::vector<int> pathOf(const int* path) { return std::vector<int>(path, path + pathLength(path)); }

class ByteRules : public ::testing::Test {};

// The automatic trace draws from its own generator; for a seed it must give
// the numbers lrand48 gives after srand48 with that seed.
TEST(Rand48, YieldsTheLrand48SequenceOfTheSameSeed) {
  // srand48 uses only the low 32 bits of its seed, so the negative and very large values check
  // that Rand48 reduces a seed in the same way.
  for (long seed : {0L, 1L, 42L, -5L, 0x123456789L, LONG_MAX, LONG_MIN}) {
    srand48(seed);
    Rand48 random(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.next(), lrand48()) << "seed " << seed << " draw " << i;
  }
  // Reseeding starts the sequence again.
  Rand48 random(7);
  long first = random.next();
  random.next();
  random.reseed(7);
  EXPECT_EQ(random.next(), first);
}

TEST_F(ByteRules, InitBoard) {
  // Seats are read from entry 1 on, so the 9 in entry 0 must not show up. With a count of 2, seats
  // 1 and 4 place ten marbles each, which leaves 121 - 20 = 101 holes empty.
  const uint8_t seats[] = {9, 1, 4};
  proto::CheckersBoard b;
  InitCNCheckersBoard(b, seats, 2);
  int empty = 0;
  for (int h = 0; h < kHoleCount; ++h) {
    int expected = h <= 9 ? 1 : h >= 111 ? 4 : 0;
    EXPECT_EQ(b[h], expected) << h;
    empty += b[h] == 0;
  }
  EXPECT_EQ(empty, 101);
  // The board still holds the marbles of the first call, so this also checks that set-up clears
  // it.
  InitCNCheckersBoard(b, seats, 0);
  for (int h = 0; h < kHoleCount; ++h) EXPECT_EQ(b[h], 0);
  // Seat values outside 1..6 put nothing on the board.
  const uint8_t bad[] = {0, 0, 7, 255, 3};
  // A count of 4 reads 0, 7, 255 and 3, of which only 3 is a seat.
  InitCNCheckersBoard(b, bad, 4);
  Board three = startBoard({3});
  for (int h = 0; h < kHoleCount; ++h) EXPECT_EQ(b[h], three[h]) << h;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(marbleIndexs[i][j], kOrigins[i][j]);
}

TEST_F(ByteRules, RotationMatchesBoardArrays) {
  std::mt19937 rng(3);
  Board b = board_test::randomBoard(rng, 6);
  proto::CheckersBoard bb = bytes(b);
  // Each of the six rotations must give the same board through the byte overload as through the
  // int one.
  for (int k = 0; k < 6; ++k) {
    Board r{};
    rotateBoard(k, b.data(), r.data());
    proto::CheckersBoard rb;
    rotateBoard(k, bb, rb);
    for (int i = 0; i < kHoleCount; ++i) EXPECT_EQ(rb[i], r[i]);
  }
  // rotateMove works in place, mapping each hole through the matrix row and stopping at the -1,
  // which must stay as the end mark.
  int path[kPathSize] = {0, 3, 7, -1};
  rotateMove(3, path);
  EXPECT_EQ(pathOf(path), (std::vector<int>{rMat[3][0], rMat[3][3], rMat[3][7]}));
}

TEST_F(ByteRules, MoveCheckCases) {
  struct Case {
    const char* what;
    Board board;
    int from, to, flag;
    bool legal;
  };
  Board boxed = startBoard({1, 4});
  // In the long jumps 13 lies halfway between 10 and 16, with two empty holes on either side. The
  // two-jump case goes from 60 over 61 to 62 and from there over hole(10, 16) to hole(11, 15).
  const Case cases[] = {
      {"slide to a free neighbour", startBoard({1}), 9, 17, 0, true},
      {"onto an occupied hole", startBoard({1}), 5, 8, 0, false},
      {"from an empty hole", startBoard({1}), 60, 61, 0, false},
      {"boxed-in rear marble", boxed, 0, 14, 1, false},
      {"single short jump", startBoard({1}), 3, 14, 0, true},
      {"two holes apart, nothing between", boardWith({60}), 60, 62, 0, false},
      {"two jumps away", boardWith({60, 61, hole(10, 16)}), 60, hole(11, 15), 0, true},
      {"long jump, flag 1", boardWith({10, 13}), 10, 16, 1, true},
      {"long jump, flag 0", boardWith({10, 13}), 10, 16, 0, false},
      {"long jump, flag 2 is not set", boardWith({10, 13}), 10, 16, 2, false},
      {"from not a hole", boardWith({60}), 121, 61, 0, false},
      {"to not a hole", boardWith({60}), 60, 200, 0, false},
      {"from 255", boardWith({60}), 255, 61, 0, false},
      {"onto itself", boardWith({60}), 60, 60, 0, false},
  };
  for (const Case& c : cases) {
    // Zero means legal here, so the result must not be read as a boolean success.
    uint8_t r = CNCheckersRule_Move(bytes(c.board), static_cast<uint8_t>(c.from), static_cast<uint8_t>(c.to),
                                    static_cast<uint8_t>(c.flag));
    EXPECT_EQ(r, c.legal ? 0 : kMoveIllegal) << c.what;
  }
}

TEST_F(ByteRules, FindjumpWritesShortestChain) {
  proto::CheckersBoard b = bytes(boardWith({60, 61, hole(10, 16)}));
  int path[kPathSize];
  // findjump takes its start from path[0]; the -1 fill marks the end of the path for pathOf.
  std::fill(path, path + kPathSize, -1);
  path[0] = 60;
  findjump(b, path, hole(11, 15), false);
  EXPECT_EQ(pathOf(path), (std::vector<int>{60, 62, hole(11, 15)})) << "lists the middle landing";

  std::fill(path, path + kPathSize, -1);
  path[0] = 60;
  // A value that is neither -1 nor a hole of a possible chain shows that a failed search writes
  // nothing, not even an end mark.
  path[1] = 99;
  findjump(b, path, 0, false);
  EXPECT_EQ(path[1], 99) << "untouched when unreachable";

  // Long jumps only with a true boolean; flags are not involved here.
  proto::CheckersBoard line = bytes(boardWith({10, 13}));
  std::fill(path, path + kPathSize, -1);
  path[0] = 10;
  findjump(line, path, 16, true);
  EXPECT_EQ(pathOf(path), (std::vector<int>{10, 16}));
  // Removes the 16 left by the successful search; path[0] still holds the start.
  path[1] = -1;
  findjump(line, path, 16, false);
  EXPECT_EQ(path[1], -1);
}

TEST_F(ByteRules, FlagTwoMeansShortJumpsOnly) {
  proto::CheckersBoard b = bytes(boardWith({10, 13}));
  for (int flag : {0, 1, 2, 255}) {
    int marks[kHoleCount] = {}, parents[kHoleCount] = {};
    findAllJumps(10, marks, b, parents, flag);
    // Hole 16 can be reached from 10 only by the long jump over 13, so its mark shows how the flag
    // was read. The value 2 would expose a test for nonzero, and 255 a test of the lowest bit.
    EXPECT_EQ(marks[16] != 0, flag == 1) << "flag " << flag;
  }
}

// The byte check must accept exactly the destinations the board-array
// search marks (for a marble that can move at all), and the chain
// findjump writes must be the one generateMoves gives from that search.
TEST_F(ByteRules, AgreesWithBoardArrayRulesOnRandomBoards) {
  std::mt19937 rng(5);
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    // Gives 2 to 6 seats in turn, so the boards range from 20 to 60 marbles.
    Board b = board_test::randomBoard(rng, 2 + round % 5);
    proto::CheckersBoard bb = bytes(b);
    for (int flag : {0, 1, 2}) {
      for (int from = 0; from < kHoleCount; ++from) {
        if (!b[from]) continue;
        int marks[kHoleCount] = {}, parents[kHoleCount] = {};
        // The jump search adds to the marks and parents left by the slide search, so both
        // overloads run the two in the same order.
        findAllSlides(from, marks, b.data(), parents);
        findAllJumps(from, marks, b.data(), parents, flag == 1);
        int bm[kHoleCount] = {}, bp[kHoleCount] = {};
        findAllSlides(from, bm, bb, bp);
        findAllJumps(from, bm, bb, bp, flag);
        bool movable = canMove(from, b.data());
        ASSERT_EQ(movable, canMove(from, bb));
        for (int to = 0; to < kHoleCount; ++to) {
          ASSERT_EQ(bm[to], marks[to]);
          // The starting hole is excluded separately, because a move onto itself is illegal
          // whatever its mark says.
          bool expected = movable && marks[to] != 0 && to != from;
          uint8_t r = CNCheckersRule_Move(bb, static_cast<uint8_t>(from), static_cast<uint8_t>(to),
                                          static_cast<uint8_t>(flag));
          ASSERT_EQ(r == 0, expected) << "round " << round << " " << from << "->" << to << " flag " << flag;
          // Only destinations marked 2, those reached by jumping, have a chain to compare.
          if (marks[to] != 2 || to == from) continue;
          int fromSearch[kPathSize], fromFindjump[kPathSize];
          generateMoves(to, parents, fromSearch);
          std::fill(fromFindjump, fromFindjump + kPathSize, -1);
          fromFindjump[0] = from;
          findjump(bb, fromFindjump, to, flag == 1);
          ASSERT_EQ(pathOf(fromFindjump), pathOf(fromSearch));
          ++checked;
        }
      }
    }
  }
  // Guards against the test passing without having compared a useful number of chains.
  EXPECT_GT(checked, 1000);
}

TEST_F(ByteRules, CalcWeight) {
  Rand48 random(1);
  // One entry for each noise value from -5 to 5, stored at noise + 5; the draws must produce all
  // eleven.
  bool seen[11] = {};
  for (int i = 0; i < 2000; ++i) {
    // Row 1 column 13 to row 3 column 11: 20 + (0 - 1) + (6 - 2) + 28 = 51.
    float w = calcWeight(3, 11, 1, 13, random);
    int noise = static_cast<int>(w) - 51;
    ASSERT_GE(noise, -5);
    ASSERT_LE(noise, 5);
    // The weight must be a whole number, otherwise the cast above would hide a fraction.
    ASSERT_EQ(w, static_cast<float>(51 + noise));
    seen[noise + 5] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  struct Case {
    int rowTo, colTo, rowFrom, colFrom, base;
  };
  // The first term is ten per row gained: 1, 4 and -1 rows here. The bases come to 36, 57 and -7,
  // and the noise may move each result by up to 5.
  const Case cases[] = {
      {3, 13, 2, 12, 10 + (1 - 2) + 6 + 21},  // start bonus of row 2
      {9, 17, 5, 21, 40 + (8 - 5) + 14},      // no bonus from row 5
      {4, 13, 5, 13, -10 - 5 + 8},            // backwards
  };
  for (const Case& c : cases) {
    float w = calcWeight(c.rowTo, c.colTo, c.rowFrom, c.colFrom, random);
    EXPECT_LE(std::abs(w - static_cast<float>(c.base)), 5.0f) << c.base;
  }
}

TEST_F(ByteRules, BestMoveNeverKeepsACorner) {
  // Alone on the tip 22 the marble's only destinations are 21 and 34, both corners.
  proto::CheckersBoard tip = bytes(boardWith({22}));
  // Left unset on purpose of the check: the search itself must write both the start and the end
  // mark.
  int path[kPathSize];
  Rand48 random(4);
  EXPECT_EQ(autoTraceBestForMarble(tip, 22, path, 1, random), -100000.0f);
  EXPECT_EQ(path[0], 22);
  EXPECT_EQ(path[1], -1);

  std::mt19937 rng(9);
  for (int round = 0; round < 200; ++round) {
    proto::CheckersBoard b = bytes(board_test::randomBoard(rng, 3));
    for (int from = 0; from < kHoleCount; ++from) {
      if (!b[from]) continue;
      float s = autoTraceBestForMarble(b, from, path, round % 2, random);
      std::vector<int> p = pathOf(path);
      ASSERT_EQ(p[0], from);
      // This score means that no destination was acceptable, and the path then holds the start
      // alone.
      if (s == -100000.0f) {
        ASSERT_EQ(p.size(), 1u);
        continue;
      }
      ASSERT_GE(p.size(), 2u);
      ASSERT_FALSE(isCornerHole(p.back())) << from << " -> " << p.back();
      // The destination must also pass the move check under the same flag, which alternates from
      // round to round.
      ASSERT_EQ(CNCheckersRule_Move(b, from, p.back(), round % 2), 0) << from << " -> " << p.back();
    }
  }
}

TEST_F(ByteRules, AutoTraceForSeatsOneAndFour) {
  const uint8_t seats[] = {0, 1, 4};
  proto::CheckersBoard b;
  InitCNCheckersBoard(b, seats, 2);
  for (long seed : {0L, 1L, 42L}) {
    // Seat 1 plays the board as it stands.
    Rand48 direct(seed), traced(seed);
    int path[kPathSize];
    autoTraceMove(1, b, path, 0, direct);
    std::vector<int> p = pathOf(path);
    uint8_t from = 0, to = 0;
    CNCheckersRule_GetAutoTrace(b, 1, &from, &to, 0, traced);
    EXPECT_EQ(from, p.front());
    EXPECT_EQ(to, p.back());
    EXPECT_EQ(b[from], 1);
    EXPECT_EQ(CNCheckersRule_Move(b, from, to, 0), 0);

    // Seat 4 plays rotated by three steps; the answer is in real holes.
    proto::CheckersBoard r;
    rotateBoard(3, b, r);
    // Both have advanced during seat 1's turn and must start again from the same point.
    direct.reseed(seed);
    traced.reseed(seed);
    autoTraceMove(4, r, path, 0, direct);
    p = pathOf(path);
    CNCheckersRule_GetAutoTrace(b, 4, &from, &to, 0, traced);
    // The search ran on the rotated board, so its holes are mapped back through the same matrix
    // row before comparing.
    EXPECT_EQ(from, rMat[3][p.front()]);
    EXPECT_EQ(to, rMat[3][p.back()]);
    EXPECT_EQ(b[from], 4);
    // Seat 4's marbles still stand on their starting holes, 111 to 120.
    EXPECT_GE(from, 111);
    EXPECT_EQ(CNCheckersRule_Move(b, from, to, 0), 0);
  }
}

TEST_F(ByteRules, AutoTraceWithoutAMove) {
  struct Case {
    const char* what;
    Board board;
    int seat;
  };
  Board full = startBoard({1});
  // Seat 1 keeps its ten marbles and seat 2 fills the rest, so there is no hole to slide or jump
  // to.
  for (int& v : full)
    if (v == 0) v = 2;
  const Case cases[] = {
      {"no marbles of the seat", startBoard({4}), 1},
      {"only corner destinations", boardWith({22}, 1), 1},
      {"every hole taken", full, 1},
      {"not a seat", startBoard({1}), 0},
      {"not a seat", startBoard({1}), 7},
  };
  for (const Case& c : cases) {
    const Board& b = c.board;
    // Zero is a real hole, so finding 255 afterwards proves that both outputs were written.
    uint8_t from = 0, to = 0;
    Rand48 random(0);
    CNCheckersRule_GetAutoTrace(bytes(b), static_cast<uint8_t>(c.seat), &from, &to, 1, random);
    EXPECT_EQ(from, 255) << c.what;
    EXPECT_EQ(to, 255) << c.what;
  }
}

TEST_F(ByteRules, AutoTraceSearchesOnlyTheSeatsMarbles) {
  // Seat 1 has a single marble; hole 0 holds seat 2's, which must not move.
  Board b = boardWith({60}, 1);
  // Hole 0 has free holes around it, so this marble could move; only the check of the seat keeps
  // it out of the search.
  b[0] = 2;
  int path[kPathSize];
  Rand48 random(0);
  autoTraceMove(1, bytes(b), path, 0, random);
  EXPECT_EQ(path[0], 60);
}

}  // namespace
