/*
 * Runs the login screen on the harness's stepped time, with a listening loopback socket as the
 * gate, and checks which server it picks and when it gives up. Tests put servers straight into the
 * shared hall controller, since the gate sends no list. The remembered gate and server addresses
 * in LineSettings are both input and result: a test sets them first, then reads back what the
 * choice stored. Time moves only through the harness, so timeouts are checked by stepping to just
 * before and just after them.
 */
#include "lobby/login_scene.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "engine/file_utils.h"
#include "engine/preferences.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "hall/hall_controller.h"
#include "shell/line_settings.h"
#include "shell/layout.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"
#include "shell/testing/fake_host.h"
#include "table_fixture.h"

namespace {

// Holds the gate socket and the helpers that reach into the shared controller and the running
// scene.
class LoginSceneTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A gate that takes the connection and never answers: the server list never comes by itself.
    gate = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then reads it back for
    // the settings. A fixed port could clash with another process.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(gate, reinterpret_cast<sockaddr*>(&a), len), 0);
    // Listening is enough for a client to connect: the system completes the connection in the
    // queue without any accept here.
    ASSERT_EQ(::listen(gate, 4), 0);
    ::getsockname(gate, reinterpret_cast<sockaddr*>(&a), &len);
    LineSettings::setLastGateIp("127.0.0.1");
    LineSettings::setLastServerPort(ntohs(a.sin_port));
  }
  void TearDown() override {
    // The shared controller outlives a single test, so it is dropped here, and one frame runs
    // while the harness is still up. The socket is closed last, after the base class has torn
    // down.
    TQHallController::purgeHallController();
    h().stepFrames(1);
    ScreenTest::TearDown();
    ::close(gate);
  }
  TQGameGameItem* game() { return TQHallController::sharedHallController()->getGameItems().get(263); }
  // The port follows from the id, so server 4 gets 7004.
  TQGameServerItem* server(uint32_t id, const std::string& ip, int users) {
    return TQHallController::sharedHallController()->addServerItem(263, id, ip, 7000 + id, "S", users);
  }
  // False too when no scene runs or the scene is empty.
  bool onSplash() {
    eng::Scene* s = h().runningScene();
    return s && !s->getChildren().empty() && dynamic_cast<SplashScene*>(s->getChildren().front());
  }
  // A login scene whose clock follows the engine's stepped one.
  eng::Scene* login() {
    LoginScene* layer = LoginScene::create();
    // The cast drops the fraction: at 11.8 on the stepped clock the layer reads 1000011.
    layer->setClock([this] { return 1000000 + (long long)h().now(); });
    return sceneHolding(layer);
  }
  // Null once another scene has replaced the login, which the timeout test relies on.
  LoginScene* scene() {
    eng::Scene* s = h().runningScene();
    return s && !s->getChildren().empty() ? dynamic_cast<LoginScene*>(s->getChildren().front()) : nullptr;
  }

  int gate = -1;
};

