/*
 * Runs the hall's game controller against a scripted peer and checks both sides of the exchange:
 * the frames the controller sends, and the users, rooms, cells, panels and scenes it holds
 * afterwards. A test gets to its start through login or enterRoom, feeds server frames with serve
 * or fires requests itself, lets frames pass with pumpFrames or stepFrames, and then compares.
 * takeSent also empties the list of sent frames, so a call whose result is discarded sets the
 * point from which the next check counts. A request still waiting for its reply blocks the
 * following one, which is why pumping stands between requests.
 */
#include <algorithm>
#include <functional>

#include "engine/director.h"
#include "hall/hall_controller.h"
#include "lobby/login_scene.h"
#include "lobby/room_scene.h"
#include "online_fixture.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"

namespace onlinetest {
namespace {

// A client request frame: game frame of that subtype and payload.
Bytes request(uint8_t subtype, const Bytes& payload) { return MakeGameData(kGame, 0, subtype, payload); }

// Compares whole frames, header included, and ignores order and whatever else was sent. Tests that
// must rule out extra frames compare the full list instead.
bool contains(const std::vector<Bytes>& frames, const Bytes& frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// Counts exact duplicates, which shows that a request went out once or not at all where contains
// could not tell once from twice.
size_t countOf(const std::vector<Bytes>& frames, const Bytes& frame) {
  return size_t(std::count(frames.begin(), frames.end(), frame));
}

// The helpers ask the controller anew on each call and dereference it, so they may only be used
// while controller() is not null. Tests that end the game check controller() itself.
class ControllerTest : public OnlineTest {
 protected:
  // Null for an id the controller does not hold; tests use that to show that a user was removed or
  // not added.
  TQGameUser* user(uint32_t id) { return controller()->gameUser(id); }
  TQCell* cell(uint8_t table) { return controller()->cell(table); }
  RoomScene* roomScene() { return dynamic_cast<RoomScene*>(controller()->getRoomScene()); }
};

// The room scene is a child of the scene being run, so the running scene is compared with its
// parent. One more frame is stepped before the scenes are looked at.
TEST_F(ControllerTest, LoginSendsFeatureAndSetupAndTheRoomSceneShows) {
  login();
  pumpFrames(5);
  std::vector<Bytes> sent = takeSent();
  EXPECT_TRUE(contains(sent, Bytes(proto::kFeatureFrame.begin(), proto::kFeatureFrame.end())));
  EXPECT_TRUE(contains(sent, request(kSubSetup, Bytes(16, 0))));
  h().stepFrames(1);
  ASSERT_NE(roomScene(), nullptr);
  EXPECT_EQ(h().runningScene(), roomScene()->getParent());
  EXPECT_EQ(roomScene()->getGameController(), controller());
}

// The own user arrives in room 2, and that settles which room is built. The rooms differ in size,
// 20 tables against 12, so a count of 12 cells proves that room 2 was taken and not simply the
// first one listed.
TEST_F(ControllerTest, FirstUserInformationBuildsTheRoomAndAsksForEveryUser) {
  login();
  serve(join({roomMessage(1, 20, 6), roomMessage(2, 12, 6, 0, 0)}));
  ASSERT_EQ(controller()->getRooms().size(), 2u);
  // Drops the login's frames, so that the request found below must have been caused by the user
  // message.
  takeSent();
  EXPECT_FALSE(CNCheckersMain::shared().hasOwnUser());
  serve(userMessage(kSelf, "Me", 2));
  ASSERT_NE(controller()->getSelfUser(), nullptr);
  EXPECT_EQ(controller()->selfUserId(), kSelf);
  EXPECT_EQ(controller()->selfRoomId(), 2);
  // The id 0 in the payload stands for all users rather than for one.
  EXPECT_TRUE(contains(takeSent(), request(kSubUserInfo, proto::userIdPayload(0))));
  EXPECT_EQ(controller()->getUserCanvasView()->getCells()->count(), 12u);
  h().stepFrames(2);
  EXPECT_EQ(roomScene()->getTitleLabel()->getString(), controller()->baseRoomName(controller()->selfRoom()) +
                                                           " - " +
                                                           controller()->roomName(controller()->selfRoom()));
  EXPECT_TRUE(CNCheckersMain::shared().hasOwnUser());
}

// Frames that arrive too early are dropped, not kept for later: when the own user finally arrives
// the list holds one user, and kSelf + 1 from the earlier table maps does not turn up.
TEST_F(ControllerTest, EverythingButRoomsAndUsersWaitsForTheFirstUserInformation) {
  login();
  // Before any room: user information and table maps change nothing.
  serve(join({userMessage(kSelf, "Me", 1), tableMap(1, 6, {{1, false, {kSelf + 1, 0, 0, 0, 0, 0}}})}));
  EXPECT_EQ(controller()->getSelfUser(), nullptr);
  EXPECT_TRUE(controller()->getUsers().empty());
  serve(roomMessage(1, 20, 6));
  // A room but no user yet: the table map and a broadcast are still dropped.
  serve(join({tableMap(1, 6, {{1, false, {kSelf + 1, 0, 0, 0, 0, 0}}}),
              broadcast(1, {proto::BroadcastEntry::withValue(kSelf + 5, kBroadcastUser, kUserChips, 5)})}));
  EXPECT_TRUE(controller()->getUsers().empty());
  EXPECT_TRUE(takeSent().size() <= 4);  // the login's own frames only
  serve(userMessage(kSelf, "Me", 1));
  EXPECT_EQ(controller()->getUsers().size(), 1u);
}

// Seats are numbered from 1 by their position in the map, and 0 is an empty seat. In table 2 the
// third id is kSelf + 2, hence seatId 3. The flag beside the table number decides between seated
// and playing for those who sit there.
TEST_F(ControllerTest, TableMapsSeatUsersAndOpenTheOwnPanelAtAPlayingTable) {
  enterRoom();
  serve(tableMap(
      1, 6, {{2, false, {kSelf + 1, 0, kSelf + 2, 0, 0, 0}}, {3, true, {kSelf, kSelf + 3, 0, 0, 0, 0}}}));
  std::vector<Bytes> sent = takeSent();
  // The map brings ids alone, so each user not yet known is asked for, once each.
  for (uint32_t id : {kSelf + 1, kSelf + 2, kSelf + 3})
    EXPECT_EQ(countOf(sent, request(kSubUserInfo, proto::userIdPayload(id))), 1u) << id;
  ASSERT_NE(user(kSelf + 2), nullptr);
  EXPECT_EQ(user(kSelf + 2)->tableId, 2);
  EXPECT_EQ(user(kSelf + 2)->seatId, 3);
  EXPECT_EQ(user(kSelf + 2)->status, TQUserStatusSeated);
  EXPECT_EQ(user(kSelf + 3)->status, TQUserStatusPlaying);
  EXPECT_EQ(controller()->getSelfUser()->status, TQUserStatusPlaying);
  EXPECT_TRUE(cell(3)->isPlaying());
  ASSERT_NE(cell(3)->getGamePanel(), nullptr);
  EXPECT_EQ(cell(3)->getGamePanel()->getTableId(), 3);
  EXPECT_EQ(cell(3)->getGamePanel()->getSelfSeatId(), 1);
  // Seven slots for six seats: slot 0 holds the own id here, and slots 1 to 6 follow the seats, so
  // kSelf appears again in seat 1 and kSelf + 3 in seat 2.
  EXPECT_EQ(cell(3)->getGamePanel()->getTableUserIds(),
            (std::vector<uint32_t>{kSelf, kSelf, kSelf + 3, 0, 0, 0, 0}));
  EXPECT_EQ(cell(2)->getGamePanel(), nullptr);
  h().stepFrames(1);
  EXPECT_EQ(h().runningScene(), cell(3)->getGamePanel());
  // A user who has left a table in the next map stands up.
  serve(tableMap(1, 6, {{2, false, {kSelf + 1, 0, 0, 0, 0, 0}}}));
  // The second map lists table 2 again with seat 3 empty. That absence alone stands kSelf + 2 up;
  // table 0 means no table.
  EXPECT_EQ(user(kSelf + 2)->tableId, 0);
  EXPECT_EQ(user(kSelf + 2)->status, TQUserStatusIdle);
}

// One broadcast mixes entries for known, unknown and own users, so the checks also show that an
// ignored entry does not stop the ones after it. The unknown id comes twice and is asked for once;
// kSelf + 8 is unknown too, but is only leaving, so no request is made.
TEST_F(ControllerTest, BroadcastsChangeUsersAndRoomsAndAskOnceForUnknownUsers) {
  enterRoom();
  serve(join({userMessage(kSelf + 1, "Ann", 1), userMessage(kSelf + 2, "Bob", 1, 4, 2, 4)}));
  takeSent();
  const uint32_t unknown = kSelf + 9;
  serve(broadcast(1, {proto::BroadcastEntry::withSeat(kSelf + 1, kUserSat, 5, 3),
                      proto::BroadcastEntry::withValue(kSelf + 1, kBroadcastUser, kUserScore, 1234),
                      proto::BroadcastEntry::withValue(kSelf, kBroadcastUser, kUserChips, 77),
                      proto::BroadcastEntry::withSeat(kSelf, kUserSat, 9, 1),
                      proto::BroadcastEntry::withValue(kSelf, kBroadcastUser, kUserLeft, 0),
                      proto::BroadcastEntry::withValue(unknown, kBroadcastUser, kUserScore, 1),
                      proto::BroadcastEntry::withValue(unknown, kBroadcastUser, kUserChips, 1),
                      proto::BroadcastEntry::withValue(kSelf + 8, kBroadcastUser, kUserLeft, 0),
                      proto::BroadcastEntry::withValue(kSelf + 2, kBroadcastUser, kUserStoodUp, 0),
                      proto::BroadcastEntry::withValue(kSelf + 1, kBroadcastExtraByte, 42, 0),
                      proto::BroadcastEntry::withValue(kSelf, kBroadcastRoomUsers, 2, 17)}));
  EXPECT_EQ(user(kSelf + 1)->tableId, 5);
  EXPECT_EQ(user(kSelf + 1)->seatId, 3);
  EXPECT_EQ(user(kSelf + 1)->status, TQUserStatusSeated);
  EXPECT_EQ(user(kSelf + 1)->score, 1234);
  EXPECT_EQ(user(kSelf + 1)->extraByte5, 42);
  // The own user: chips apply, a seat or leaving from a broadcast do not.
  EXPECT_EQ(controller()->getSelfUser()->chips, 77);
  // Would be 9 if the broadcast seat had been applied to the own user.
  EXPECT_EQ(controller()->getSelfUser()->tableId, 0);
  EXPECT_NE(user(kSelf), nullptr);
  std::vector<Bytes> sent = takeSent();
  EXPECT_EQ(countOf(sent, request(kSubUserInfo, proto::userIdPayload(unknown))), 1u);
  EXPECT_EQ(countOf(sent, request(kSubUserInfo, proto::userIdPayload(kSelf + 8))), 0u);
  // A player who stands up in a broadcast has his table's map asked for instead.
  EXPECT_TRUE(contains(sent, request(kSubTableMap, {1, 4, 4})));
  // For this kind of entry the first value is a room number and the second its user count. It
  // reaches room 2 although the broadcast itself is for room 1.
  EXPECT_EQ(controller()->gameRoom(2)->userCount, 17);
  // Another user leaving is removed.
  serve(broadcast(1, {proto::BroadcastEntry::withValue(kSelf + 1, kBroadcastUser, kUserLeft, 0)}));
  EXPECT_EQ(user(kSelf + 1), nullptr);
  // A broadcast for another room changes nothing.
  serve(broadcast(2, {proto::BroadcastEntry::withValue(kSelf + 2, kBroadcastUser, kUserScore, 5)}));
  // Still the score from before, not the 5 sent under room 2, although this user is known.
  EXPECT_EQ(user(kSelf + 2)->score, 100);
}

// The expected bytes are written out rather than built with request, so a mistake in the frame
// builder cannot hide by appearing on both sides.
TEST_F(ControllerTest, RequestFramesByteForByte) {
  enterRoom();
  controller()->requestTableMap(5, 5);
  controller()->requestQuit();  // dropped: the table-map request still waits for its reply
  pumpFrames(3);
  std::vector<Bytes> sent = takeSent();
  // The first byte is the length of the whole frame, 0x0B for these eleven bytes. The payload
  // begins at the seventh byte: room 1, then the two table arguments, 5 and 5.
  EXPECT_EQ(sent, (std::vector<Bytes>{{0x0B, 0x20, 0x03, 0x00, 0x01, 0x07, 0x01, 0x05, 0x05, 0x00, 0x00}}));
  // The same call now goes out, because the reply to the table-map request arrived during the
  // pumping.
  controller()->requestQuit();
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{{0x07, 0x04, 0x00, 0x00, 0x01, 0x07, 0x00}}));
  // The quit's success reply removes the game: the controller goes.
  pumpFrames(3);
  EXPECT_EQ(controller(), nullptr);
}

// Ann is put at table 4, seat 2 first, since looking on is asked for by user but sent as her table
// and seat, {4, 2}. The user id goes out lowest byte first: 0x01020304 becomes 4, 3, 2, 1.
TEST_F(ControllerTest, EveryRequestFrame) {
  enterRoom();
  serve(userMessage(kSelf + 1, "Ann", 1, 4, 2, 1));
  takeSent();
  TQGameController* c = controller();
  const proto::ChatContent chat{1, 2, 0xFFFF, "hi"};
  struct Case {
    const char* name;
    std::function<void()> send;
    Bytes frame;
  } cases[] = {
      {"user info", [&] { c->requestUserInfo(0x01020304); }, request(kSubUserInfo, {4, 3, 2, 1})},
      {"stand up", [&] { c->requestStandUp(); }, {0x08, 0x20, 0x05, 0x00, 0x01, 0x07, 0x00, 0x00}},
      {"ready", [&] { c->requestReady(); }, {0x08, 0x20, 0x06, 0x00, 0x01, 0x07, 0x00, 0x00}},
      {"change room", [&] { c->requestChangeRoom(2); }, request(kSubChangeRoom, {2})},
      {"look on", [&] { c->requestLookOn(kSelf + 1); }, request(kSubLookOn, {4, 2})},
      {"chat", [&] { c->requestChat(chat); }, chat.frame()},
  };
  // The pumping lets each reply come in before the next case; without it the next request would be
  // dropped as busy. Comparing with a list of one frame also rules out extra frames.
  for (const Case& k : cases) {
    k.send();
    pumpFrames(2);
    EXPECT_EQ(takeSent(), std::vector<Bytes>{k.frame}) << k.name;
  }
  // Requests that need what is not there send nothing.
  c->requestLookOn(kSelf + 50);
  // A seated user may not change rooms. The controller decides this by itself, showing a message
  // and sending nothing, with the reason as title and the failure as message.
  c->getSelfUser()->status = TQUserStatusSeated;
  c->requestChangeRoom(2);
  pumpFrames(2);
  EXPECT_TRUE(takeSent().empty());
  ASSERT_FALSE(h().messages().empty());
  EXPECT_EQ(h().messages().back().title, Settings::getUTF8LocaleString("msgMustBeIdleWhenChangeRoom"));
  EXPECT_EQ(h().messages().back().message, Settings::getUTF8LocaleString("msgCantChangeRoom"));
}

// Two separate gates: the own user's status, and a request still unanswered.
TEST_F(ControllerTest, SitDownIsNotSentWhilePlayingAndIsDroppedWhenBusy) {
  enterRoom();
  controller()->getSelfUser()->status = TQUserStatusPlaying;
  controller()->requestSitDown(3, 2);
  pumpFrames(3);
  EXPECT_TRUE(takeSent().empty());
  controller()->getSelfUser()->status = TQUserStatusIdle;
  // Keeps the stand-up request unanswered, so the sit-down that follows meets a busy controller.
  // It is dropped, not queued: after the reply, the single frame expected at the end comes from
  // the new call.
  autoReply = false;
  controller()->requestStandUp();
  controller()->requestSitDown(3, 2);
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{request(kSubStandUp, {})}));
  peer.send(reply(0));
  pumpFrames(3);
  controller()->requestSitDown(3, 2);
  pumpFrames(3);
  EXPECT_EQ(takeSent(), (std::vector<Bytes>{{0x0A, 0x20, 0x04, 0x00, 0x01, 0x07, 0x03, 0x02, 0x00, 0x00}}));
}

