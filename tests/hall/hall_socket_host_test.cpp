// What the hall makes of its sockets' reports, over real sockets and the real hall.
#include "hall/hall_socket_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall/shell_link.h"
#include "hall_harness.h"
#include "net/socket_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

using HallSocketHostTest = HallTest;

// The root hook must run first, and by the time the splash hook runs the hall must be gone and its
// controller deleted exactly once.
TEST_F(HallSocketHostTest, ReturnToTheSplashEndsTheGameAndTheHallOnTheWay) {
  std::vector<std::string> steps;
  shell_link::setHooks({[](const std::string& key) { return key; }, [&] { steps.push_back("root"); },
                        [&] {
                          // The state is noted inside the hook: looked at after returnToSplash(),
                          // it could not show whether the hall ended before the splash came.
                          steps.push_back(std::string("splash, ") +
                                          (TQHallController::existingHallController() ? "hall" : "no hall") +
                                          ", controllers deleted " + std::to_string(module.deleted));
                        }});
  ScriptedPeer peer;
  TQHallController* hall = TQHallController::sharedHallController();
  TQGameGameItem* sternhalma = TQGameGameItem::create();
  sternhalma->setItemId(263);
  sternhalma->setModule(&module);
  hall->getGameItems().set(263, sternhalma);
  hall->requestLogin(sternhalma, hall->addServerItem(263, 5, "127.0.0.1", peer.port(), "Five", 0));
  ASSERT_TRUE(peer.accept());
  // This reference keeps the session object alive past the hall, so that isOpen() can still be
  // asked.
  std::shared_ptr<online::GameSession> session = hall->gameSessions().at(0);

  TQSocketHost::installed().returnToSplash();
  // The first hooks hold steps by reference, so they are replaced before that local goes out of
  // scope.
  shell_link::setHooks({[](const std::string& key) { return key; }, [] {}, [] {}});
  EXPECT_EQ(steps, (std::vector<std::string>{"root", "splash, no hall, controllers deleted 1"}));
  EXPECT_FALSE(session->isOpen());
  EXPECT_TRUE(peer.closedByClient());
}

}  // namespace
