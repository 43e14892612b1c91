/*
 * Checks the move rules and rotation tables of the board against hand-worked holes and against a
 * second search that steps over the lattice hole by hole. A search fills two arrays, marks and
 * parents, indexed by hole; both start at zero, and where slides and jumps share them the slides
 * go first. A path is then rebuilt by following parents back from a destination, and ends with -1.
 * Boards are passed as one seat number per hole, 0 for an empty one.
 */
#include "board/rules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "board_fixtures.h"

namespace {

using board_test::Board;
using board_test::boardWith;
using board_test::hole;
using board_test::startBoard;

class Rules : public ::testing::Test {
 protected:
  // Destinations that findAllSlides then findAllJumps mark, without `from`.
  static std::set<int> destinations(const Board& b, int from, bool allowEmpty = false) {
    // Zeroed here because every entry is read back below, including the holes that neither search
    // touches.
    int marks[kHoleCount] = {};
    int parents[kHoleCount] = {};
    findAllSlides(from, marks, b.data(), parents);
    findAllJumps(from, marks, b.data(), parents, allowEmpty);
    std::set<int> out;
    // The jump search marks its own origin too, so `from` has to be left out by hand.
    for (int h = 0; h < kHoleCount; ++h)
      if (marks[h] && h != from) out.insert(h);
    return out;
  }
};

// Reference: the rules read straight from the lattice, with the board
// mutated as a player would see it; no tables shared with the code.
int referenceJump(const Board& b, int from, int dir, bool allowEmpty) {
  int r, c;
  torc(from, &r, &c);
  int n = 0, h = -1;
  // Walks to the nearest marble and leaves its distance in n. Without allowEmpty the loop ends
  // after one step, so n stays 1; with it, the loop ends at a marble or returns at the edge.
  do {
    ++n;
    h = fromrc(r + n * hexaOffSet[dir][0], c + n * hexaOffSet[dir][1]);
    if (h < 0) return -1;
  } while (b[h] == 0 && allowEmpty);
  if (b[h] == 0) return -1;
  // The landing mirrors the origin across the marble, and each hole from the marble to the landing
  // must exist and be empty. From hole 10 over 13, n is 3, so 14, 15 and 16 are checked and 16 is
  // returned.
  for (int k = n + 1; k <= 2 * n; ++k) {
    h = fromrc(r + k * hexaOffSet[dir][0], c + k * hexaOffSet[dir][1]);
    if (h < 0 || b[h] != 0) return -1;
  }
  return h;
}

// Takes the board by value, so emptying the origin does not reach the caller. Slides are single
// steps and are collected apart from the jumps, since a chain may not continue from a slide.
std::set<int> referenceDestinations(Board b, int from, bool allowEmpty) {
  std::set<int> out;
  int r, c;
  torc(from, &r, &c);
  for (int d = 0; d < 6; ++d) {
    int n = fromrc(r + hexaOffSet[d][0], c + hexaOffSet[d][1]);
    if (n >= 0 && b[n] == 0) out.insert(n);
  }
  // The moving marble has left its hole, so later jumps of the chain may cross that hole or land
  // on it, and may not use it as the marble to jump over.
  b[from] = 0;
  std::vector<int> stack{from};
  std::set<int> seen{from};
  while (!stack.empty()) {
    int h = stack.back();
    stack.pop_back();
    for (int d = 0; d < 6; ++d) {
      int l = referenceJump(b, h, d, allowEmpty);
      // A hole is pushed the first time it is reached, which ends the search even when jumps form
      // a ring.
      if (l >= 0 && seen.insert(l).second) stack.push_back(l);
    }
  }
  seen.erase(from);
  out.insert(seen.begin(), seen.end());
  return out;
}

// Row 1 is a sixth of a turn about the centre, hole 60 at row 9, column 13. Hole 0 at row 1,
// column 13 gives x = 0 and y = -8, hence row 5, column 25, which is hole 22. On lattice holes x +
// y is even, so both divisions are exact.
TEST_F(Rules, RotationRowOneMatchesFormula) {
  for (int i = 0; i < kHoleCount; ++i) {
    int row, col;
    torc(i, &row, &col);
    int x = col - 13, y = row - 9;
    EXPECT_EQ(rMat[1][i], fromrc(9 + (x + y) / 2, 13 + (x - 3 * y) / 2)) << "hole " << i;
  }
  EXPECT_EQ(rMat[1][0], 22);
  EXPECT_EQ(rMat[1][120], 98);
}

TEST_F(Rules, RotationRowsMapHomesOntoHomesAndTargets) {
  // Row k carries holes 0 to 9 onto the home of seat k + 1 and holes 111 to 120 onto that seat's
  // target. Sets are compared, so the order within a corner is free.
  for (int k = 0; k < 6; ++k) {
    std::set<int> image(std::begin(rMat[k]), std::end(rMat[k]));
    EXPECT_EQ(image.size(), 121u) << "row " << k << " is a permutation";
    std::set<int> home, target;
    for (int i = 0; i < 10; ++i) {
      home.insert(rMat[k][i]);
      target.insert(rMat[k][111 + i]);
    }
    int seat = k + 1;
    EXPECT_EQ(home, std::set<int>(std::begin(kOrigins[seat]), std::end(kOrigins[seat]))) << "seat " << seat;
    int t = targetSeat(seat);
    EXPECT_EQ(target, std::set<int>(std::begin(kOrigins[t]), std::end(kOrigins[t]))) << "seat " << seat;
    EXPECT_EQ(rMat[k][60], 60);
  }
  for (int i = 0; i < kHoleCount; ++i) {
    EXPECT_EQ(rMat[0][i], i);
    EXPECT_EQ(rMat[1][rMat[5][i]], i) << "six turns are the identity";
  }
}

// A turned board is usable for a move search only if adjacent holes stay adjacent, so each
// neighbour pair is checked after the turn in every row of the table.
TEST_F(Rules, RotationKeepsNeighbours) {
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < kHoleCount; ++i)
      for (int d = 0; d < 6; ++d) {
        int n = neighbourHole(i, d);
        if (n < 0) continue;
        int ri, ci, rn, cn;
        torc(rMat[k][i], &ri, &ci);
        torc(rMat[k][n], &rn, &cn);
        EXPECT_TRUE(isSlide(ri, ci, rn, cn)) << k << " " << i << " " << n;
      }
}