// Each refusal code maps to its own title while the message text stays the same. 0x80 shows the
// fallback for a code without a reason of its own.
TEST_F(ControllerTest, RefusedSitDownsShowTheirReason) {
  enterRoom();
  const std::string chips = TQGameController::baseSectionName(13);
  const std::string money = TQGameController::baseSectionName(11);
  struct Case {
    uint8_t code;
    std::string title;
  } cases[] = {{156, "because lack of " + chips},
               {155, "because lack of " + money},
               {145, Settings::getUTF8LocaleString("msgBecauseOfSetupConflict")},
               {0x80, Settings::getUTF8LocaleString("msgBecuaseOfUnknownReason")}};
  for (const Case& c : cases) {
    h().clearMessages();
    // Queued before the request, because the peer's reply to that request uses it up.
    nextReplies.push_back(c.code);
    controller()->requestSitDown(1, 1);
    pumpFrames(4);
    ASSERT_EQ(h().messages().size(), 1u) << int(c.code);
    EXPECT_EQ(h().messages()[0].title, c.title);
    EXPECT_EQ(h().messages()[0].message, Settings::getUTF8LocaleString("msgSitDownFailed"));
  }
  // A success shows nothing.
  h().clearMessages();
  controller()->requestSitDown(1, 1);
  pumpFrames(4);
  EXPECT_TRUE(h().messages().empty());
}

