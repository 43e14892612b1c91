// A whole game through the real controller, panel and desktop against a real sternhalma-server
// process: login, a seat, start, auto-play against the computer player that joins, game over,
// leaving the table and the hall; afterwards no object the hall, the table or the game made is
// left (the sanitizer build's leak check sees the rest at exit).
#include <chrono>
#include <thread>

#include "boardview/common_layer.h"
#include "engine/director.h"
#include "engine/ref.h"
#include "hall/hall_controller.h"
#include "online_fixture.h"
#include "server_process.h"
#include "sternhalma/checkers_desktop.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"
#include "temp_dir.h"

namespace onlinetest {
namespace {

constexpr double kWallDeadline = 60;  // seconds: a loaded machine is slow, a passing run is quick

class RealServerTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    char folder[] = "/tmp/stern-real-server-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    std::string error;
    ASSERT_TRUE(server_.start({"--db", dir_ + "/accounts.db", "--seats", "2", "--bots-after", "1",
                               "--bot-delay-ms", "0", "--move-seconds", "1"},
                              error))
        << error;
  }
  void TearDown() override {
    OnlineTest::TearDown();
    server_.stop();
    std::filesystem::remove_all(dir_);
  }
  // Frames at the engine's pace of wall time until `done` holds, the server answering meanwhile.
  template <class F>
  bool live(F done, double seconds = kWallDeadline) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (!done()) {
      if (Clock::now() > end) return false;
      if (Clock::now() < next) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      next += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(eng::testing::Harness::kFrame));
      h().stepFrames(1);
    }
    return true;
  }
  // The scene and caches as the splash between screens leaves them.
  std::size_t objectsAtRest() {
    h().runScene(eng::Scene::create());
    h().stepFrames(3);
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::Director::getInstance()->purgeCachedData();
    h().stepFrames(1);
    return eng::Ref::liveObjects();
  }

  srvtest::ServerProcess server_;
  std::string dir_;
};

TEST_F(RealServerTest, AWholeGameAndLeavingTheHallLeaveNoObjectBehind) {
  const std::size_t before = objectsAtRest();
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setTitleRoutes(routes);
  TQGameGameItem* game = TQGameGameItem::create();
  game->setItemId(kGame);
  game->setModule(&CNCheckersMain::shared());
  hall->getGameItems().set(kGame, game);
  hall->requestLogin(game, hall->addServerItem(kGame, 1, "127.0.0.1", server_.port("game"), "Real", 0));
  ASSERT_TRUE(live([&] { return controller() && controller()->getSelfUser(); })) << "no login";
  ASSERT_TRUE(live([&] { return controller()->isInRoom() && controller()->getTableMapsHandled() > 0; }))
      << "not in a room";

  // Asked again while the user has no seat: a request made while another is on its way is dropped.
  TQGamePanel* panel = nullptr;
  int frames = 0;
  ASSERT_TRUE(live([&] {
    if (frames++ % 30 == 0 && controller()->getSelfUser()->tableId == 0) controller()->requestSitDown(1, 1);
    return controller()->cell(1) && (panel = controller()->cell(1)->getGamePanel());
  })) << "no table";
  auto* desktop = dynamic_cast<CNCheckersDesktop*>(panel->getGameDesktop());
  ASSERT_NE(desktop, nullptr);
  CommonLayer* board = desktop->getBoardLayer();
  eng::MenuItem* start = desktop->getStartItem();
  // Tapped once the panel takes touches (it may still be coming in).
  frames = 0;
  ASSERT_TRUE(live([&] {
    if (frames++ % 30 == 0 && start->isVisible() && start->isEnabled()) h().tapNode(start);
    return desktop->GetTotalGames() > 0;
  })) << "the start button did nothing";
  // The computer player joins; then the server plays the user's moves too.
  eng::MenuItemToggle* trust = desktop->getTrustToggle();
  ASSERT_TRUE(live([&] { return trust->isEnabled() && !desktop->isNotInGame(); })) << "the game did not start";
  h().tapNode(trust);
  ASSERT_TRUE(live([&] { return board->getChildByTag(kTagOverPanel) != nullptr; }, 300)) << "no game over";

  ASSERT_TRUE(live([&] { return desktop->isCloseable(); }));
  EXPECT_TRUE(panel->closeEvent());
  ASSERT_TRUE(live([&] { return controller()->cell(1)->getGamePanel() == nullptr; })) << "the table stays open";
  hall->removeGameController(kGame);
  TQHallController::purgeHallController();
  EXPECT_EQ(objectsAtRest(), before);
}

}  // namespace
}  // namespace onlinetest
