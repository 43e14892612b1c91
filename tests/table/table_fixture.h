/*
 * Gives each test a fresh headless engine and clears it away afterwards. SetUp starts a phone
 * through start, and TearDown ends the run through stop; both steps are virtual, so a derived
 * fixture can add to them. Everything a test does in between goes through the one harness, which
 * moves time on only when it is stepped.
 */
#pragma once
// A headless screen run: the generated resources, preferences in memory, the
// fake host of a device kind, the recording audio, a stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/file_utils.h"
#include "engine/preferences.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"
#include "shell/layout.h"
#include "shell/settings.h"
#include "shell/testing/fake_host.h"

class ScreenTest : public ::testing::Test {
 public:
  enum class Device { kPhone, kTablet, kTall };

 protected:
  void SetUp() override { start(Device::kPhone); }
  void TearDown() override { stop(); }

  virtual void start(Device device) {
    device_ = device;
    host_.setFrame(device == Device::kTablet ? FakeHost::kTablet
                   : device == Device::kTall ? FakeHost::kTallPhone
                                             : FakeHost::kPhone);
    // The design size is read from the host, so the frame has to be set first.
    eng::Size design = eng::Size(host_.width, host_.height);
    harness_ = std::make_unique<eng::testing::Harness>(design);
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    Settings::loadLanguageDefault(0);
    loadConstants(device == Device::kTablet, device == Device::kTall, false);
    Settings::setSoundOn(true);
    Settings::setMusicOn(false);
  }
  virtual void stop() {
    // The harness goes before the caches are emptied, and the next test then loads its frames and
    // textures afresh.
    harness_.reset();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::TextureCache::getInstance()->removeAllTextures();
  }
  eng::testing::Harness& h() { return *harness_; }
  // Steps until the predicate holds or the time runs out; true when it held.
  template <class F>
  bool stepUntil(F done, double maxSeconds) {
    // The predicate is asked before each frame, so one that already holds costs no step; the
    // return after the loop asks once more after the last frame.
    for (double t = 0; t < maxSeconds; t += eng::testing::Harness::kFrame) {
      if (done()) return true;
      harness_->stepFrames(1);
    }
    return done();
  }
  int count(const std::string& effect) const {
    auto played = harness_->effectsPlayed();
    return static_cast<int>(std::count(played.begin(), played.end(), effect));
  }
  void clearSounds() { harness_->audio().clear(); }

  Device device_ = Device::kPhone;
  FakeHost host_;
  std::unique_ptr<eng::testing::Harness> harness_;
};
