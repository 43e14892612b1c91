/*
 * Runs the app's start-up, pause and return against a fake host, preferences in memory and a
 * temporary resource folder. The order of the steps is seen from inside: the server list fetch and
 * the first effect preload each take a snapshot of the global state, which shows what had been
 * done by then. Scene tests move time by hand through the harness, because a scene change is first
 * posted and made on a later frame. Preferences, run state and the frame cache are shared by the
 * process, so the fixture resets them around the tests.
 */
#include "shell/app_delegate.h"

#include <gtest/gtest.h>

#include "../engine/services/temp_dir.h"
#include "engine/file_utils.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/testing/harness.h"
#include "engine/texture.h"
#include "shell/help_layer.h"
#include "shell/layout.h"
#include "shell/line_scene.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"
#include "shell/testing/fake_host.h"

namespace {

// The PNG header of a picture of that size; enough for a headless texture.
std::string pngHeader(uint32_t w, uint32_t h) {
  // The length is given because the text holds zero bytes, which would end a plain C string: 8
  // bytes of signature, 4 of chunk length and 4 of chunk name make 16.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // PNG numbers have the high byte first: 640 is 0x280 and becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
  }
  // With the two sizes these complete the 13 bytes that the chunk length announces: 4 + 4 + 5.
  return s + std::string("\x08\x06\0\0\0", 5);
}

// The state that start-up steps leave, taken at the moment a later step runs.
struct Snapshot {
  std::string suffix;
  std::vector<std::string> searchPaths;
  eng::Size design;
  float backScale;
  double interval;
  bool scenePending;
};

Snapshot snapshot() {
  Snapshot s;
  s.suffix = eng::Preferences::shared().getString(Settings::kLanguageSuffixKey);
  s.searchPaths = eng::FileUtils::shared().searchPaths();
  s.design = eng::Director::getInstance()->getWinSize();
  s.backScale = layout().backScale;
  s.interval = eng::Director::getInstance()->getAnimationInterval();
  s.scenePending = eng::Director::getInstance()->isSceneChangePending();
  return s;
}

// Takes a snapshot when the first effect is preloaded (step 8).
class PreloadWatch : public eng::RecordingAudio {
 public:
  void preloadEffect(const std::string& name) override {
    // Later preloads must not overwrite the first snapshot, as by then more steps may have run.
    // The call below still goes to the recording, whose lines a test counts.
    if (!atPreload) atPreload = snapshot();
    RecordingAudio::preloadEffect(name);
  }
  std::optional<Snapshot> atPreload;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
    eng::FileUtils::shared().setResourceRoot(dir.path());
    eng::FileUtils::shared().setSearchPaths({});
    // The pictures go into "both", one of the search paths that start-up sets. They share one
    // size, since the tests check a picture's place and not its extent.
    for (const char* name : {"Default.png", "Default-568h@2x.png", "Default-Portrait~ipad.png"}) {
      dir.write(std::string("both/") + name, pngHeader(640, 960));
    }
    // The audio engine takes ownership; the pointer kept here is borrowed and is good only while
    // this backend stays installed.
    audio =
        static_cast<PreloadWatch*>(&eng::AudioEngine::shared().setBackend(std::make_unique<PreloadWatch>()));
    // Every fetch is counted, but only the first leaves a snapshot, and that one falls within
    // start-up.
    app.setServerListFetch([this] {
      ++fetches;
      if (!atFetch) atFetch = snapshot();
    });
    // Set explicitly so that the language suffix does not follow the locale of the machine that
    // runs the tests.
    AppDelegate::setDeviceLanguage("en_US.UTF-8");
    {
      Layout cleared = layout();
      // The constants never load a scale of 0, so a snapshot that shows 0 was taken before that
      // step.
      cleared.backScale = 0;
      setLayout(cleared);
    }
  }
  void TearDown() override {
    AppDelegate::setDeviceLanguage("");
    eng::Preferences::shared().openInMemory();
    Settings::resetRunState();
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
  }

  // Starts the app and makes the first scene change.
  void start() {
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    // Launching only posts the first scene; an advance of no time lets the director make the
    // change.
    harness.advance(0);
  }
  // The layer of the running scene (its one child).
  eng::Node* runningLayer() const {
    eng::Scene* scene = harness.runningScene();
    // Null for no scene or for a child count other than one. A dynamic_cast of null is null again,
    // so showing() then answers false.
    return scene && scene->getChildrenCount() == 1 ? scene->getChildren()[0] : nullptr;
  }
  template <class T>
  bool showing() const {
    return dynamic_cast<T*>(runningLayer()) != nullptr;
  }

  TempDir dir;
  eng::testing::Harness harness;
  FakeHost host;
  PreloadWatch* audio = nullptr;
  AppDelegate app;
  int fetches = 0;
  std::optional<Snapshot> atFetch;
};

