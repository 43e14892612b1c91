// "CCBoard.png" must put its holes exactly under the lattice the game maps touches to.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/tools/resource_files.h"

namespace {

using restest::Picture;

// The board's own integer mapping from lattice to picture (y up from the bottom edge).
int colToX(int col) { return int(std::trunc(std::trunc(float(col) * 40.58f) + 93.0f + 40.58f * 0.5f)); }
int rowToY(int row) { return int(std::trunc(std::trunc(float(row) * 70.25f) - 27.0f + 70.25f * 0.5f)); }

TEST(BoardPicture, IsSquareWithHole60AtItsCentre) {
  Picture board(restest::resourceDir() / "all" / "CCBoard.png");
  ASSERT_TRUE(board.ok());
  EXPECT_EQ(board.width(), 1280);
  EXPECT_EQ(board.height(), 1280);
  EXPECT_EQ(colToX(13), 640);
  EXPECT_EQ(rowToY(9), 640);
}

TEST(BoardPicture, HolesAreDarkAndCentredOnTheirLatticePoints) {
  Picture board(restest::resourceDir() / "all" / "CCBoard.png");
  ASSERT_TRUE(board.ok());
  struct Hole {
    int number, row, col;
  };
  // Centre, the six star tips, and a few between.
  const Hole holes[] = {{60, 9, 13},   {0, 1, 13},    {10, 5, 1}, {22, 5, 25}, {98, 13, 1},
                        {110, 13, 25}, {120, 17, 13}, {56, 9, 5}, {64, 9, 21}, {35, 7, 3}};
  for (const Hole& h : holes) {
    SCOPED_TRACE(h.number);
    const int x = colToX(h.col), y = board.height() - rowToY(h.row);
    const double centre = board.luminance(x, y);
    EXPECT_LT(centre, 80) << "hole centre should be dark";
    // Symmetric: the hole is as dark a little way out on all four sides ...
    for (auto [dx, dy] : {std::pair{12, 0}, {-12, 0}, {0, 12}, {0, -12}}) {
      EXPECT_LT(board.luminance(x + dx, y + dy), 95) << dx << "," << dy;
    }
    // ... and the wood round it, between neighbouring holes, is clearly lighter.
    for (auto [dx, dy] : {std::pair{30, 0}, {-30, 0}, {0, 30}, {0, -30}}) {
      EXPECT_GT(board.luminance(x + dx, y + dy), centre + 40) << dx << "," << dy;
    }
  }
}

TEST(BoardPicture, OutsideTheBoardIsTransparent) {
  Picture board(restest::resourceDir() / "all" / "CCBoard.png");
  ASSERT_TRUE(board.ok());
  int r, g, b, a;
  board.rgba(2, 2, &r, &g, &b, &a);
  EXPECT_EQ(a, 0);
  board.rgba(board.width() - 3, board.height() - 3, &r, &g, &b, &a);
  EXPECT_EQ(a, 0);
}

// The avatars and the name labels sit between the star's points, the labels behind the
// board picture: the picture must be clear there or it hides the players' names.
TEST(BoardPicture, ClearWhereThePlayersNamesSit) {
  Picture board(restest::resourceDir() / "all" / "CCBoard.png");
  ASSERT_TRUE(board.ok());
  struct Seat {
    int seat, x, y;  // the avatar's place, board space (y up)
  };
  const Seat seats[] = {{1, 770, 55},   {2, 900, 240},  {3, 900, 1030},
                        {4, 770, 1215}, {5, 150, 1030}, {6, 150, 240}};
  for (const Seat& s : seats) {
    SCOPED_TRACE(s.seat);
    // The label starts half an avatar to the right and runs on for a name's length.
    for (int dx : {55, 120, 200, 260}) {
      for (int dy : {-18, 0, 18}) {
        int r, g, b, a;
        board.rgba(s.x + dx, board.height() - (s.y + dy), &r, &g, &b, &a);
        EXPECT_EQ(a, 0) << "at +" << dx << "," << dy;
      }
    }
  }
}

}  // namespace