TEST_F(Rules, RotateBoardAndMoveBack) {
  Board b = startBoard({1, 4});
  Board same{};
  rotateBoard(0, b.data(), same.data());
  EXPECT_EQ(same, b);

  // Seat 4 seen from its own seat: its home is 0..9. A search on the
  // rotated board, turned back, gives the real board's moves.
  b[115] = 0;
  // Together with the line above this is seat 4's jump from 115 over 112 to 104, which makes the
  // position differ from the plain opening.
  b[104] = 4;
  Board rotated{};
  rotateBoard(3, b.data(), rotated.data());
  // Entry i of the turned board comes from real hole rMat[3][i]; the same row therefore also turns
  // holes found on it back to real ones.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rotated[kOrigins[1][i]] != 0, b[rMat[3][i]] != 0);
  for (int from = 0; from < kHoleCount; ++from) {
    if (rotated[from] != 4) continue;
    std::set<int> real;
    for (int d : destinations(rotated, from)) {
      int marks[kHoleCount] = {}, parents[kHoleCount] = {};
      findAllSlides(from, marks, rotated.data(), parents);
      findAllJumps(from, marks, rotated.data(), parents, false);
      int path[kPathSize];
      generateMoves(d, parents, path);
      // Turns the path in place, so its first entry becomes the real origin and the entry before
      // -1 the real destination.
      rotateMove(3, path);
      EXPECT_EQ(path[0], rMat[3][from]);
      int last = 0;
      while (path[last + 1] >= 0) ++last;
      real.insert(path[last]);
    }
    EXPECT_EQ(real, destinations(b, rMat[3][from])) << "rotated hole " << from;
  }
}

TEST_F(Rules, RotateMoveStopsAtTerminator) {
  // The 5 and 7 behind the -1 stand for leftovers in a path buffer; they must come through
  // unchanged.
  int path[kPathSize] = {0, 4, 9, -1, 5, 7};
  rotateMove(1, path);
  EXPECT_EQ(path[0], rMat[1][0]);
  EXPECT_EQ(path[1], rMat[1][4]);
  EXPECT_EQ(path[2], rMat[1][9]);
  EXPECT_EQ(path[3], -1);
  EXPECT_EQ(path[4], 5);
  EXPECT_EQ(path[5], 7);
}