TEST_F(StartupTest, StepsRunInOrder) {
  // A size no device kind uses, so the snapshot can tell whether the resolution step has run.
  eng::Director::getInstance()->setDesignResolutionSize(100, 100, eng::ResolutionPolicy::kShowAll);
  ASSERT_TRUE(app.applicationDidFinishLaunching());

  // Step 2 comes before the language, resolution, paths, constants and sounds.
  ASSERT_TRUE(atFetch);
  EXPECT_EQ(atFetch->suffix, "");
  EXPECT_EQ(atFetch->design, eng::Size(100, 100));
  EXPECT_TRUE(atFetch->searchPaths.empty());
  EXPECT_EQ(atFetch->backScale, 0);

  // Steps 4 to 7 come before the sounds (8); 9 and 10 after them.
  ASSERT_TRUE(audio->atPreload);
  EXPECT_EQ(audio->atPreload->suffix, "_EN");
  EXPECT_EQ(audio->atPreload->design, eng::Size(640, 960));
  EXPECT_EQ(audio->atPreload->searchPaths, (std::vector<std::string>{"both", "all", "sounds"}));
  EXPECT_EQ(audio->atPreload->backScale, 5.0f / 9.0f);
  // The interval of 1/30 is set only after the sounds, so the preload must still find another
  // value.
  EXPECT_NE(audio->atPreload->interval, 1.0 / 30);
  EXPECT_FALSE(audio->atPreload->scenePending);

  EXPECT_EQ(audio->lines().size(), 7u);
  EXPECT_EQ(eng::Director::getInstance()->getAnimationInterval(), 1.0 / 30);
  EXPECT_FALSE(eng::Director::getInstance()->isDisplayStats());
  EXPECT_TRUE(eng::Director::getInstance()->isSceneChangePending());
  EXPECT_EQ(fetches, 1);
}

