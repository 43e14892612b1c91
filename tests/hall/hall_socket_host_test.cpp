// What the hall makes of its sockets' reports, over real sockets and the real hall.
#include "hall/hall_socket_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall/shell_link.h"
#include "hall_harness.h"
#include "net/socket.h"

namespace {

using Bytes = std::vector<uint8_t>;

class HallSocketHostTest : public HallTest {
 protected:
  // A socket of the given type connected to the peer; kept by the test.
  TQSocket* connected(TQSocketType type) {
    socket = TQSocket::create(type);
    socket->connectToServer("127.0.0.1", peer.port());
    EXPECT_TRUE(peer.accept());
    return socket.get();
  }
  void TearDown() override {
    if (socket) socket->clear();
    socket.reset();
    HallTest::TearDown();
  }

  ScriptedPeer peer;
  eng::RefPtr<TQSocket> socket;
};

TEST_F(HallSocketHostTest, GameDataForTheHallsGameOnAConnectionOfItsServerHostsIt) {
  TQGameGameItem* sternhalma = TQGameGameItem::create();
  sternhalma->setItemId(263);
  sternhalma->setModule(&module);
  TQHallController::sharedHallController()->getGameItems().set(263, sternhalma);
  TQGameGameItem* other = TQGameGameItem::create();  // no module: its commands go nowhere
  other->setItemId(300);

  connected(TQSocketTypeGame)->insertGame(other, 7);
  peer.send({8, 0x20, 3, 0, 0x01, 0x07, 0, 0});
  ASSERT_TRUE(stepUntil([&] { return !module.commands.empty(); }));
  EXPECT_TRUE(socket->containsGame(263));
  EXPECT_EQ(sternhalma->getServerId(), 7);
  EXPECT_EQ(module.created, 1);
  EXPECT_EQ(module.commands, (std::vector<std::string>{"frame"}));
  EXPECT_EQ(module.socket.get(), socket.get());
  EXPECT_EQ(module.gameItem.get(), sternhalma);
}

TEST_F(HallSocketHostTest, ReturnToTheSplashEndsTheGameAndTheHallOnTheWay) {
  std::vector<std::string> steps;
  shell_link::setHooks({[](const std::string& key) { return key; }, [&] { steps.push_back("root"); },
                        [&] {
                          steps.push_back(std::string("splash, ") +
                                          (TQHallController::existingHallController() ? "hall" : "no hall") +
                                          ", controllers deleted " + std::to_string(module.deleted));
                        }});
  TQGameGameItem* sternhalma = TQGameGameItem::create();
  sternhalma->setItemId(263);
  sternhalma->setModule(&module);
  TQHallController::sharedHallController()->getGameItems().set(263, sternhalma);
  TQHallController::sharedHallController()->getGameSockets().push_back(connected(TQSocketTypeGame));
  socket->insertGame(sternhalma, 5);

  TQSocket::showSplashScene();
  shell_link::setHooks({[](const std::string& key) { return key; }, [] {}, [] {}});
  EXPECT_EQ(steps, (std::vector<std::string>{"root", "splash, no hall, controllers deleted 1"}));
  EXPECT_FALSE(socket->containsGame(263));
}

}  // namespace
