// The table view of a room through the real room scene and module, fed by the scripted server.
#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "lobby/room_scene.h"
#include "online_fixture.h"
#include "shell/layout.h"
#include "table/canvas_view.h"

namespace onlinetest {
namespace {

Bytes request(uint8_t subtype, const Bytes& payload) { return MakeGameData(kGame, 0, subtype, payload); }
Bytes sitDown(uint8_t table, uint8_t seat) { return request(kSubSitDown, {table, seat}); }

bool contains(const std::vector<Bytes>& frames, const Bytes& frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The sit-down requests among frames.
std::vector<Bytes> sitDowns(const std::vector<Bytes>& frames) {
  std::vector<Bytes> out;
  for (const Bytes& f : frames)
    if (f.size() > 6 && f[1] == kFrameGameData && f[2] == kSubSitDown) out.push_back(f);
  return out;
}

int framesOf(double seconds) { return int(seconds / eng::testing::Harness::kFrame + 0.5); }

class CanvasTest : public OnlineTest {
 protected:
  TQCanvasView* view() { return controller()->getUserCanvasView(); }
  TQCell* cell(uint8_t table) { return controller()->cell(table); }
  RoomScene* roomScene() { return dynamic_cast<RoomScene*>(controller()->getRoomScene()); }
  TQPlayer* player(uint32_t id) { return view()->getPlayers().get(id); }
  eng::MenuItem* seatItem(uint8_t table, uint8_t seat) {
    return cell(table)->getSeatItems()->at<eng::MenuItem>(seat - 1u);
  }
  // The page layer a table's cell lies in.
  int pageOf(uint8_t table) {
    const auto& pages = view()->getScrollLayers()->getPages();
    auto it = std::find(pages.begin(), pages.end(), cell(table)->getParent());
    return it == pages.end() ? -1 : int(it - pages.begin());
  }
  // Shows page `page` at once and taps the seat item.
  void tapSeat(uint8_t table, uint8_t seat) {
    view()->getScrollLayers()->moveToPage(pageOf(table));
    h().step(1);
    h().tapNode(seatItem(table, seat));
  }
};

struct LayoutCase {
  OnlineTest::Device device;
  const char* name;
  int perPage, perColumn;
};

class CanvasLayoutTest : public CanvasTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  Device device() const override { return GetParam().device; }
};

// Tables fill a page top to bottom in columns, columns left to right; the page after the last
// table of a page starts a new one.
TEST_P(CanvasLayoutTest, TablesFillColumnsAndPagesByDeviceKind) {
  const LayoutCase& c = GetParam();
  enterRoom();
  ASSERT_EQ(view()->getCells()->count(), 20u);
  const eng::Point top(
      layout().canvasTableOffset.x,
      float(c.perColumn - 1) * layout().canvasTableDiffSize.height + layout().canvasTableOffset.y);
  EXPECT_EQ(cell(1)->getPosition(), top);
  EXPECT_EQ(cell(2)->getPosition(), eng::Point(top.x, top.y - layout().canvasTableDiffSize.height));
  EXPECT_EQ(cell(uint8_t(c.perColumn + 1))->getPosition(),
            eng::Point(top.x + layout().canvasTableDiffSize.width, top.y));
  EXPECT_EQ(pageOf(uint8_t(c.perPage)), 0);
  EXPECT_EQ(pageOf(uint8_t(c.perPage + 1)), 1);
  EXPECT_EQ(cell(uint8_t(c.perPage + 1))->getPosition(), top);
  EXPECT_EQ(view()->pageCount(), (20 + c.perPage - 1) / c.perPage);

  // Seat items live in their page's menu, at the table plus the seat's offset.
  eng::MenuItem* seat = seatItem(12, 3);
  EXPECT_EQ(seat->getTag(), 3075);
  const eng::Point offset = view()->getSeatOffsets()[2];
  EXPECT_EQ(seat->getPosition(), cell(12)->getPosition() + offset);
  eng::Layer* page = view()->getScrollLayers()->getPages()[size_t(pageOf(12))];
  EXPECT_EQ(seat->getParent(), page->getChildByTag(kCanvasPageMenuTag));

  // A seated user's avatar goes to its table's page, at its seat.
  serve(userMessage(kSelf + 1, "Ann", 1, uint8_t(c.perPage + 1), 4, 1));
  h().stepFrames(2);
  TQPlayer* ann = player(kSelf + 1);
  ASSERT_NE(ann, nullptr);
  EXPECT_TRUE(ann->isVisible());
  EXPECT_EQ(ann->getParent(), view()->getScrollLayers()->getPages()[1]);
  EXPECT_EQ(ann->getPosition(), cell(uint8_t(c.perPage + 1))->getPosition() + view()->getSeatOffsets()[3]);
  EXPECT_EQ(ann->getNameLabel()->getString(), "Ann");

  // Long names at the two nearest seats of neighbouring tables are cut short with "..." and
  // stay clear of each other.
  const TQCanvasView::Points& seats = view()->getSeatOffsets();
  size_t right = 0, left = 0;
  for (size_t i = 0; i < seats.size(); ++i)
    for (size_t j = 0; j < seats.size(); ++j)
      if (std::abs(seats[i].y - seats[j].y) < 1 && seats[i].x - seats[j].x > seats[right].x - seats[left].x) {
        right = i;
        left = j;
      }
  ASSERT_NE(right, left);
  const std::string longName = "Bartholomew Featherstonehaugh";
  serve(userMessage(kSelf + 2, longName, 1, 1, uint8_t(right + 1), 1));
  serve(userMessage(kSelf + 3, longName, 1, uint8_t(c.perColumn + 1), uint8_t(left + 1), 1));
  h().stepFrames(2);
  eng::Rect boxes[2];
  int k = 0;
  for (uint32_t id : {kSelf + 2, kSelf + 3}) {
    eng::Label* name = player(id)->getNameLabel();
    const std::string shown = name->getString();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(longName.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    const eng::Point low = name->convertToWorldSpace(eng::Point(0, 0));
    const eng::Point high =
        name->convertToWorldSpace(eng::Point(name->getContentSize().width, name->getContentSize().height));
    boxes[k++] = eng::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
  }
  EXPECT_LE(boxes[0].getMaxX(), boxes[1].getMinX()) << "the names of neighbouring seats overlap";

  // Nor does the ready mark of a seat cover the name of the seat below it.
  size_t upper = 0, lower = 0;
  for (size_t i = 0; i < seats.size(); ++i)
    for (size_t j = 0; j < seats.size(); ++j)
      if (std::abs(seats[i].x - seats[j].x) < 1 && seats[i].y > seats[j].y &&
          (upper == lower || seats[i].y - seats[j].y < seats[upper].y - seats[lower].y)) {
        upper = i;
        lower = j;
      }
  ASSERT_NE(upper, lower);
  serve(userMessage(kSelf + 4, "Emil", 1, 2, uint8_t(upper + 1), 4));
  serve(userMessage(kSelf + 5, longName, 1, 2, uint8_t(lower + 1), 4));
  h().stepFrames(2);
  eng::Sprite* mark = player(kSelf + 4)->getAvatar()->getReady();
  ASSERT_TRUE(mark->isVisible());
  auto worldBox = [](eng::Node* n) {
    const eng::Point a = n->convertToWorldSpace(eng::Point(0, 0));
    const eng::Point b =
        n->convertToWorldSpace(eng::Point(n->getContentSize().width, n->getContentSize().height));
    return eng::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
  };
  EXPECT_GE(worldBox(mark).getMinY(), worldBox(player(kSelf + 5)->getNameLabel()).getMaxY())
      << "the ready mark covers the name below";
}

INSTANTIATE_TEST_SUITE_P(Devices, CanvasLayoutTest,
                         ::testing::Values(LayoutCase{OnlineTest::Device::kPhone, "Phone", 9, 3},
                                           LayoutCase{OnlineTest::Device::kTall, "TallPhone", 12, 4},
                                           LayoutCase{OnlineTest::Device::kTablet, "Tablet", 9, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CanvasTest, SeatPicturesNameTheirHoverFaces) {
  enterRoom();
  struct Case {
    std::vector<std::string> pictures;
    std::string normal, hover;
  } cases[] = {{{"seat01.png"}, "seat01.png", "seat01_hover.png"},
               {{"seat01"}, "seat.png", "seat_hover.png"}};
  for (const Case& c : cases) {
    TQCell* made = TQCell::create(view(), 5, "table.png", c.pictures, "playing.png");
    auto* item = made->getSeatItems()->at<eng::MenuItemSprite>(0);
    auto* normal = dynamic_cast<eng::Sprite*>(item->getNormalImage());
    auto* hover = dynamic_cast<eng::Sprite*>(item->getSelectedImage());
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(normal->displayFrame(), eng::SpriteFrameCache::getInstance()->spriteFrameByName(c.normal));
    EXPECT_EQ(hover->displayFrame(), eng::SpriteFrameCache::getInstance()->spriteFrameByName(c.hover));
    EXPECT_EQ(item->getTag(), 1 + 256 * 5);
  }
}

// A tap on a free seat asks for it; once the server seats the user the hand and the bouncing
// indicator show at that table, and a second later the client says it is ready by itself.
TEST_F(CanvasTest, TappingAFreeSeatSitsDownAndDeclaresReadyASecondLater) {
  enterRoom();
  serve(userMessage(kSelf + 1, "Ann", 1, 11, 1, 1));
  h().stepFrames(2);
  takeSent();
  // A taken seat selects its user instead of asking for it.
  tapSeat(11, 1);
  pumpFrames(3);
  EXPECT_TRUE(takeSent().empty());
  tapSeat(11, 3);
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{sitDown(11, 3)}));
  EXPECT_EQ(h().effectsPlayed().back(), "click.m4a");

  serve(userMessage(kSelf, "Me", 1, 11, 3, 1));
  eng::MenuItem* hand = view()->getSelfReadyItem();
  eng::Sprite* indicator = view()->getIndicator();
  eng::Layer* page = view()->getScrollLayers()->getPages()[1];
  EXPECT_TRUE(hand->isVisible());
  EXPECT_TRUE(hand->isEnabled());
  EXPECT_EQ(hand->getPosition(), cell(11)->getPosition());
  EXPECT_EQ(hand->getParent(), page->getChildByTag(kCanvasPageMenuTag));
  EXPECT_TRUE(indicator->isVisible());
  EXPECT_EQ(indicator->getParent(), page);
  EXPECT_GT(indicator->getPositionY(), cell(11)->getPositionY());
  EXPECT_FALSE(player(kSelf)->getAvatar()->getReady()->isVisible());
  pumpFrames(framesOf(0.75));
  EXPECT_FALSE(contains(takeSent(), request(kSubReady, {})));
  pumpFrames(framesOf(0.5));
  EXPECT_TRUE(contains(takeSent(), request(kSubReady, {})));

  // Ready: the hand and the indicator go, the avatar shows its ready mark.
  serve(gameData(kSubReady, {11, 3}));
  EXPECT_EQ(controller()->getSelfUser()->status, TQUserStatusReady);
  EXPECT_FALSE(hand->isVisible());
  EXPECT_FALSE(indicator->isVisible());
  EXPECT_TRUE(player(kSelf)->getAvatar()->getReady()->isVisible());
  // Tapping the own seat stands up.
  tapSeat(11, 3);
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{request(kSubStandUp, {})}));
}

TEST_F(CanvasTest, AutoSeatSkipsPlayingAndFullTablesAndWaitsWhileTheUserPlays) {
  enterRoom();
  // Table 1 plays, table 2 is full, table 3 has seat 1 taken.
  serve(tableMap(1, 6,
                 {{1, true, {kSelf + 1, kSelf + 2, 0, 0, 0, 0}},
                  {2, false, {kSelf + 3, kSelf + 4, kSelf + 5, kSelf + 6, kSelf + 7, kSelf + 8}},
                  {3, false, {kSelf + 9, 0, 0, 0, 0, 0}}}));
  pumpFrames(framesOf(2));  // the unknown users are asked for
  takeSent();
  ASSERT_TRUE(cell(1)->isPlaying());
  RoomScene* scene = roomScene();
  eng::Node* autoSeat = nullptr;
  for (eng::Node* n : h().runningScene()->getChildByTag(TQRoomView::kRoomLayerTag)->getChildren())
    if (auto* menu = dynamic_cast<eng::Menu*>(n)) autoSeat = menu->getChildren()[2];
  ASSERT_NE(autoSeat, nullptr);
  EXPECT_EQ(autoSeat->getPosition().x, 0.92f * h().winSize().width);
  scene->buttonAutoSeat(autoSeat);
  pumpFrames(3);
  EXPECT_EQ(sitDowns(takeSent()), (std::vector<Bytes>{sitDown(3, 2)}));

  // Tables on a later page are found too: the view turns to that page.
  for (uint8_t first = 1; first <= 12; first += 4) {  // a frame holds a few tables
    std::vector<proto::TableMap::Table> full;
    for (uint8_t t = first; t < first + 4; ++t) {
      proto::TableMap::Table table{t, false, {}};
      for (uint32_t s = 0; s < 6; ++s) table.userIds.push_back(kSelf + 100 + 6u * t + s);
      full.push_back(table);
    }
    serve(tableMap(1, 6, full));
  }
  pumpFrames(framesOf(5));
  takeSent();
  scene->buttonAutoSeat(autoSeat);
  pumpFrames(3);
  EXPECT_EQ(sitDowns(takeSent()), (std::vector<Bytes>{sitDown(13, 1)}));
  h().step(1);
  EXPECT_EQ(view()->getScrollLayers()->getCurrentScreen(), 1);

  // Nothing while the user plays.
  serve(tableMap(1, 6, {{14, true, {kSelf, 0, 0, 0, 0, 0}}}));
  takeSent();
  ASSERT_EQ(controller()->getSelfUser()->status, TQUserStatusPlaying);
  scene->buttonAutoSeat(autoSeat);
  pumpFrames(3);
  EXPECT_TRUE(sitDowns(takeSent()).empty());
}

TEST_F(CanvasTest, SynchronizePlayingMarksTheTableAndItsUsersPlaying) {
  enterRoom();
  serve(join({userMessage(kSelf + 1, "Ann", 1, 4, 1, 1), userMessage(kSelf + 2, "Bob", 1, 4, 2, 2)}));
  TQGameUser* ann = controller()->gameUser(kSelf + 1);
  TQGameUser* bob = controller()->gameUser(kSelf + 2);
  cell(4)->synchronize(true, {ann, bob});
  EXPECT_TRUE(cell(4)->getPlayingMark()->isVisible());
  EXPECT_EQ(ann->status, TQUserStatusPlaying);
  EXPECT_EQ(bob->status, TQUserStatusPlaying);
  EXPECT_EQ(cell(4)->panelUserIds(), (std::vector<uint32_t>{kSelf, kSelf + 1, kSelf + 2, 0, 0, 0, 0}));
  // Emptied: everybody stands up and leaves the table.
  cell(4)->synchronize(false);
  EXPECT_FALSE(cell(4)->getPlayingMark()->isVisible());
  EXPECT_EQ(ann->tableId, 0);
  EXPECT_EQ(bob->seatId, 0);
  EXPECT_EQ(cell(4)->getOrderedUsers()->count(), 0u);
  EXPECT_FALSE(player(kSelf + 1)->isVisible());
}

// Seats and tables the room does not have read as empty: nobody is drawn there, no seat list
// gets an entry for them, and a tap on the table's real seats still asks to sit down.
TEST_F(CanvasTest, SeatsAndTablesOutsideTheRoomReadAsEmpty) {
  enterRoom();
  serve(join({userMessage(kSelf + 1, "Far", 1, 5, 7, 1), userMessage(kSelf + 2, "Big", 1, 5, 255, 1),
              userMessage(kSelf + 3, "Out", 1, 21, 1, 1), userMessage(kSelf + 4, "Way", 1, 255, 6, 1)}));
  h().stepFrames(2);
  for (uint32_t id : {kSelf + 1, kSelf + 2, kSelf + 3, kSelf + 4}) {
    ASSERT_NE(player(id), nullptr) << id;
    EXPECT_FALSE(player(id)->isVisible()) << id;
  }
  EXPECT_EQ(cell(5)->panelUserIds(), (std::vector<uint32_t>{kSelf, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cell(5)->findOneEmptySeat(), seatItem(5, 1));
  EXPECT_EQ(controller()->cell(21), nullptr);
  EXPECT_EQ(controller()->cell(255), nullptr);
  takeSent();
  tapSeat(5, 6);
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{sitDown(5, 6)}));
  // The own user on such a seat shows neither hand nor indicator.
  serve(userMessage(kSelf, "Me", 1, 5, 9, 1));
  EXPECT_FALSE(view()->getSelfReadyItem()->isVisible());
  EXPECT_FALSE(view()->getIndicator()->isVisible());
}

// Every player drawn under the view, at a table or standing.
size_t playersUnder(eng::Node* node) {
  size_t n = dynamic_cast<TQPlayer*>(node) ? 1 : 0;
  for (eng::Node* child : node->getChildren()) n += playersUnder(child);
  return n;
}

TEST_F(CanvasTest, ANewRoomLetsGoOfThePlayersOfTheOld) {
  enterRoom();
  serve(join({userMessage(kSelf + 1, "Ann", 1), userMessage(kSelf + 2, "Bob", 1, 4, 1, 1)}));
  ASSERT_EQ(playersUnder(view()), 3u);
  serve(userMessage(kSelf, "Me", 2));
  ASSERT_EQ(controller()->selfRoomId(), 2);
  EXPECT_EQ(playersUnder(view()), view()->getPlayers().size());
}

TEST_F(CanvasTest, NodesMoveBetweenParentsWithTheirActions) {
  enterRoom();
  eng::Node* from = eng::Node::create();
  eng::Node* to = eng::Node::create();
  view()->addChild(from);
  view()->addChild(to);
  eng::Node* node = eng::Node::create();
  from->addChild(node);
  node->runAction(eng::MoveBy::create(1, eng::Point(100, 0)));
  changeNode(node, to, 7);
  EXPECT_EQ(node->getParent(), to);
  EXPECT_EQ(node->getZOrder(), 7);
  h().step(2);
  EXPECT_FLOAT_EQ(node->getPositionX(), 100);
  EXPECT_EQ(findCanvasParent(node), view());
  EXPECT_EQ(findCanvasParent(view()), nullptr);
}

}  // namespace
}  // namespace onlinetest
