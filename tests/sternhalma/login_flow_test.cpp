// From the login scene to the room scene: the gate's server list, the chosen server, the login.
#include <gtest/gtest.h>

#include "hall/hall_controller.h"
#include "shell/line_settings.h"
#include "lobby/login_scene.h"
#include "lobby/room_scene.h"
#include "online_fixture.h"
#include "protocol/hall_records.h"
#include "shell/line_scene.h"
#include "shell/screen_parts.h"

namespace onlinetest {
namespace {

using LoginFlowTest = OnlineTest;

TEST_F(LoginFlowTest, TheRoomSceneReplacesTheLoginSceneAfterALogin) {
  nettest::Peer gate;
  LineSettings::setLastGateIp("127.0.0.1");
  LineSettings::setLastServerPort(gate.port());
  LoginScene* login = LoginScene::create();
  login->setRoutes(routes);
  login->setClock([this] { return 1000000 + (long long)h().now(); });
  h().runScene(sceneHolding(login));
  ASSERT_TRUE(gate.accept(30000));
  gate.send(reply(0));
  // The greeting's reply lets the server-list request go out.
  for (int i = 0; i < 900 && !gate.hasPending(); ++i) h().stepFrames(1);
  Bytes request = gate.readFrame(30000);
  ASSERT_EQ(request.size(), 9u);
  EXPECT_EQ(request[1], kFrameServerList);
  proto::ServerListEntry entry;
  entry.gameId = kGame;
  entry.users = 12;
  entry.serverId = 5;
  entry.address = {127, 0, 0, 1};
  entry.port = peer.port();
  entry.name = "Game";
  gate.send(join({entry.frame(), reply(0)}));
  // The first look at the list comes 2 to 3 s after entering, the login a second later.
  ASSERT_TRUE(pump([&] { return controller() != nullptr; }, 6));
  ASSERT_TRUE(peer.accept(30000));
  peer.send(reply(0));
  ASSERT_TRUE(pump([&] { return TQHallController::lastLoginCode() >= 0; }));
  h().stepFrames(1);
  eng::Scene* running = h().runningScene();
  ASSERT_NE(running, nullptr);
  EXPECT_NE(dynamic_cast<RoomScene*>(running->getChildByTag(TQRoomView::kRoomLayerTag)), nullptr);
  // The 12 s limit of the login scene is gone with it.
  pumpFrames(int(13 / eng::testing::Harness::kFrame));
  EXPECT_EQ(h().runningScene(), running);
  EXPECT_EQ(LineSettings::getLastGateIp(), "127.0.0.1");
  // The login scene's routes came along to the room, whose back reaches a title with them.
  dynamic_cast<RoomScene*>(running->getChildByTag(TQRoomView::kRoomLayerTag))->backToMenu(nullptr);
  h().step(1);
  ASSERT_FALSE(h().runningScene()->getChildren().empty());
  auto* title = dynamic_cast<LineScene*>(h().runningScene()->getChildren().front());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->routes().login, &LoginScene::scene);
}

}  // namespace
}  // namespace onlinetest
