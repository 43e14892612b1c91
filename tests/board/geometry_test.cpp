#include "board/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "board/rules.h"

namespace {

TEST(Geometry, RowTableAndLookupAgree) {
  int hole = 0;
  for (int r = 1; r <= kRowCount; ++r) {
    EXPECT_EQ(kRowFirstHole[r - 1], hole) << "row " << r;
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
  const Case cases[] = {
      {1, 13, 0},  {5, 1, 10},  {9, 13, 60},  {17, 13, 120}, {5, 25, 22}, {13, 1, 98},
      {1, 12, -1}, {2, 13, -1}, {0, 13, -1},  {18, 13, -1},  {5, 0, -1},  {5, 27, -1},
      {5, 26, -1}, {4, 8, -1},  {-1, -1, -1}, {9, 3, -1},    {9, 23, -1}, {14, 18, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(fromrc(c.row, c.col), c.hole) << c.row << "," << c.col;
}

TEST(Geometry, TorcRejectsNonHoles) {
  for (int hole : {121, -1, -1000, 1 << 30}) {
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
  for (int h = 0; h < kHoleCount; ++h) free += owner[h] == 0;
  EXPECT_EQ(free, 61);
}

TEST(Geometry, CornersAreSidePointTips) {
  for (int tip : {10, 22, 98, 110}) EXPECT_TRUE(isCornerHole(tip));
  for (int c : arrCornors) {
    int row, col;
    torc(c, &row, &col);
    EXPECT_TRUE(row == 5 || row == 6 || row == 12 || row == 13) << c;
  }
  EXPECT_FALSE(isCornerHole(0));
  EXPECT_FALSE(isCornerHole(120));
  EXPECT_FALSE(isCornerHole(60));
}

TEST(Geometry, LatticeToPicture) {
  struct Case {
    int lattice, picture;
  };
  for (const Case& c : {Case{1, 153}, Case{13, 640}, Case{25, 1127}}) EXPECT_EQ(CtoX(c.lattice), c.picture);
  for (const Case& c : {Case{1, 78}, Case{9, 640}, Case{17, 1202}}) EXPECT_EQ(RtoY(c.lattice), c.picture);
  EXPECT_EQ(XtoC(640), 13);
  EXPECT_EQ(YtoR(640), 9);
  EXPECT_EQ(XtoC(93), 0);
  EXPECT_EQ(XtoC(50), -1) << "truncates toward zero";
}

TEST(Geometry, ToPointFromPointRoundTrip) {
  for (int h = 0; h < kHoleCount; ++h) {
    BoardPoint p;
    ASSERT_EQ(toPoint(h, &p), 0);
    EXPECT_EQ(fromPoint(p), h);
    EXPECT_EQ(fromPoint({p.x + 15.0f, p.y - 20.0f}), h) << "a touch beside the hole";
  }
  BoardPoint centre;
  toPoint(60, &centre);
  EXPECT_EQ(centre.x, 640.0f);
  EXPECT_EQ(centre.y, 640.0f);
}

TEST(Geometry, ToPointLeavesPointForNonHoles) {
  BoardPoint p{1.0f, 2.0f};
  EXPECT_EQ(toPoint(121, &p), -1);
  EXPECT_EQ(toPoint(-1, &p), -1);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
}

TEST(Geometry, FromPointFarAndOdd) {
  const float inf = INFINITY;
  const BoardPoint far[] = {{-1000, -1000}, {5000, 640}, {640, -300}, {0, 0},     {1280, 1280},
                            {1e30f, 1e30f}, {-1e30f, 5}, {inf, 640},  {NAN, 640}, {640, NAN}};
  for (BoardPoint p : far) EXPECT_EQ(fromPoint(p), -1) << p.x << "," << p.y;
  // Just inside the limit of 2.1 row spacings, straight left of the tip hole 10 at (153, 359).
  BoardPoint tip;
  toPoint(10, &tip);
  EXPECT_EQ(fromPoint({tip.x - 147.0f, tip.y}), 10);
  EXPECT_EQ(fromPoint({tip.x - 148.0f, tip.y}), -1);
}

TEST(Geometry, FromPointTieGoesToFirstInRowColumnOrder) {
  // Holes 60 (9, 13) and 61 (9, 15) are 40 apart on one row; the midpoint is
  // equally far from both, and 60 is met first.
  BoardPoint a, b;
  toPoint(60, &a);
  toPoint(61, &b);
  EXPECT_EQ(fromPoint({(a.x + b.x) / 2, a.y}), 60);
}

}  // namespace
