// Pictures of a table in play, fed by the scripted server with the recorded conversation the
// desktop program shows (four seats, one on auto-play, the user's turn), on a phone, a tall
// phone and a tablet, drawn by the SDL backend. Each picture is written beside the test binary
// and checked for what a player must see.
#include <cmath>

#include "board/geometry.h"
#include "boardview/board_layout.h"
#include "boardview/common_layer.h"
#include "boardview/picture.h"
#include "recorded_table.h"
#include "sternhalma/checkers_desktop.h"
#include "sternhalma/table_recording.h"
#include "table/canvas_timer.h"
#include "table/canvas_view.h"

namespace {

using namespace onlinetest;
using shot::Rgb;

class TableScreenshotTest : public RecordedTableShotTest {
 protected:
  TableScreenshotTest() : RecordedTableShotTest("table") {}
  // Bright pixels in a box of the board picture around a point.
  int whiteNear(eng::Node* board, eng::Point p, float w, float hgt) const {
    int white = 0;
    for (float y = p.y - hgt / 2; y < p.y + hgt / 2; y += 2)
      for (float x = p.x; x < p.x + w; x += 2)
        if (at(board->convertToWorldSpace(eng::Point(x, y))).brightness() > 700) ++white;
    return white;
  }
};

TEST_P(TableScreenshotTest, ATableInPlayOnTheUsersTurn) {
  CNCheckersDesktop* desktop = nullptr;
  ASSERT_NO_FATAL_FAILURE(joinRecordedTable(desktop));
  TQCell* cell = controller()->cell(table_recording::kTable);
  CommonLayer* board = desktop->getBoardLayer();
  h().step(2.0);
  shoot("turn");

  EXPECT_EQ(h().runningScene(), cell->getGamePanel());
  EXPECT_TRUE(board->canTouch) << "the user's turn";
  EXPECT_EQ(desktop->gameSeats(), (std::vector<int>{1, 2, 4, 5}));
  // Every marble of every seat in play is drawn in its hole, in its seat's colour family.
  int drawn = 0;
  for (int hole = 0; hole < kHoleCount; ++hole) {
    const int seat = board->board()[hole];
    if (seat == 0) continue;
    ASSERT_NE(board->marbleSprites[hole], nullptr) << hole;
    BoardPoint p;
    toPoint(hole, &p);
    EXPECT_EQ(board->marbleSprites[hole]->getPosition(), eng::Point(p.x, p.y)) << hole;
    if (seat == 1) {
      // Around the marble's white star: mostly red.
      const float r = 0.3f * board->marbleSprites[hole]->getContentSize().width;
      int red = 0;
      for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.785f;
        const Rgb c = at(board->boardPicture()->convertToWorldSpace(
            eng::Point(p.x + r * std::cos(a), p.y + r * std::sin(a))));
        if (c.r > c.g + 60 && c.r > c.b + 60) ++red;
      }
      EXPECT_GE(red, 5) << "a red marble of the user's seat at " << hole;
    }
    ++drawn;
  }
  EXPECT_EQ(drawn, 40);
  // The players' names are legible: white text beside each avatar of a seat in play.
  eng::Sprite* picture = board->boardPicture();
  for (int seat : {1, 2, 4, 5}) {
    eng::Label* name = board->nameLabel(seat);
    ASSERT_TRUE(name->isVisible()) << seat;
    EXPECT_GT(whiteNear(picture, name->getPosition(), 80, 30), 20) << "name of seat " << seat;
  }
  EXPECT_FALSE(board->nameLabel(3)->isVisible());
  // The me marker at the user's seat, the clock pointing at it, the trust toggle available.
  EXPECT_TRUE(desktop->getMeMarker()->isVisible());
  EXPECT_EQ(desktop->getMeMarker()->getPosition(), posName[0]);
  EXPECT_TRUE(desktop->getClock()->isVisible());
  EXPECT_TRUE(desktop->getClock()->direction(1)->isVisible());
  EXPECT_FALSE(desktop->getClock()->direction(5)->isVisible());
  EXPECT_EQ(desktop->getTrustToggle()->getSelectedIndex(), 0u);
  EXPECT_TRUE(desktop->getTrustToggle()->isEnabled());
  EXPECT_FALSE(desktop->getTrustBadge()->isVisible()) << "auto-play is another seat's";
  EXPECT_FALSE(desktop->getStartItem()->isVisible());
}

STERN_ON_EVERY_DEVICE(TableScreenshotTest);

}  // namespace
