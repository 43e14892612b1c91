// The framework's table desktop and clock on a panel of its own: seats and places around the
// table, the start button by wait, and the clock counting whole seconds.
#include <vector>

#include "engine/label.h"
#include "table/game_room.h"
#include "table/canvas_timer.h"
#include "table/game_desktop.h"
#include "table/game_panel.h"
#include "table_fixture.h"

namespace {

// A game's desktop as the framework expects one: it makes the start item and the clock.
class ClockDesktop : public TQGameDesktop {
 public:
  // The clock and the start item are added only after init has succeeded, because the item goes
  // into the menu that getMenu returns.
  static ClockDesktop* create(TQGamePanel* panel) {
    auto* d = new ClockDesktop();
    bool ok = d->init(panel, 0, 0);
    if (ok) {
      d->clock_ = TQCanvasTimer::create();
      d->addChild(d->clock_);
      d->startItem_ = eng::MenuItem::create();
      // Hidden and disabled from the start, so a test that later finds the item shown knows a wait
      // did it.
      d->startItem_->setVisible(false);
      d->startItem_->setEnabled(false);
      d->getMenu()->addChild(d->startItem_);
    }
    return eng::autoreleasedIf(d, ok);
  }
};

class GameDesktopTest : public ScreenTest {
 protected:
  // A room of `seats` seats; ids[0] is the user's own id.
  ClockDesktop* open(uint8_t seats, const std::vector<uint32_t>& ids, uint8_t selfSeat, uint8_t flags = 0) {
    proto::NormalRoomDes des;
    des.roomId = 1;
    des.tableCount = 10;
    des.seatCount = seats;
    des.roomFlags = flags;
    // ids has one entry more than the room has seats: ids[n] is the player on seat n, and 0 marks
    // an empty seat. With ids {5, 6, 5, 7} and selfSeat 2, user 5 sits on seat 2 between players 6
    // and 7.
    panel = TQGamePanel::create(nullptr, TQGameRoom::create(des), ids, 4, selfSeat);
    desktop = ClockDesktop::create(panel);
    panel->setGameDesktop(desktop);
    panel->addChild(desktop);
    h().stepFrames(1);
    return desktop;
  }
  std::vector<bool> pointersShown() const {
    std::vector<bool> shown;
    // Directions are numbered from 1, so shown[0] belongs to direction 1 and shown[2] to direction
    // 3.
    for (int i = 1; i <= 4; ++i) shown.push_back(desktop->getClock()->direction(i)->isVisible());
    return shown;
  }
  std::string digits() const { return desktop->getClock()->digits()->getString(); }

