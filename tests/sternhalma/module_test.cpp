/*
 * Checks what the game gives the hall and the room view: its registry entry and information, then
 * its seat pictures, seat offsets and room names. The first test needs no login because it asks
 * the shared module; the second logs in first, since the rest comes from the controller.
 */
#include <gtest/gtest.h>

#include "engine/containers.h"
#include "hall/game_module.h"
#include "table/game_room.h"
#include "online_fixture.h"
#include "shell/settings.h"
#include "sternhalma/checkers_controller.h"

namespace onlinetest {
namespace {

using ModuleTest = OnlineTest;

TEST_F(ModuleTest, RegistryEntryAndGameInfo) {
  EXPECT_EQ(findGameModule(263), &CNCheckersMain::shared());
  GameInfo info = CNCheckersMain::shared().GetGameInfo();
  EXPECT_EQ(info.gameId, 263u);
  EXPECT_EQ(info.iconName, "CNCheckers.png");
  // Without a controller there is no own user.
  EXPECT_FALSE(CNCheckersMain::shared().hasOwnUser());
}

TEST_F(ModuleTest, SeatsPicturesAndRoomNames) {
  login();
  CNCheckersController* c = controller();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->seatPixmaps(6), (std::vector<std::string>{"seat01.png", "seat02.png", "seat03.png",
                                                         "seat04.png", "seat05.png", "seat06.png"}));
  EXPECT_TRUE(c->seatPixmaps(0).empty());
  using P = eng::Point;
  // The list is as long as the number of seats even where no layout exists: five seats place the
  // first and leave the other four at the origin.
  struct Case {
    unsigned seats;
    std::vector<P> offsets;
  } cases[] = {{0, {}},
               {2, {P(0, -80), P(0, 80)}},
               {3, {P(-70, -40), P(70, -40), P(0, 80)}},
               {5, {P(0, -80), P(0, 0), P(0, 0), P(0, 0), P(0, 0)}},
               {6, {P(0, -80), P(70, -40), P(70, 40), P(0, 80), P(-70, 40), P(-70, -40)}}};
  for (const Case& k : cases) EXPECT_EQ(c->seatOffsets(k.seats), k.offsets) << k.seats;
  // The first private byte sets the pace in the room's name, 1 for fast and 0 for slow.
  proto::NormalRoomDes fast;
  fast.roomId = 4;
  fast.privateOffset = 20;
  fast.privateData = {1};
  proto::NormalRoomDes slow = fast;
  slow.privateData = {0};
  EXPECT_EQ(c->roomName(TQGameRoom::create(fast)), Settings::getUTF8LocaleString("msg, Fast Paced"));
  EXPECT_EQ(c->roomName(TQGameRoom::create(slow)), Settings::getUTF8LocaleString("msg, Slow Paced"));
  // The framework's name: room title and number, with the chips name in a chips room.
  fast.roomFlags = 0x04;
  fast.chipsMultiplier = 3;
  // Asks for the framework's name directly, because roomName gives the pace instead.
  EXPECT_EQ(c->baseRoomName(TQGameRoom::create(fast)),
            Settings::getUTF8LocaleString("msgRoom") + "4(" + TQGameController::baseSectionName(13) + "x3)");
  EXPECT_EQ(TQGameController::baseSectionName(18), Settings::getUTF8LocaleString("msgError"));
}

}  // namespace
}  // namespace onlinetest
