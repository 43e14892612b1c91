// Holes on the board picture and back.
#include "boardview/picture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Picture, LatticeToPicture) {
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

TEST(Picture, ToPointFromPointRoundTrip) {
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

TEST(Picture, ToPointLeavesPointForNonHoles) {
  BoardPoint p{1.0f, 2.0f};
  EXPECT_EQ(toPoint(121, &p), -1);
  EXPECT_EQ(toPoint(-1, &p), -1);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
}

TEST(Picture, FromPointFarAndOdd) {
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

TEST(Picture, FromPointTieGoesToFirstInRowColumnOrder) {
  // Holes 60 (9, 13) and 61 (9, 15) are 40 apart on one row; the midpoint is
  // equally far from both, and 60 is met first.
  BoardPoint a, b;
  toPoint(60, &a);
  toPoint(61, &b);
  EXPECT_EQ(fromPoint({(a.x + b.x) / 2, a.y}), 60);
}

}  // namespace