  TQGamePanel* panel = nullptr;
  ClockDesktop* desktop = nullptr;
};

// Bit n of the mask stands for seat n + 1: 0x0009 has bits 0 and 3 set and gives seats 1 and 4.
// The mask is not cut to the room's size, so 0xFFFF gives sixteen seats in a room of six.
TEST_F(GameDesktopTest, MaskToSeats) {
  open(6, {7, 7, 0, 0, 0, 0, 0}, 1);
  EXPECT_TRUE(desktop->mask2Seat(0).empty());
  EXPECT_EQ(desktop->mask2Seat(0x0009), (std::vector<int>{1, 4}));
  std::vector<int> all;
  for (int s = 1; s <= 16; ++s) all.push_back(s);
  EXPECT_EQ(desktop->mask2Seat(0xFFFF), all);
}

TEST_F(GameDesktopTest, PlacesAroundTheTableCountFromTheUsersOwn) {
  struct Case {
    const char* name;
    uint8_t seats, flags;
    std::vector<uint32_t> ids;
    uint8_t self;
    // View 1 is the user's own place and 3 the one opposite; 0 means the seat has no place. With
    // flags 0x80 empty seats are passed over: from seat 3 the next player, on seat 5, gets view 2,
    // and seat 1 gets view 4.
    std::vector<int> views;  // of seats 1..seats
  };
  const std::vector<Case> cases = {
      {"two: the opponent opposite", 2, 0, {5, 5, 6}, 1, {1, 3}},
      {"three in seat order from the user", 3, 0, {5, 6, 5, 7}, 2, {4, 1, 2}},
      {"four", 4, 0, {5, 6, 7, 5, 8}, 3, {3, 4, 1, 2}},
      {"more than four players", 6, 0, {5, 5, 6, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
      {"looking on", 2, 0, {9, 5, 6, 9}, 0, {0, 0}},
      {"seats follow the players", 6, 0x80, {5, 6, 0, 5, 0, 7, 0}, 3, {4, 0, 1, 0, 2, 0}},
  };
  // Each case opens a new room, which replaces the panel and desktop of the case before.
  for (const Case& c : cases) {
    open(c.seats, c.ids, c.self, c.flags);
    std::vector<int> views;
    for (int s = 1; s <= c.seats; ++s) views.push_back(desktop->MapSeat2View(s));
    EXPECT_EQ(views, c.views) << c.name;
    EXPECT_EQ(desktop->MapSeat2View(0), 0) << c.name;
    for (int s = 1; s <= c.seats; ++s) {
      const int view = c.views[s - 1];
      // Several seats can share view 0, so only a real place can be mapped back to its seat.
      if (view != 0) {
        EXPECT_EQ(desktop->MapView2Seat(view), s) << c.name;
      }
    }
  }
}

// True walks up the seat numbers and false walks down, both skipping empty seats. Down from seat 1
// the walk wraps to 6, passes the empty 6 and 5 and stops at 4.
TEST_F(GameDesktopTest, NextAndPreviousOccupiedSeatsWrap) {
  open(6, {5, 5, 0, 6, 7, 0, 0}, 1);
  EXPECT_EQ(desktop->nextSeatId(1, true), 3);
  EXPECT_EQ(desktop->nextSeatId(4, true), 1);
  EXPECT_EQ(desktop->nextSeatId(1, false), 4);
  // The previous seat is the next one with the direction turned round, so true walks down here.
  EXPECT_EQ(desktop->prevSeatId(3, true), 1);
  EXPECT_EQ(desktop->prevSeatId(3, false), 4);
  // The walk may also start from an empty seat, here 6.
  EXPECT_EQ(desktop->nextSeatId(6, true), 1);
}

TEST_F(GameDesktopTest, ClockCountsWholeSecondsWithThePointersOfTheMask) {
  open(2, {5, 5, 6}, 1);
  // Mask 0x0003 names seats 1 and 2, which lie at views 1 and 3 of a two-player table, so those
  // two pointers show.
  desktop->gameWait(0x0003, 1, 3);
  EXPECT_TRUE(desktop->getClock()->isVisible());
  EXPECT_EQ(pointersShown(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(digits(), "00") << "the digits wait for the next tick";
  h().step(1.0);
  EXPECT_EQ(digits(), "02");
  h().step(2.0);
  EXPECT_EQ(digits(), "00");
  h().step(3.0);
  EXPECT_EQ(digits(), "00") << "the count stops at 0";
  // A second wait replaces both the pointers and the count, even after the clock has run out.
  desktop->gameWait(0x0002, 4, 30);
  EXPECT_EQ(pointersShown(), (std::vector<bool>{false, false, true, false}));
  h().step(1.0);
  EXPECT_EQ(digits(), "29");
  // Pointers past the clock's directions are skipped.
  desktop->getClock()->setTimeout(5, {-1, 0, 9});
  EXPECT_EQ(pointersShown(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(GameDesktopTest, StartButtonAndLeavingFollowTheWait) {
  open(2, {5, 5, 6}, 1);
  eng::MenuItem* start = desktop->getStartItem();
  EXPECT_FALSE(desktop->isCloseable()) << "before any wait";
  desktop->gameWait(0x0001, 1, 20);
  EXPECT_TRUE(start->isVisible());
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(desktop->isCloseable());
  // The waits build on each other: the button is still visible from the first one, while leaving
  // depends on whether this mask names the user's seat.
  desktop->gameWait(0x0002, 1, 20);
  EXPECT_TRUE(start->isVisible()) << "a start wait for others leaves the button";
  EXPECT_FALSE(desktop->isCloseable());
  desktop->gameWait(0x0001, 4, 20);
  EXPECT_FALSE(start->isVisible());
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(desktop->isCloseable()) << "during a game";
  EXPECT_EQ(desktop->GetTableStatus(), 4);
  EXPECT_EQ(desktop->getWaitTimeout(), 20);

  // A looker's start button is never shown by a wait.
  open(2, {9, 5, 6, 9}, 0);
  // Even a full mask does not wait for a looker, whose own seat is 0 and so has no bit in it.
  desktop->gameWait(0xFFFF, 1, 20);
  EXPECT_FALSE(desktop->getStartItem()->isVisible());
  EXPECT_FALSE(desktop->isWaittingForMe());
}

}  // namespace