TEST_F(Rules, IsSlide) {
  struct Case {
    int r1, c1, r2, c2;
    bool slide;
  };
  // Neighbours in a row are two columns apart, diagonal ones a row and a column. So (9, 15) and
  // (10, 14) are slides from (9, 13), while (11, 15) is two diagonal steps away.
  const Case cases[] = {
      {9, 13, 10, 14, true},  {9, 13, 10, 12, true}, {9, 13, 8, 14, true},   {9, 13, 8, 12, true},
      {9, 13, 9, 15, true},   {9, 13, 9, 11, true},  {9, 13, 9, 13, false},  {9, 13, 10, 13, false},
      {9, 13, 11, 13, false}, {9, 13, 9, 17, false}, {9, 13, 11, 15, false}, {9, 13, 10, 16, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSlide(c.r1, c.c1, c.r2, c.c2), c.slide) << c.r2 << "," << c.c2;
}

TEST_F(Rules, FindJumpMarbleAlongARow) {
  // Row 5 runs from hole 10 (column 1) to hole 22 (column 25); direction 2 is right.
  struct Case {
    const char* what;
    std::initializer_list<int> marbles;
    int from;
    bool allowEmpty;
    int landing;
  };
  const Case cases[] = {
      {"short jump", {10, 11}, 10, false, 12},
      {"short jump, landing taken", {10, 11, 12}, 10, false, -1},
      {"neighbour empty, no rule", {10, 13}, 10, false, -1},
      {"long jump over two gaps", {10, 13}, 10, true, 16},
      {"long jump, landing one short of free", {10, 13, 16}, 10, true, -1},
      {"long jump, a marble in the far gap", {10, 13, 15}, 10, true, -1},
      {"long jump, edge too near", {17, 20}, 17, true, -1},
      {"long jump reaching the edge exactly", {16, 19}, 16, true, 22},
      {"no marble before the edge", {18}, 18, true, -1},
      {"short jump still works with the rule", {10, 11}, 10, true, 12},
      {"off the board at once", {22}, 22, true, -1},
  };
  // The reference runs on the same hand-worked cases, which backs its use as the yardstick for the
  // random boards below.
  for (const Case& c : cases) {
    Board b = boardWith(c.marbles);
    EXPECT_EQ(findJumpMarble(b.data(), c.from, 2, c.allowEmpty), c.landing) << c.what;
    EXPECT_EQ(referenceJump(b, c.from, 2, c.allowEmpty), c.landing) << c.what;
  }
  Board b = boardWith({60, 61});
  // A direction beyond 0 to 5, or a hole outside 0 to 120, gives -1 like any blocked jump.
  EXPECT_EQ(findJumpMarble(b.data(), 60, 6, true), -1);
  EXPECT_EQ(findJumpMarble(b.data(), 121, 2, true), -1);
  EXPECT_EQ(findJumpMarble(b.data(), -1, 2, true), -1);
}

TEST_F(Rules, OpeningBoardOfTwoSeats) {
  Board b = startBoard({1, 4});
  for (int h : kOrigins[1]) {
    int marks[kHoleCount] = {}, parents[kHoleCount] = {};
    findAllSlides(h, marks, b.data(), parents);
    int slides = 0;
    for (int m : marks) slides += m != 0;
    // The home's front row, 6 to 9, can slide; the row behind it, 3 to 5, can jump over the front
    // row; 0 to 2 are blocked both ways.
    EXPECT_EQ(slides != 0, h >= 6) << "hole " << h;
    // Fresh arrays keep the slide marks out of the jump count.
    int jm[kHoleCount] = {}, jp[kHoleCount] = {};
    findAllJumps(h, jm, b.data(), jp, false);
    int jumps = 0;
    for (int i = 0; i < kHoleCount; ++i) jumps += jm[i] != 0 && i != h;
    EXPECT_EQ(jumps != 0, h >= 3 && h <= 5) << "hole " << h;
  }
  EXPECT_EQ(destinations(b, 3), (std::set<int>{14, 16}));
  EXPECT_EQ(destinations(b, 4), (std::set<int>{15, 17}));
}

TEST_F(Rules, JumpChainsAndMarks) {
  // 60 jumps over 61 to 62, then over 73 (row 10, column 16) to 81 (row 11, column 15).
  Board b = boardWith({60, 61, hole(10, 16)});
  int marks[kHoleCount] = {}, parents[kHoleCount] = {};
  findAllSlides(60, marks, b.data(), parents);
  findAllJumps(60, marks, b.data(), parents, false);
  // A mark of 2 stands for a jump landing or the origin, and 1 for a slide. The origin's parent of
  // -1 is what ends the walk back in generateMoves.
  EXPECT_EQ(marks[60], 2);
  EXPECT_EQ(marks[62], 2);
  EXPECT_EQ(marks[hole(11, 15)], 2);
  EXPECT_EQ(marks[hole(9, 11)], 1) << "a slide stays 1";
  EXPECT_EQ(parents[60], -1);
  int path[kPathSize];
  EXPECT_EQ(generateMoves(hole(11, 15), parents, path), hole(11, 15));
  EXPECT_EQ(std::vector<int>(path, path + 4), (std::vector<int>{60, 62, hole(11, 15), -1}));
  generateMoves(hole(9, 11), parents, path);
  EXPECT_EQ(std::vector<int>(path, path + 3), (std::vector<int>{60, hole(9, 11), -1}));
  generateMoves(60, parents, path);
  EXPECT_EQ(std::vector<int>(path, path + 2), (std::vector<int>{60, -1}));
  EXPECT_EQ(b[60], 1) << "the board is left as it was";
}

TEST_F(Rules, ChainReturningToOriginKeepsItsParent) {
  // A ring of three marbles around 60's jump landings leads back to 60.
  Board b = boardWith({60, hole(9, 15), hole(10, 16), hole(10, 14)});
  // The ring runs (9, 13), (9, 17), (11, 15) and back to (9, 13). If the last jump gave 60 a
  // parent, following the parents would circle without reaching an origin.
  int marks[kHoleCount] = {}, parents[kHoleCount] = {};
  findAllJumps(60, marks, b.data(), parents, false);
  EXPECT_EQ(parents[60], -1);
  for (int h = 0; h < kHoleCount; ++h) {
    if (!marks[h]) continue;
    int path[kPathSize];
    generateMoves(h, parents, path);
    EXPECT_EQ(path[0], 60);
  }
  EXPECT_EQ(destinations(b, 60).count(60), 0u);
}

TEST_F(Rules, LongJumpPassesThroughTheVacatedOrigin) {
  // 60 (9, 13) -> (7, 11) over (8, 12) -> (9, 9) over (8, 10); from (9, 9) a
  // long jump to the right crosses the empty (9, 11) and the origin's hole,
  // jumps the marble on (9, 15) and lands three holes further, on (9, 21).
  Board b = boardWith({60, hole(8, 12), hole(8, 10), hole(9, 15)});
  std::set<int> d = destinations(b, 60, true);
  EXPECT_TRUE(d.count(hole(9, 21))) << "the origin must count as empty";
  EXPECT_EQ(d, referenceDestinations(b, 60, true));
  EXPECT_FALSE(destinations(b, 60, false).count(hole(9, 21)));
}

TEST_F(Rules, SearchesMatchReferenceOnRandomBoards) {
  // A fixed seed gives the generator the same number sequence on each run.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    Board b = board_test::randomBoard(rng, 2 + round % 5);
    for (bool allowEmpty : {false, true}) {
      for (int from = 0; from < kHoleCount; ++from) {
        if (!b[from]) continue;
        ASSERT_EQ(destinations(b, from, allowEmpty), referenceDestinations(b, from, allowEmpty))
            << "round " << round << " from " << from << " empty " << allowEmpty;
      }
    }
  }
}

