// The room scene of a logged-in controller: title, buttons, the sliding room list, the chat box
// and the way back to the title.
#include "lobby/room_scene.h"

#include <cstdio>

#include "chat/chat_box.h"
#include "engine/director.h"
#include "engine/sprite_frame_cache.h"
#include "engine/table_view.h"
#include "hall/hall_controller.h"
#include "lobby/login_scene.h"
#include "online_fixture.h"
#include "shell/line_scene.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"
#include "table/canvas_view.h"

namespace onlinetest {
namespace {

// Builds the complete frame the client is expected to send, so takeSent() can be compared with it
// as a whole.
Bytes request(uint8_t subtype, const Bytes& payload) { return MakeGameData(kGame, 0, subtype, payload); }

class RoomSceneTest : public OnlineTest {
 protected:
  // Goes through controller(), so it needs a login first and must not be called once the hall has
  // dropped the controller; fetch the pointer beforehand in such a test.
  RoomScene* scene() { return dynamic_cast<RoomScene*>(controller()->getRoomScene()); }
  // Null until the list has first been filled: entering a room does not build it, opening it does.
  eng::TableView* list() { return scene()->getRoomList(); }
  // Null when the row has no cell; showsFrame() then reads false, so the expectation fails instead
  // of crashing.
  eng::Sprite* rowPicture(unsigned row) {
    eng::TableViewCell* cell = list()->cellAtIndex(row);
    return cell ? cell->getChildByTag<eng::Sprite>(RoomScene::kRowPictureTag) : nullptr;
  }
  std::string rowText(unsigned row, int tag) {
    eng::TableViewCell* cell = list()->cellAtIndex(row);
    auto* label = cell ? cell->getChildByTag<eng::Label>(tag) : nullptr;
    return label ? label->getString() : "<none>";
  }
  bool showsFrame(eng::Sprite* sprite, const char* name) {
    return sprite && sprite->displayFrame() == eng::SpriteFrameCache::getInstance()->spriteFrameByName(name);
  }
  // Opens the room list and lets it slide in.
  void openList() {
    // The button's tag is 0 while the list is shown and 1 while it is hidden. Toggling a shown
    // list would close it, hence the early return.
    if (scene()->getRoomButton()->getTag() == 0) return;
    scene()->toggleRoomTree(scene()->getRoomButton());
    h().step(0.6);
  }
};

TEST_F(RoomSceneTest, TitleAndButtonsByDeviceKind) {
  login();
  h().stepFrames(2);
  RoomScene* room = scene();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(h().runningScene()->getChildByTag(TQRoomView::kRoomLayerTag), room);
  ASSERT_NE(room->getTitleLabel(), nullptr);
  EXPECT_EQ(room->getTitleLabel()->getString(), Settings::getUTF8LocaleString("msgRefreshingTable"));
  const eng::Size win = h().winSize();
  EXPECT_EQ(room->getTitleLabel()->getPosition(), eng::Point(0.5f * win.width, 0.95f * win.height));
  // The chat popup's place: x in the high half, y in the low half.
  const auto place = room->getChatButton()->getUserValue();
  // Both coordinates are cut to whole numbers before packing: a window 640 by 960 would give 332
  // (from 332.8) above the low 16 bits and 835 (from 835.2) in them.
  EXPECT_EQ(place >> 16, int(0.52f * win.width));
  EXPECT_EQ(place & 0xFFFF, int(0.87f * win.height));
  EXPECT_EQ(room->getChatButton()->getPosition(), eng::Point(0.79f * win.width, 0.95f * win.height));
  EXPECT_FLOAT_EQ(room->getChatButton()->getScale(), 0.9f);

  // Entering a room retitles the scene on the next step and hides the list.
  serve(join({roomMessage(1, 20, 6), roomMessage(2, 20, 6, 0, 0)}));
  // The rooms are served first, so room 1 is already known when the own user is placed in it.
  serve(userMessage(kSelf, "Me", 1));
  h().stepFrames(1);
  EXPECT_EQ(room->getTitleText(), room->getTitleLabel()->getString());
  EXPECT_EQ(room->getTitleText(), controller()->baseRoomName(controller()->selfRoom()) + " - " +
                                      controller()->roomName(controller()->selfRoom()));
  EXPECT_EQ(room->getRoomButton()->getTag(), 1);
  h().step(0.6);
  // Hidden means parked 200 above the window's top edge. The position is exact only after the
  // slide has ended, hence the 0.6 seconds before it.
  EXPECT_EQ(room->getRoomContainer()->getPosition(), eng::Point(4, win.height + 200));
}

TEST_F(RoomSceneTest, RoomListHasARowPerRoomAfterAnInertHeading) {
  enterRoom();
  openList();
  ASSERT_NE(list(), nullptr);
  EXPECT_EQ(list()->getTouchPriority(), eng::kScrollHandlerPriority);
  EXPECT_TRUE(list()->isSwallowsTouches());
  // The heading plus the two rooms of enterRoom(); row n therefore shows room n here.
  EXPECT_EQ(scene()->numberOfCellsInTableView(list()), 3u);
  EXPECT_EQ(list()->getViewSize(), eng::Size(320, 540));
  EXPECT_EQ(scene()->getRoomContainer()->getPosition(), eng::Point(4, h().winSize().height - 660));
  EXPECT_EQ(rowText(0, RoomScene::kRowNameTag), Settings::getUTF8LocaleString("msgRoomList_ClickToEnter"));
  EXPECT_EQ(rowText(0, RoomScene::kRowGameNameTag), "");
  TQGameRoom* second = controller()->gameRoom(2);
  char count[32];  // printed, not summed: GCC 12 warns falsely on "(" + std::to_string(n)
  std::snprintf(count, sizeof count, "(%d/60) ", int(second->userCount));
  EXPECT_EQ(rowText(2, RoomScene::kRowNameTag), count + controller()->baseRoomName(second));
  EXPECT_EQ(rowText(2, RoomScene::kRowGameNameTag), controller()->roomName(second));

  // Row 0 never lights up nor answers; another row does both.
  const eng::Point origin = list()->convertToWorldSpace(eng::Point(0, 0));
  // Rows are 76 high and count down from the top of the 540 high view: row 0 is centred at 540 -
  // 38 = 502, row 2 at 540 - 190 = 350. This holds while the list is not scrolled.
  auto rowCentre = [&](unsigned row) { return origin + eng::Point(160, 540 - 76 * (row + 0.5f)); };
  h().touchDown(rowCentre(0));
  EXPECT_TRUE(showsFrame(rowPicture(0), "btnChooseroom.png"));
  h().touchUp(rowCentre(0));
  // Gives a request time to reach the peer; without these frames an empty takeSent() would prove
  // nothing.
  pumpFrames(3);
  EXPECT_TRUE(takeSent().empty());
  h().touchDown(rowCentre(2));
  // Looked at between press and release, because the release puts the plain picture back.
  EXPECT_TRUE(showsFrame(rowPicture(2), "btnChooseroom_hover.png"));
  h().touchUp(rowCentre(2));
  EXPECT_TRUE(showsFrame(rowPicture(2), "btnChooseroom.png"));
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{request(kSubChangeRoom, {2})}));