TEST_F(StartupTest, DesignResolutionAndSplashPictureByDeviceKind) {
  const struct {
    // A reference to the array itself, which setFrame takes and from which the frame size is
    // checked below.
    const float (&frame)[2];
    eng::Size design;
    const char* picture;
  } cases[] = {
      {FakeHost::kPhone, {640, 960}, "Default.png"},
      {FakeHost::kTallPhone, {640, 1136}, "Default-568h@2x.png"},
      {FakeHost::kTablet, {768, 1024}, "Default-Portrait~ipad.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    // The frame has to be in place before start(), which derives the design resolution and the
    // picture from it. The same app is started anew for each case.
    host.setFrame(c.frame);
    start();
    EXPECT_EQ(harness.winSize(), c.design);
    EXPECT_EQ(eng::Director::getInstance()->getFrameSize(), eng::Size(c.frame[0], c.frame[1]));
    EXPECT_STREQ(screenBackgroundPicture(), c.picture);
    ASSERT_TRUE(showing<SplashScene>());
    ASSERT_EQ(runningLayer()->getChildrenCount(), 1u);
    auto* picture = dynamic_cast<eng::Sprite*>(runningLayer()->getChildren()[0]);
    ASSERT_NE(picture, nullptr);
    // The picture sits in the middle of the design area: (320, 480) for 640 by 960.
    EXPECT_EQ(picture->getPosition(), eng::Point(c.design.width / 2, c.design.height / 2));
    EXPECT_EQ(picture->getZOrder(), 0);
  }
}

TEST_F(StartupTest, FirstRunOnAPhoneShowsTheHelpPagesThenLaterStartsTheTitle) {
  start();
  ASSERT_TRUE(showing<SplashScene>());
  // The splash holds the function that makes the scene to follow. On the later start below it
  // holds null and goes on to the title.
  EXPECT_EQ(static_cast<SplashScene*>(runningLayer())->postedScene(), &HelpLayer::scene);
  // At 1/30 s a frame, 14 frames make about 0.47 s, just short of the splash's 0.5 s.
  harness.stepFrames(14);
  EXPECT_TRUE(showing<SplashScene>());
  harness.stepFrames(2);  // the 0.5 s pass on frame 15, the change is made on 16
  EXPECT_TRUE(showing<HelpLayer>());
  EXPECT_TRUE(Settings::isShowTips());

  // Closing the pages leads through a splash to the title.
  static_cast<HelpLayer*>(runningLayer())->close();
  harness.advance(0);
  EXPECT_TRUE(showing<SplashScene>());
  harness.step(0.6);
  EXPECT_TRUE(showing<LineScene>());

  // The next start of the app.
  Settings::resetRunState();
  // The preferences were not reopened, so the mark of the first run outlives the reset of the run
  // state.
  start();
  EXPECT_TRUE(showing<SplashScene>());
  EXPECT_EQ(static_cast<SplashScene*>(runningLayer())->postedScene(), nullptr);
  harness.stepFrames(16);
  EXPECT_TRUE(showing<LineScene>());
}

TEST_F(StartupTest, FirstRunOnATabletShowsTheTitle) {
  host.setFrame(FakeHost::kTablet);
  start();
  harness.stepFrames(16);
  EXPECT_TRUE(showing<LineScene>());
  // The first run was still handled: the defaults are written, and only once.
  EXPECT_TRUE(Settings::allowEmptyJump());
  EXPECT_EQ(Settings::getPlayer(5), 5);
  EXPECT_FALSE(Settings::checkFirstRun());
}

// The language decides only where it begins with zh: "zh" alone gives _CN, but "fr_zh" gets _EN,
// as does "C".
TEST_F(StartupTest, LanguageFromTheDevice) {
  const struct {
    const char* language;
    const char* suffix;
  } cases[] = {{"zh_CN.UTF-8", "_CN"}, {"zh", "_CN"}, {"en_GB", "_EN"}, {"C", "_EN"}, {"fr_zh", "_EN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    AppDelegate::setDeviceLanguage(c.language);
    // The preferences stay open between the cases, so each start has to replace the suffix stored
    // by the one before, as when "en_GB" follows "zh".
    start();
    EXPECT_EQ(Settings::getLanguageSuffix(), c.suffix);
  }
}

TEST_F(StartupTest, SplashEmptiesTheSpriteFrameCacheOnEntering) {
  auto* texture = eng::Texture2D::create("sheet", 8, 8);
  eng::SpriteFrameCache::getInstance()->addSpriteFrame(
      eng::SpriteFrame::createWithTexture(texture, eng::Rect(0, 0, 4, 4)), "old_screen.png");
  harness.runScene(SplashScene::scene({}));
  EXPECT_EQ(eng::SpriteFrameCache::getInstance()->spriteFrameByName("old_screen.png"), nullptr);
}

TEST_F(StartupTest, BackgroundAndForeground) {
  start();
  // Drops what start-up recorded, so that each comparison sees the calls of one switch only.
  audio->clear();
  const struct {
    bool musicOn;
    // With music off, the background music is neither paused nor resumed; the effects are handled
    // in both cases.
    std::vector<std::string> background, foreground;
  } cases[] = {
      {true, {"pauseBackgroundMusic", "pauseAllEffects"}, {"resumeBackgroundMusic", "resumeAllEffects"}},
      {false, {"pauseAllEffects"}, {"resumeAllEffects"}},
  };
  // Taken after start(), which has already fetched once.
  int fetchesBefore = fetches;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.musicOn);
    Settings::setMusicOn(c.musicOn);
    app.applicationDidEnterBackground();
    EXPECT_FALSE(eng::Director::getInstance()->isAnimating());
    EXPECT_EQ(audio->lines(), c.background);
    audio->clear();
    app.applicationWillEnterForeground();
    EXPECT_TRUE(eng::Director::getInstance()->isAnimating());
    EXPECT_EQ(audio->lines(), c.foreground);
    audio->clear();
  }
  // Every return to the foreground fetches the server list again.
  EXPECT_EQ(fetches, fetchesBefore + 2);
}

}  // namespace