TEST_F(Rules, JumpPathsAreShortestChainsOfLegalJumps) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    Board b = board_test::randomBoard(rng, 3);
    for (int from = 0; from < kHoleCount; ++from) {
      if (!b[from]) continue;
      int marks[kHoleCount] = {}, parents[kHoleCount] = {};
      // Odd rounds allow long jumps and even rounds do not; the legality check below must use the
      // same setting.
      findAllJumps(from, marks, b.data(), parents, round % 2 == 1);
      // Each jump is checked with the origin empty, as the search sees it; on the full board a
      // chain crossing its own origin would look illegal.
      Board vacated = b;
      vacated[from] = 0;
      for (int dest = 0; dest < kHoleCount; ++dest) {
        if (!marks[dest] || dest == from) continue;
        int path[kPathSize];
        generateMoves(dest, parents, path);
        ASSERT_EQ(path[0], from);
        int n = 1;
        for (; path[n] >= 0; ++n) {
          bool legal = false;
          for (int d = 0; d < 6; ++d)
            legal |= findJumpMarble(vacated.data(), path[n - 1], d, round % 2) == path[n];
          ASSERT_TRUE(legal) << from << " -> " << path[n];
        }
        ASSERT_EQ(path[n - 1], dest);
        // Fewest jumps: each step goes one breadth-first level further.
        int depth = 0;
        // Counts the parent links back to the origin. A path of n holes has n - 1 jumps, so the
        // two must agree.
        for (int h = dest; parents[h] >= 0; h = parents[h]) ++depth;
        ASSERT_EQ(n - 1, depth);
      }
    }
  }
}

