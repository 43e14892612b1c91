#pragma once
// The screens on the headless director with the generated resources of the
// build: a device kind, the fake host, preferences in memory, English texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/file_utils.h"
#include "engine/menu.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"
#include "shell/testing/fake_host.h"

namespace screens_testing {

enum class Device { kPhone, kTall, kTablet };

inline const char* deviceName(Device d) {
  return d == Device::kPhone ? "phone" : d == Device::kTall ? "tall" : "tablet";
}


class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    start(Device::kPhone);
  }
  void TearDown() override {
    harness.reset();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
  }

  // A fresh run on that device; the store keeps what was written before.
  void start(Device device) {
    harness.reset();
    static constexpr float kSizes[3][2] = {{640, 960}, {640, 1136}, {768, 1024}};
    const float(&size)[2] = kSizes[static_cast<int>(device)];
    host.setFrame(size);
    harness = std::make_unique<eng::testing::Harness>(eng::Size(size[0], size[1]));
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    Settings::resetRunState();
    Settings::loadLanguageDefault(0);
  }

  // Runs `scene` and returns its first layer.
  template <class T>
  T* show(eng::Scene* scene) {
    harness->runScene(scene);
    return layer<T>();
  }
  template <class T>
  T* layer() const {
    eng::Scene* running = harness->runningScene();
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<T*>(running->getChildren().front());
  }
  // After a scene change through the splash: the factory it posts.
  SceneFactory postedBySplash() {
    harness->stepFrames(1);
    auto* splash = layer<SplashScene>();
    return splash ? splash->postedScene() : nullptr;
  }

  // True when the sprite (or menu item's normal face) shows that cached frame.
  static bool shows(const eng::Node* node, const std::string& frame) {
    if (auto* item = dynamic_cast<const eng::MenuItemSprite*>(node)) node = item->getNormalImage();
    auto* sprite = dynamic_cast<const eng::Sprite*>(node);
    eng::SpriteFrame* f = eng::SpriteFrameCache::getInstance()->spriteFrameByName(frame);
    return sprite && f && sprite->isFrameDisplayed(f);
  }

  FakeHost host;
  std::unique_ptr<eng::testing::Harness> harness;
};

}  // namespace screens_testing