  // The server moves the user: the list hides and is filled anew when shown again.
  serve(join({roomMessage(3, 10, 4), userMessage(kSelf, "Me", 2)}));
  h().step(0.6);
  EXPECT_EQ(scene()->getRoomButton()->getTag(), 1);
  EXPECT_EQ(scene()->getRoomContainer()->getPosition(), eng::Point(4, h().winSize().height + 200));
  openList();
  // Room 3 was announced while the list was hidden, so it now has the heading and three rooms.
  // Four rows take 304 of the 540 in height, so all are in view and the count is the full one.
  EXPECT_EQ(list()->indicesInView().size(), 4u);
}

TEST_F(RoomSceneTest, ReturningFromATableKeepsTheListHiddenButFilled) {
  enterRoom();
  ASSERT_EQ(scene()->getRoomButton()->getTag(), 1);
  ASSERT_EQ(list(), nullptr);
  eng::Scene* room = h().runningScene();
  // Seating the own user at table 3 brings up the table's own scene in place of the room's.
  serve(tableMap(1, 6, {{3, true, {kSelf, 0, 0, 0, 0, 0}}}));
  h().stepFrames(2);
  ASSERT_NE(h().runningScene(), room);
  // Marks the chat as open, so that the 0 expected after the return shows a real reset and not
  // just the starting value.
  scene()->getChatButton()->setTag(1);
  serve(gameData(kSubStandUp, {3}));
  h().stepFrames(2);
  ASSERT_EQ(h().runningScene(), room);
  // The list was never opened in this test, so it is the return from the table that built and
  // filled it.
  ASSERT_NE(list(), nullptr);
  EXPECT_EQ(list()->indicesInView().size(), 3u);
  EXPECT_EQ(scene()->getRoomButton()->getTag(), 1);
  EXPECT_EQ(scene()->getChatButton()->getTag(), 0);
  h().step(0.6);
  EXPECT_EQ(scene()->getRoomContainer()->getPosition(), eng::Point(4, h().winSize().height + 200));
}

