// Pictures of the room scene filled by the recorded conversation of the desktop program, with
// the room list shut and open, on a phone, a tall phone and a tablet, drawn by the SDL backend.
// Each picture is written beside the test binary and checked for what it must show.
#include "engine/containers.h"
#include "engine/table_view.h"
#include "hall/game_module.h"
#include "hall/hall_controller.h"
#include "host/room_replay.h"
#include "lobby/room_scene.h"
#include "online_shot.h"
#include "shell/settings.h"
#include "table/canvas_view.h"

namespace {

using namespace onlinetest;
using shot::Rgb;

constexpr int kTolerance = 60;

class RoomScreenshotTest : public OnlineShotTest {
 protected:
  RoomScreenshotTest() : OnlineShotTest("room") {}
  // White pixels (name and row texts) in a box around a point.
  int whiteAround(const eng::Point& centre, float halfWidth, float halfHeight) const {
    int white = 0;
    for (float dy = -halfHeight; dy <= halfHeight; dy += 1)
      for (float dx = -halfWidth; dx <= halfWidth; dx += 1)
        white += at(centre + eng::Point(dx, dy)).brightness() > 700;
    return white;
  }
  // Logs in and plays the recorded room to the client.
  void fillRoom() {
    login();
    // The game's icon marks a playing table, as the module's list entry gives it.
    GameInfo info;
    ASSERT_NE(findGameModule(kGame, &info), nullptr);
    TQHallController::sharedHallController()->getGameItems().get(kGame)->setIconName(info.iconName);
    Bytes all;
    for (const host::Frame& f : host::filledRoomConversation()) all.insert(all.end(), f.begin(), f.end());
    serve(all);
    pumpFrames(30);
    h().step(0.6);
  }
  RoomScene* room() { return dynamic_cast<RoomScene*>(controller()->getRoomScene()); }
};

TEST_P(RoomScreenshotTest, FilledRoomShowsEveryoneAtTheirSeats) {
  fillRoom();
  ASSERT_NE(room(), nullptr);
  shoot("filled");
  TQCanvasView* view = controller()->getUserCanvasView();
  int shown = 0;
  for (const auto& [id, player] : view->getPlayers()) {
    if (!player->isVisible()) continue;
    ++shown;
    const eng::Point place = player->getParent()->convertToWorldSpace(player->getPosition());
    const std::string& name = player->getUser()->nickName;
    const bool firstPage = player->getParent() == view->getScrollLayers()->getPages()[0];
    if (!firstPage) continue;
    // The avatar's lower half, below the face (the 60-high picture stands on its centre).
    EXPECT_LT(
        at(place + eng::Point(-8, -20)).distance(shot::inPicture(player->getUser()->avatarName(), 22, 10)),
        kTolerance)
        << name;
    EXPECT_GT(whiteAround(place + eng::Point(0, 44), 30, 7), 20) << name << ": no name";
  }
  EXPECT_EQ(shown, 10);  // everybody seated; the two standing and the own user are not drawn
  // Table 3 plays.
  TQCell* playing = controller()->cell(3);
  ASSERT_TRUE(playing->isPlaying());
  const eng::Point centre = playing->getParent()->convertToWorldSpace(playing->getPosition());
  EXPECT_LT(at(centre + eng::Point(0, 20)).distance(shot::inPicture("CNCheckers.png", 32, 52)), kTolerance);
  // The title names the room.
  EXPECT_GT(whiteAround(room()->getTitleLabel()->getPosition(), 100, 12), 100);
}

TEST_P(RoomScreenshotTest, OpenRoomListShowsItsRows) {
  fillRoom();
  room()->toggleRoomTree(room()->getRoomButton());
  h().step(0.6);
  eng::TableView* list = room()->getRoomList();
  ASSERT_NE(list, nullptr);
  // The second room's row pressed: its hover picture shows.
  eng::TableViewCell* second = list->cellAtIndex(2);
  ASSERT_NE(second, nullptr);
  const eng::Point secondCentre = second->convertToWorldSpace(eng::Point(160, 38));
  h().touchDown(secondCentre);
  shoot("list");
  for (unsigned row = 0; row < 4; ++row) {
    eng::TableViewCell* cell = list->cellAtIndex(row);
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_GT(whiteAround(cell->convertToWorldSpace(eng::Point(160, 38)), 120, 12), 40) << "row " << row;
  }
  const Rgb edge = at(list->cellAtIndex(1)->convertToWorldSpace(eng::Point(12, 38)));
  EXPECT_LT(edge.distance(shot::inPicture("btnChooseroom.png", 12, 38)), kTolerance);
  EXPECT_LT(at(second->convertToWorldSpace(eng::Point(12, 38)))
                .distance(shot::inPicture("btnChooseroom_hover.png", 12, 38)),
            kTolerance);
  h().touchCancel(secondCentre);
}

// In Chinese, whose lines are taller, a room's two names still lie inside its pill, one above
// the other.
TEST_P(RoomScreenshotTest, ChineseRoomNamesFitTheirPills) {
  Settings::resetRunState();
  Settings::loadLanguageDefault(1);
  fillRoom();
  room()->toggleRoomTree(room()->getRoomButton());
  h().step(0.6);
  shoot("list_cn");
  eng::TableView* list = room()->getRoomList();
  ASSERT_NE(list, nullptr);
  auto box = [](eng::Node* n, eng::Node* in) {
    const eng::Size s = n->getContentSize();
    const eng::Point a = in->convertToNodeSpace(n->convertToWorldSpace(eng::Point(0, 0)));
    const eng::Point b = in->convertToNodeSpace(n->convertToWorldSpace(eng::Point(s.width, s.height)));
    return eng::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
  };
  for (unsigned row = 1; row < 4; ++row) {
    eng::TableViewCell* cell = list->cellAtIndex(row);
    ASSERT_NE(cell, nullptr) << row;
    auto* name = cell->getChildByTag<eng::Label>(RoomScene::kRowNameTag);
    auto* game = cell->getChildByTag<eng::Label>(RoomScene::kRowGameNameTag);
    ASSERT_TRUE(name && game && !game->getString().empty()) << row;
    const eng::Rect n = box(name, cell), g = box(game, cell);
    EXPECT_GE(g.getMinY(), RoomScene::kPillInset - 0.5f) << "row " << row << ": the game's name hangs below";
    EXPECT_LE(n.getMaxY(), RoomScene::kRowHeight - RoomScene::kPillInset + 0.5f) << "row " << row;
    EXPECT_LE(g.getMaxY(), n.getMinY() + 0.5f) << "row " << row << ": the names overlap";
    EXPECT_LE(n.size.width, RoomScene::kListWidth) << "row " << row;
  }
}

STERN_ON_EVERY_DEVICE(RoomScreenshotTest);

}  // namespace
