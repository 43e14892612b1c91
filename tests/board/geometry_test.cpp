/*
 * Checks the board's numbering against its own tables: 121 holes counted row by row through 17
 * rows, with columns two apart within a row. The first tests compare the row table, the lookup and
 * the conversions both ways; the later ones use these to check neighbours, homes and corner holes.
 * The tests share no changing state and can run in any order.
 */
#include "board/geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/rules.h"

namespace {

TEST(Geometry, RowTableAndLookupAgree) {
  int hole = 0;
  for (int r = 1; r <= kRowCount; ++r) {
    EXPECT_EQ(kRowFirstHole[r - 1], hole) << "row " << r;
    // hole runs on from row to row, so a wrong row length makes the next row's first hole
    // disagree.
    for (int c = kRowFirstCol[r - 1]; c <= kRowLastCol[r - 1]; c += 2, ++hole) {
      EXPECT_EQ(g_lookup[hole][0], r);
      EXPECT_EQ(g_lookup[hole][1], c);
      EXPECT_EQ(fromrc(r, c), hole);
    }
  }
  EXPECT_EQ(hole, kHoleCount);
}

TEST(Geometry, FromrcCases) {
  struct Case {
    int row, col, hole;
  };
  // Row 5 has columns 1, 3 and so on to 25 for holes 10 to 22, so columns 0, 26 and 27 give -1.
  const Case cases[] = {
      {1, 13, 0},  {5, 1, 10},  {9, 13, 60},  {17, 13, 120}, {5, 25, 22}, {13, 1, 98},
      {1, 12, -1}, {2, 13, -1}, {0, 13, -1},  {18, 13, -1},  {5, 0, -1},  {5, 27, -1},
      {5, 26, -1}, {4, 8, -1},  {-1, -1, -1}, {9, 3, -1},    {9, 23, -1}, {14, 18, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(fromrc(c.row, c.col), c.hole) << c.row << "," << c.col;
}

TEST(Geometry, TorcRejectsNonHoles) {
  for (int hole : {121, -1, -1000, 1 << 30}) {
    // Start values other than 0 show that torc itself clears both when it refuses a hole.
    int row = 7, col = 7;
    EXPECT_EQ(torc(hole, &row, &col), -1) << hole;
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
  }
  int row = 0, col = 0;
  EXPECT_EQ(torc(60, &row, &col), 0);
  EXPECT_EQ(row, 9);
  EXPECT_EQ(col, 13);
}

TEST(Geometry, NeighboursFollowDirections) {
  for (int h = 0; h < kHoleCount; ++h) {
    for (int d = 0; d < 6; ++d) {
      int n = fromrc(g_lookup[h][0] + hexaOffSet[d][0], g_lookup[h][1] + hexaOffSet[d][1]);
      EXPECT_EQ(neighbourHole(h, d), n);
      if (n >= 0) {
        EXPECT_EQ(neighbourHole(n, (d + 3) % 6), h) << "directions d and d+3 are opposite";
      }
    }
  }
  EXPECT_EQ(neighbourHole(121, 0), -1);
  EXPECT_EQ(neighbourHole(60, 6), -1);
}

TEST(Geometry, SeatsHomesAndTargets) {
  EXPECT_FALSE(isValidSeat(0));
  EXPECT_FALSE(isValidSeat(7));
  EXPECT_TRUE(isValidSeat(1));
  EXPECT_TRUE(isValidSeat(6));
  const int opposite[7] = {0, 4, 5, 6, 1, 2, 3};
  int owner[kHoleCount] = {};
  for (int s = 1; s <= 6; ++s) {
    EXPECT_EQ(targetSeat(s), opposite[s]);
    for (int i = 0; i < 10; ++i) {
      int h = kOrigins[s][i];
      EXPECT_EQ(owner[h], 0) << "hole " << h << " in two homes";
      owner[h] = s;
      if (i) {
        EXPECT_LT(kOrigins[s][i - 1], h);
      }
    }
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kOrigins[0][i], 0);
  // The six homes leave exactly the 61 holes of the inner hexagon.
  int free = 0;
  // 121 - 6 * 10 = 61, which holds only if no two homes overlap.
  for (int h = 0; h < kHoleCount; ++h) free += owner[h] == 0;
  EXPECT_EQ(free, 61);
}

TEST(Geometry, CornersAreSidePointTips) {
  for (int tip : {10, 22, 98, 110}) EXPECT_TRUE(isCornerHole(tip));
  for (int c : arrCornors) {
    int row, col;
    torc(c, &row, &col);
    // Corner holes lie in the row of a side tip, 5 or 13, or in the row next to it towards the
    // centre.
    EXPECT_TRUE(row == 5 || row == 6 || row == 12 || row == 13) << c;
  }
  EXPECT_FALSE(isCornerHole(0));
  EXPECT_FALSE(isCornerHole(120));
  EXPECT_FALSE(isCornerHole(60));
}

}  // namespace