TEST_F(ControllerTest, TakingASeatSendsTheReadyRequestOneSecondLater) {
  enterRoom();
  controller()->requestSitDown(1, 2);
  pumpFrames(2);
  // The own user's information, with table 1 and seat 2, is what makes him seated here and starts
  // the wait.
  serve(userMessage(kSelf, "Me", 1, 1, 2, 1));
  ASSERT_EQ(controller()->getSelfUser()->status, TQUserStatusSeated);
  takeSent();
  EXPECT_TRUE(controller()->getUserCanvasView()->getSelfReadyItem()->isVisible());
  // Brackets the delay: 20 frames are too few, and 15 more are enough. The first takeSent removes
  // what was sent up to then, so the second sees only the later frames.
  pumpFrames(20);
  EXPECT_FALSE(contains(takeSent(), request(kSubReady, {})));
  pumpFrames(15);
  EXPECT_TRUE(contains(takeSent(), request(kSubReady, {})));
}

TEST_F(ControllerTest, LostConnectionReturnsToTheSplashSayingSoInTheLanguageShown) {
  // In Chinese, so that a title left in English shows; the texts are read again.
  Settings::resetRunState();
  Settings::loadLanguageDefault(1);
  enterRoom();
  peer.closeConnection();
  // Waits until the controller is gone; only then is the running scene expected to be the splash.
  ASSERT_TRUE(pump([&] { return controller() == nullptr; }));
  h().stepFrames(1);
  eng::Scene* running = h().runningScene();
  ASSERT_NE(running, nullptr);
  ASSERT_FALSE(running->getChildren().empty());
  auto* splash = dynamic_cast<SplashScene*>(running->getChildren().front());
  ASSERT_NE(splash, nullptr);
  // On to a title with the hall's routes, although the hall is gone.
  EXPECT_EQ(splash->postedScene(), nullptr);
  EXPECT_EQ(splash->routes().login, &LoginScene::scene);
  bool told = false;
  // Looks through all the messages, so others shown along the way do not matter. Title and text
  // must match in the same message.
  for (const auto& m : h().messages())
    told |= m.title == "\xe6\x8f\x90\xe7\xa4\xba" &&  // 提示
            m.message == Settings::getUTF8LocaleString("msgDisconnected_connectInMinute");
  EXPECT_TRUE(told);
}

