// The way back to the splash when a session is over, over real sockets and the real hall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall_harness.h"

namespace {

using ReturnToSplashTest = HallTest;

TEST_F(ReturnToSplashTest, EndsTheGameAndTheHallOnTheWay) {
  std::vector<std::string> steps;
  ScriptedPeer peer;
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setShellLink({[](const std::string& key) { return key; }, [&] { steps.push_back("root"); },
                      [&](const TitleRoutes&) {
                        // Notes the state at the moment the splash is asked for: whether the hall
                        // still exists and how many controllers the module has deleted. The order
                        // of the teardown can then be read from one string.
                        steps.push_back(std::string("splash, ") +
                                        (TQHallController::existingHallController() ? "hall" : "no hall") +
                                        ", controllers deleted " + std::to_string(module.deleted));
                      }});
  TQGameGameItem* sternhalma = TQGameGameItem::create();
  sternhalma->setItemId(263);
  sternhalma->setModule(&module);
  hall->getGameItems().set(263, sternhalma);
  hall->requestLogin(sternhalma, hall->addServerItem(263, 5, "127.0.0.1", peer.port(), "Five", 0));
  // A connection has to exist first, or the closing checks at the end would prove nothing.
  ASSERT_TRUE(peer.accept());
  // Holding the shared_ptr keeps the session object alive after the hall is gone, so isOpen can
  // still be asked below.
  std::shared_ptr<online::GameSession> session = hall->gameSessions().at(0);

  hall->returnToSplash();
  EXPECT_EQ(steps, (std::vector<std::string>{"root", "splash, no hall, controllers deleted 1"}));
  EXPECT_FALSE(session->isOpen());
  EXPECT_TRUE(peer.closedByClient());
}

}  // namespace