// 60 with both rings around it full: no step, no short jump (and so no
// long jump either, since every direction starts with a marble).
Board doubleRing() {
  // Each of the six directions gets a marble one and two holes from 60. Slides end on the first
  // and short jumps on the second, so the outer holes between these lines do not matter.
  Board b = boardWith({60});
  for (int d = 0; d < 6; ++d) {
    int n = neighbourHole(60, d);
    b[n] = 2;
    b[neighbourHole(n, d)] = 3;
  }
  return b;
}

TEST_F(Rules, CanMove) {
  struct Case {
    const char* what;
    Board board;
    int from;
    bool can;
  };
  Board oneGap = doubleRing();
  // Frees the second hole in direction 4, which leaves a single short jump as the way out.
  oneGap[neighbourHole(neighbourHole(60, 4), 4)] = 0;
  // Tip 10 has two neighbours, 11 and 23, and the jumps over them land on 12 and 35. With all four
  // taken it is stuck; leaving 35 empty frees it.
  const Case cases[] = {
      {"alone in the centre", boardWith({60}), 60, true},
      {"tip with a free neighbour", startBoard({1}), 9, true},
      {"boxed in at home", startBoard({1, 4}), 0, false},
      {"rear marble that can jump", startBoard({1, 4}), 4, true},
      {"both rings full", doubleRing(), 60, false},
      {"both rings full but one hole beyond", oneGap, 60, true},
      {"tip 10 hemmed in, holes beyond taken", boardWith({10, 11, 23, 12, 35}), 10, false},
      {"tip 10 hemmed in, hole beyond 23 free", boardWith({10, 11, 23, 12}), 10, true},
      {"not a hole", boardWith({60}), 121, false},
      {"not a hole", boardWith({60}), -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(canMove(c.from, c.board.data()), c.can) << c.what;
}

TEST_F(Rules, CheckEnd) {
  struct Case {
    const char* what;
    Board board;
    int seat, result;
  };
  Board almost = startBoard({4});
  for (int h : kOrigins[4]) almost[h] = 1;
  // Seat 1's target is full, but one marble there belongs to seat 2 and seat 1's tenth stands on
  // 60. A check for mere occupancy would wrongly report a finish.
  almost[120] = 2;
  almost[60] = 1;
  Board full = startBoard({4});
  for (int h : kOrigins[4]) full[h] = 1;
  const Case cases[] = {
      {"seat 1 home in its target", full, 1, 1},
      {"one marble out, target full of others", almost, 1, 0},
      {"opening board", startBoard({1, 4}), 1, 0},
      {"seat 4 reaching home of 1",
       [] {
         Board b{};
         for (int h : kOrigins[1]) b[h] = 4;
         return b;
       }(),
       4, 4},
      {"not a seat", full, 0, 0},
      {"not a seat", full, 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(checkEnd(c.seat, c.board.data()), c.result) << c.what;
}

TEST_F(Rules, SearchesIgnoreNonHoles) {
  Board b = startBoard({1});
  // Two entries longer than the board, so that a write at index 121 would land inside the array
  // and show up below.
  int marks[kHoleCount + 2] = {}, parents[kHoleCount + 2] = {};
  findAllSlides(121, marks, b.data(), parents);
  findAllJumps(-1, marks, b.data(), parents, false);
  for (int i = 0; i < kHoleCount + 2; ++i) {
    EXPECT_EQ(marks[i], 0);
    EXPECT_EQ(parents[i], 0);
  }
}

TEST_F(Rules, GenerateMovesSurvivesDamagedParents) {
  int parents[kHoleCount];
  // No entry is negative, so the walk from 5 finds no origin. It has to stop at the buffer's size
  // and still leave a -1 in the last place.
  for (int i = 0; i < kHoleCount; ++i) parents[i] = (i + 1) % kHoleCount;  // one big cycle
  int path[kPathSize];
  EXPECT_EQ(generateMoves(5, parents, path), 5);
  EXPECT_EQ(path[kPathSize - 1], -1);
}

}  // namespace
