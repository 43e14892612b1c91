// Whole local games on the real scene, driven by the stepped clock.
#include "engine/director.h"
#include "engine/ref.h"
#include "engine/sprite_frame_cache.h"
#include "localgame_fixture.h"

namespace {

// The finishing order the shared turn logic gives for the same seats.
std::vector<FinishRecord> selfPlayOrder(const std::array<int, 6>& kinds, bool emptyJump) {
  LocalTurns turns(kinds, emptyJump);
  for (int guard = 0; guard < 20000 && !turns.isGameOver(); ++guard) turns.playComputerTurn();
  std::array<FinishRecord, 6> out{};
  int n = turns.gameOverOrder(out);
  return {out.begin(), out.begin() + n};
}

struct ComputerGame {
  const char* name;
  std::array<int, 6> kinds;
  bool emptyJump = false;
  friend void PrintTo(const ComputerGame& game, std::ostream* os) { *os << game.name; }
};

class ComputerGames : public LocalGameTest, public ::testing::WithParamInterface<ComputerGame> {};

TEST_P(ComputerGames, PlayToTheGameOverPanelInTheSelfPlayOrder) {
  const ComputerGame& game = GetParam();
  seats(game.kinds);
  Settings::setEmptyJump(game.emptyJump);
  startGame();
  EXPECT_EQ(layer()->emptyJump, game.emptyJump ? 1 : 0);
  ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
  std::vector<FinishRecord> expected = selfPlayOrder(game.kinds, game.emptyJump);
  ASSERT_EQ(static_cast<int>(expected.size()), game_->playerCount);

  eng::Node* panel = layer()->getChildByTag(kTagOverPanel);
  h().step(1);  // slid in
  EXPECT_FLOAT_EQ(panel->getPositionY(), 0.5f * h().winSize().height);
  // Each row shows its round at x 410, in the order of the shared logic.
  std::vector<std::string> rounds;
  std::vector<float> heights;
  for (eng::Node* child : panel->getChildren()) {
    auto* label = dynamic_cast<eng::Label*>(child);
    if (label && child->getPositionX() == 410 && child->getPositionY() < 700) {
      rounds.push_back(label->getString());
      heights.push_back(child->getPositionY());
    }
  }
  ASSERT_EQ(rounds.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(rounds[k], std::to_string(expected[k].round)) << k;
    EXPECT_FLOAT_EQ(heights[k], 640.0f - 80.0f * k);
    EXPECT_EQ(layer()->finishes.roundOf(expected[k].seat), expected[k].round);
    EXPECT_EQ(layer()->finishes.placeOf(expected[k].seat), expected[k].place);
  }
  EXPECT_EQ(layer()->gameStarted, 2);
  EXPECT_EQ(layer()->finishes.count(), game_->playerCount);
}

// A whole game and back to the set-up menu: every object the game made is gone
// (the caches emptied as the splash between screens empties them).
TEST_F(LocalGameTest, AFinishedGameLeavesNoObjectBehind) {
  seats({5, -1, -1, 4, -1, -1});
  auto menuShown = [&] {
    h().runScene(MenuScene::scene(routes_));
    h().stepFrames(3);
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::Director::getInstance()->purgeCachedData();
    h().stepFrames(1);
    return eng::Ref::liveObjects();
  };
  menuShown();  // first uses of the menu's own shared parts
  const std::size_t before = menuShown();
  startGame();
  ASSERT_TRUE(stepUntil([&] { return overPanelShown(); }, 3600));
  h().step(1);
  game_ = nullptr;
  EXPECT_EQ(menuShown(), before);
}

INSTANTIATE_TEST_SUITE_P(Seats, ComputerGames,
                         ::testing::Values(ComputerGame{"TwoFacing", {5, -1, -1, 4, -1, -1}},
                                           ComputerGame{"TwoAndFive", {-1, 2, -1, -1, 3, -1}},
                                           ComputerGame{"Three", {1, -1, 2, -1, 5, -1}},
                                           ComputerGame{"Six", {1, 2, 3, 4, 5, 5}},
                                           ComputerGame{"SixWithLongJumps", {1, 2, 3, 4, 5, 5}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