TEST_F(ControllerTest, APanelOnItsWayOutNeverReachesAControllerThatIsGone) {
  enterRoom();
  serve(tableMap(1, 6, {{3, true, {kSelf, kSelf + 3, 0, 0, 0, 0}}}));
  h().stepFrames(1);
  // Holds a reference of its own, so the panel outlives both its cell and the controller and can
  // still be questioned at the end.
  eng::RefPtr<TQGamePanel> panel(cell(3)->getGamePanel());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->getGameController(), controller());
  // Stood up: the panel leaves its cell; the game ends before its scene has gone.
  serve(gameData(kSubStandUp, {3}));
  EXPECT_EQ(cell(3)->getGamePanel(), nullptr);
  TQHallController::sharedHallController()->removeGameController(kGame);
  h().stepFrames(2);
  EXPECT_EQ(controller(), nullptr);
  // The panel's link to the controller has to be cleared when the game is removed; a panel still
  // alive would otherwise keep a dangling pointer.
  EXPECT_EQ(panel->getGameController(), nullptr);
}

// Frames cut short or pointing past their end are read only within their bytes.
TEST_F(ControllerTest, ShortAndOddFramesAreReadWithinTheirBytes) {
  enterRoom();
  serve(tableMap(1, 6, {{3, true, {kSelf, 0, 0, 0, 0, 0}}}));
  ASSERT_NE(cell(3)->getGamePanel(), nullptr);
  takeSent();
  // A broadcast promising three entries with one in its bytes.
  Bytes b = broadcast(1, {proto::BroadcastEntry::withValue(kSelf, kBroadcastUser, kUserChips, 9)});
  // Byte 7 is the entry count. It rises from 1 to 3 while the bytes stay the same, and the one
  // real entry still has to take effect.
  b[7] = 3;
  serve(b);
  EXPECT_EQ(controller()->getSelfUser()->chips, 9);
  // A table map whose last record is cut: the whole one is handled.
  Bytes m = tableMap(1, 6, {{5, false, {kSelf + 1, 0, 0, 0, 0, 0}}, {6, false, {kSelf + 2, 0, 0, 0, 0, 0}}});
  m.resize(m.size() - 5);
  // The length byte is lowered to match, so the frame is complete as a frame and only the record
  // inside it is cut.
  m[0] = uint8_t(m.size());
  serve(m);
  ASSERT_NE(user(kSelf + 1), nullptr);
  EXPECT_EQ(user(kSelf + 1)->tableId, 5);
  EXPECT_EQ(user(kSelf + 2), nullptr);
  // Seat counts of 0 and above 6, and tables the room lacks.
  serve(tableMap(1, 0, {{7, true, {}}}));
  serve(tableMap(1, 9, {{8, false, {kSelf + 3, 0, 0, 0, 0, 0, 0, 0, kSelf + 4}}, {200, false, {kSelf + 5}}}));
  serve(tableMap(1, 255, {{9, false, {kSelf + 6}}}));
  // With nine seats per record the ninth id gets seat 9, although the panel list below keeps its
  // seven slots.
  EXPECT_EQ(user(kSelf + 4)->seatId, 9);
  EXPECT_EQ(cell(8)->panelUserIds().size(), 7u);
  EXPECT_EQ(user(kSelf + 5), nullptr);
  EXPECT_EQ(user(kSelf + 6), nullptr);
  h().stepFrames(2);
  // Game data shorter than what its subtype reads, for the open panel's table.
  for (uint8_t sub : {kSubGameWait, kSubLookerIn, kSubRefusal, kSubReady, kSubGameTrace, kSubStandUp})
    serve(gameData(sub, sub == kSubGameWait ? Bytes{3, 4, 30} : Bytes{}, 3));
  // Even the stand-up frame leaves the panel open when it has no payload; with one, in the test
  // before, it closes the panel.
  EXPECT_NE(cell(3)->getGamePanel(), nullptr);
  // A user description whose block sizes point past the frame.
  Bytes u = userMessage(kSelf + 7, "Cut", 1, 2, 1, 1);
  u[6] = 250;
  serve(u);
  // The damaged description must not replace or disturb the own user.
  EXPECT_EQ(controller()->getSelfUser()->userId, kSelf);
}

}  // namespace
}  // namespace onlinetest