// Checks both picks on the same list. A server with 999 users can still be taken, one with 1000 is
// full, even if it is the remembered one. Among the rest the highest count wins, and a tie goes to
// the server added first.
TEST_F(LoginSceneTest, ServerChoice) {
  struct Server {
    uint32_t id;
    const char* ip;
    int users;
  };
  struct Case {
    const char* name;
    std::vector<Server> servers;
    const char* lastGate;
    uint32_t lastIpPick;   // 0: none
    uint32_t largestPick;  // 0: none
  } cases[] = {
      {"remembered with 999", {{1, "127.0.1.1", 999}, {2, "127.0.1.2", 5}}, "127.0.1.1", 1, 1},
      {"remembered with 1000", {{1, "127.0.1.1", 1000}, {2, "127.0.1.2", 5}}, "127.0.1.1", 0, 2},
      {"equal counts: the earlier", {{1, "127.0.1.1", 40}, {2, "127.0.1.2", 40}}, "127.0.9.9", 0, 1},
      {"all full", {{1, "127.0.1.1", 1000}, {2, "127.0.1.2", 5000}}, "127.0.1.2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row needs an empty server list, or servers from the row before would join the choice.
    TQHallController::purgeHallController();
    h().stepFrames(1);
    TQHallController::sharedHallController()->addGameItem(263, "Tornavel");
    for (const Server& s : c.servers) server(s.id, s.ip, s.users);
    LineSettings::setLastGateIp(c.lastGate);
    // An address no server in the table has, so it shows whether the pick replaced it.
    LineSettings::setLastServerIp("127.0.2.1");
    TQGameServerItem* last = LoginScene::checkLastIp(&game()->getChildren());
    EXPECT_EQ(last ? last->getItemId() : 0u, c.lastIpPick);
    TQGameServerItem* largest = LoginScene::checkLargestIp(&game()->getChildren());
    EXPECT_EQ(largest ? largest->getItemId() : 0u, c.largestPick);
    // Finding a largest server also stores its address; when all are full, as in the last row, the
    // old address stays.
    EXPECT_EQ(LineSettings::getLastServerIp(), largest ? largest->getIP() : std::string("127.0.2.1"));
  }
  EXPECT_EQ(LoginScene::checkLastIp(nullptr), nullptr);
  EXPECT_EQ(LoginScene::checkLargestIp(nullptr), nullptr);
}

TEST_F(LoginSceneTest, EveryServerFullTakesTheStandbyServer) {
  h().runScene(login());
  // With 1000 users the only server is full, so neither pick can return it.
  server(1, "127.0.1.1", 1000);
  // The stand-by login goes to this address at port 888, where nothing listens.
  LineSettings::setLastServerIp("127.0.0.1");
  scene()->fakeGamesAndServers();
  auto* standby = dynamic_cast<TQGameServerItem*>(game()->childItemForId(13));
  ASSERT_NE(standby, nullptr);
  EXPECT_EQ(standby->getIP(), "127.0.0.1");
  EXPECT_EQ(standby->getPort(), 888);
  EXPECT_EQ(standby->getNumberOfUsers(), 200);
  EXPECT_EQ(standby->getName(), "Vantrell - 200");
  EXPECT_EQ(LineSettings::getLastGateIp(), "127.0.0.1");
  // The login to it has started: the game counts as hosted.
  EXPECT_NE(game()->getServerId(), 0);
}

TEST_F(LoginSceneTest, NoNetworkTellsTheUserAndGoesBackToTheTitle) {
  host_.networkOpen = false;
  h().runScene(login());
  h().stepFrames(1);
  ASSERT_EQ(h().messages().size(), 1u);
  EXPECT_EQ(h().messages()[0].title, Settings::getUTF8LocaleString("msgNetworkIssue"));
  EXPECT_EQ(h().messages()[0].message,
            Settings::getUTF8LocaleString("msgUnableConnect_CheckNetworkSettings"));
  // The two steps bracket a wait of about two seconds: still on the login after 1.9, on the title
  // after 2.1.
  h().step(1.9);
  EXPECT_FALSE(onSplash());
  h().step(0.2);
  EXPECT_TRUE(onSplash());
  EXPECT_EQ(h().messages().size(), 1u);
}

TEST_F(LoginSceneTest, WithoutAServerListTheTitleComesAfterTwelveSeconds) {
  h().runScene(login());
  h().step(0.4);
  EXPECT_EQ(scene()->getStatusLabel()->getString(), Settings::getUTF8LocaleString("msgGettingServerList"));
  // 0.4 + 11.4 = 11.8 seconds, just short of the limit; the next step reaches 12.2.
  h().step(11.4);
  EXPECT_NE(scene(), nullptr);
  h().step(0.4);
  EXPECT_TRUE(onSplash());
}

TEST_F(LoginSceneTest, AServerListLeadsToTheLoginOfTheChosenServerInTheNextFrame) {
  h().runScene(login());
  h().step(0.1);
  server(4, "127.0.0.1", 10);
  // Adding the server does not start the login by itself; the scene acts on it in the following
  // frame.
  EXPECT_EQ(game()->getServerId(), 0);
  h().stepFrames(1);
  EXPECT_EQ(scene()->getStatusLabel()->getString(), Settings::getUTF8LocaleString("msgRemoteServerLogin"));
  EXPECT_EQ(game()->getServerId(), 4);
  EXPECT_EQ(LineSettings::getLastGateIp(), "127.0.0.1");
}

}  // namespace
