#pragma once
// A headless run of the local game: the generated resources, preferences in
// memory, the fake host of a device kind, the recording audio, a stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "board/rules.h"
#include "engine/file_utils.h"
#include "engine/message_box.h"
#include "engine/preferences.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"
#include "localgame/common_layer.h"
#include "localgame/game_scene.h"
#include "localgame/menu_scene.h"
#include "shell/settings.h"
#include "shell/testing/fake_host.h"

class LocalGameTest : public ::testing::Test {
 public:
  enum class Device { kPhone, kTablet };

 protected:
  void SetUp() override { start(Device::kPhone); }
  void TearDown() override { stop(); }

  void start(Device device) {
    device_ = device;
    host_.setFrame(device == Device::kTablet ? FakeHost::kTablet : FakeHost::kPhone);
    eng::Size design = device == Device::kTablet ? eng::Size(768, 1024) : eng::Size(640, 960);
    harness_ = std::make_unique<eng::testing::Harness>(design);
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    Settings::loadLanguageDefault(0);
    loadConstants(device == Device::kTablet, false, false);
    Settings::setSoundOn(true);
    Settings::setMusicOn(false);
    for (int i = 0; i < 6; ++i) Settings::setPlayer(i, -1);
  }
  void stop() {
    harness_.reset();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::TextureCache::getInstance()->removeAllTextures();
    setEmptyJumpSource(nullptr);
    GameScene::setMenuFactory(&MenuScene::scene);
  }
  // Seats by index 0..5: -1 empty, 0 human, 1..5 computer players.
  void seats(const std::array<int, 6>& kinds) {
    for (int i = 0; i < 6; ++i) Settings::setPlayer(i, kinds[i]);
  }
  // Runs a new game scene; the marbles have not dropped yet.
  GameScene* startGame() {
    eng::Scene* scene = GameScene::scene();
    EXPECT_NE(scene, nullptr);
    harness_->runScene(scene);
    game_ = dynamic_cast<GameScene*>(scene->getChildren().front());
    return game_;
  }
  CommonLayer* layer() const { return game_->layer(); }
  eng::testing::Harness& h() { return *harness_; }
  // Steps until the predicate holds or the time runs out; true when it held.
  template <class F>
  bool stepUntil(F done, double maxSeconds) {
    for (double t = 0; t < maxSeconds; t += eng::testing::Harness::kFrame) {
      if (done()) return true;
      harness_->stepFrames(1);
    }
    return done();
  }
  bool overPanelShown() const { return layer()->getChildByTag(kTagOverPanel) != nullptr; }
  // A human's turn has started (the board takes a move).
  bool humanToMove() const { return layer()->canTouch != 0; }
  void tapHole(int hole) { harness_->tap(layer()->holeToWorld(hole)); }
  int count(const std::string& effect) const {
    auto played = harness_->effectsPlayed();
    return static_cast<int>(std::count(played.begin(), played.end(), effect));
  }
  void clearSounds() { harness_->audio().clear(); }

  Device device_ = Device::kPhone;
  FakeHost host_;
  std::unique_ptr<eng::testing::Harness> harness_;
  GameScene* game_ = nullptr;
};