TEST_F(RoomSceneTest, WithoutAControllerTheListIsEmptyAndBackOnlyClicks) {
  login();
  h().stepFrames(1);
  RoomScene* lone = RoomScene::create();
  h().runningScene()->addChild(lone);
  lone->toggleRoomTree(lone->getRoomButton());
  // The second toggle takes the list back the other way, so both directions run without a
  // controller.
  lone->toggleRoomTree(lone->getRoomButton());
  ASSERT_NE(lone->getRoomList(), nullptr);
  // Not even the heading counts here: without a controller the answer is 0 rows, not 1.
  EXPECT_EQ(lone->numberOfCellsInTableView(lone->getRoomList()), 0u);
  eng::Scene* before = h().runningScene();
  // Forgets earlier sounds, so the single click expected below can only come from backToMenu().
  h().audio().clear();
  lone->backToMenu(nullptr);
  EXPECT_EQ(h().effectsPlayed(), (std::vector<std::string>{"click.m4a"}));
  h().stepFrames(2);
  EXPECT_EQ(h().runningScene(), before);
  // The logged-in game belongs to the other room scene and must survive the lone one's back
  // button.
  EXPECT_NE(controller(), nullptr);
}

TEST_F(RoomSceneTest, BackPurgesTheGameAndReturnsToTheTitle) {
  enterRoom();
  scene()->backToMenu(nullptr);
  // Gone at once, before a frame is stepped. From here on scene() and list() would go through a
  // null controller.
  EXPECT_EQ(controller(), nullptr);
  h().stepFrames(1);
  ASSERT_FALSE(h().runningScene()->getChildren().empty());
  EXPECT_NE(dynamic_cast<SplashScene*>(h().runningScene()->getChildren().front()), nullptr);
  // The splash stands in between for a moment; a second is enough for it to give way to the title.
  h().step(1);
  ASSERT_FALSE(h().runningScene()->getChildren().empty());
  auto* title = dynamic_cast<LineScene*>(h().runningScene()->getChildren().front());
  ASSERT_NE(title, nullptr);
  // With the hall's routes: its game-hall button leads to the login again.
  EXPECT_EQ(title->routes().login, &LoginScene::scene);
}

TEST_F(RoomSceneTest, ChatButtonShowsTheBoxAndMovesTheSeatsAway) {
  enterRoom();
  RoomScene* room = scene();
  TQCanvasView* seats = controller()->getUserCanvasView();
  auto* box = dynamic_cast<ChatBox*>(controller()->getChatBox());
  ASSERT_NE(box, nullptr);
  // The box and the scene share one button, whose tag tells whether the chat is shown: 1 shown, 0
  // hidden, the reverse of the room list's button.
  EXPECT_EQ(box->getChatButton(), room->getChatButton());
  room->toggleChatBox(room->getChatButton());
  h().step(0.6);
  EXPECT_EQ(room->getChatButton()->getTag(), 1);
  EXPECT_EQ(room->getChildByTag(TQChatView::kHostTag), box);
  // The seats move down by a full window height, out of sight under the chat, and the second
  // toggle must bring them back to exactly 0.
  EXPECT_EQ(seats->getPositionY(), -h().winSize().height);
  room->toggleChatBox(room->getChatButton());
  h().step(0.6);
  EXPECT_EQ(room->getChatButton()->getTag(), 0);
  EXPECT_EQ(seats->getPositionY(), 0);
}

}  // namespace
}  // namespace onlinetest
