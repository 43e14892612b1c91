// The title scene on the headless director with the generated pictures.
#include <algorithm>
#include <cmath>

#include "../engine/services/temp_dir.h"
#include "screens_fixture.h"
#include "shell/help_layer.h"
#include "shell/line_scene.h"
#include "shell/os_native.h"

namespace {

using screens_testing::Device;
using screens_testing::ScreensTest;

// These two factories only need distinct addresses: the tests compare the pointer the splash holds
// with them to see which way the title went.
eng::Scene* fakeMenu(const TitleRoutes&) { return eng::Scene::create(); }
eng::Scene* fakeLogin(const TitleRoutes&) { return eng::Scene::create(); }

class TitleTest : public ScreensTest {
 protected:
  // The base class must go first, since it opens the store and builds the phone harness. The login
  // route stays unset here; the test of the game hall fills it in.
  void SetUp() override {
    ScreensTest::SetUp();
    routes.purge = [this] { ++purges; };
    routes.menu = &fakeMenu;
  }

  // Builds a new title from the routes as they stand, so a test changes routes, settings or
  // language before calling this.
  LineScene* title() { return show<LineScene>(LineScene::scene(routes)); }
  eng::Node* item(int tag) const { return harness->findByTag(tag); }
  // Finds just the open panel: one that is closing has given up its tag, though it is still a
  // child of the title while it shrinks.
  eng::Node* panel() const { return harness->findByTag(LineScene::kDropsTag); }
  // Counts open and closing panels alike by their top-centre anchor, as the tag would miss the
  // closing ones. The title must be the running scene, because the layer is used without a null
  // check.
  int panelsShown() const {
    auto* line = layer<LineScene>();
    return static_cast<int>(
        std::count_if(line->getChildren().begin(), line->getChildren().end(),
                      [](eng::Node* n) { return n->getAnchorPoint() == eng::Point(0.5f, 1); }));
  }
  std::vector<std::string> audioLines() const { return harness->audio().lines(); }

  int purges = 0;
  TitleRoutes routes;
};

TEST_F(TitleTest, LayoutByDevice) {
  struct Case {
    Device device;
    float W, H;
    bool help;
  };
  for (const Case& c : {Case{Device::kPhone, 640, 960, true}, Case{Device::kTall, 640, 1136, true},
                        Case{Device::kTablet, 768, 1024, false}}) {
    SCOPED_TRACE(screens_testing::deviceName(c.device));
    // Replaces the harness with one of this device's screen size, so nothing of the previous title
    // is left when the next is built.
    start(c.device);
    title();
    EXPECT_TRUE(shows(item(LineScene::kTagTitle), "bg_title_EN.png"));
    EXPECT_EQ(item(LineScene::kTagTitle)->getPosition(), eng::Point(0.5f * c.W, 0.7f * c.H));
    EXPECT_TRUE(shows(item(LineScene::kTagGameHall), "btnGameHall_EN.png"));
    EXPECT_EQ(item(LineScene::kTagGameHall)->getPosition(), eng::Point(0.5f * c.W, 0.45f * c.H));
    EXPECT_TRUE(shows(item(LineScene::kTagGameSingle), "btnGameSingle_EN.png"));
    EXPECT_EQ(item(LineScene::kTagGameSingle)->getPosition(), eng::Point(0.5f * c.W, 0.25f * c.H));
    // Exit (72 x 72) in the top-left corner, shown on this platform.
    EXPECT_EQ(item(LineScene::kTagExit)->getPosition(), eng::Point(36, c.H - 36));
    EXPECT_TRUE(item(LineScene::kTagExit)->isVisible());
    // Drop (80 x 80) in the top-right corner.
    EXPECT_EQ(item(LineScene::kTagDrop)->getPosition(), eng::Point(c.W - 0.64f * 80, c.H - 0.6f * 80));
    eng::Node* help = item(LineScene::kTagHelp);
    // The tablet has no help button, so the lookup gives null there. ASSERT stops the test on a
    // mismatch, and the position is read only where the button exists.
    ASSERT_EQ(help != nullptr, c.help);
    if (help) {
      EXPECT_EQ(help->getPosition(), eng::Point(0.75f * c.W, c.H - 0.6f * 80));
    }
  }
}

TEST_F(TitleTest, ChineseTitlePictures) {
  // start() has chosen English already; the language must change before title() because the
  // pictures are picked while the scene is built.
  Settings::loadLanguageDefault(1);
  title();
  EXPECT_TRUE(shows(item(LineScene::kTagTitle), "bg_title_CN.png"));
  EXPECT_TRUE(shows(item(LineScene::kTagGameSingle), "btnGameSingle_CN.png"));
}

TEST_F(TitleTest, EnteringPurgesTheHallAndStartsMusic) {
  title();
  EXPECT_EQ(purges, 1);
  EXPECT_EQ(audioLines().back(), "setBackgroundMusicVolume 0.5");
  EXPECT_NE(std::find(audioLines().begin(), audioLines().end(), "playBackgroundMusic back.mp3 loop"),
            audioLines().end());

  // Music off: the title stops whatever plays and starts nothing.
  Settings::setMusicOn(false);
  harness->audio().clear();
  title();
  // The hall is purged on each entry to the title, whether or not music is on.
  EXPECT_EQ(purges, 2);
  EXPECT_EQ(audioLines(), std::vector<std::string>{"stopBackgroundMusic"});
}

// However fast the drop button is tapped, it ends at 0 (closed) or 180 (open)
// and only the last opened panel keeps the tag.
TEST_F(TitleTest, DropButtonTaps) {
  struct Case {
    int taps;
    float angle;
    bool open;
  };
  for (const Case& c : {Case{1, 180, true}, Case{2, 0, false}, Case{3, 180, true}, Case{4, 0, false}}) {
    SCOPED_TRACE(c.taps);
    title();
    eng::Node* drop = item(LineScene::kTagDrop);
    for (int i = 0; i < c.taps; ++i) {
      harness->tapNode(drop);
      // Two frames are much shorter than the button's turn, so the next tap lands while the
      // previous animation is still running.
      harness->stepFrames(2);
    }
    // The open state flips with the tap itself, not at the end of the animation; that is why it
    // can be checked before the half second below.
    EXPECT_EQ(drop->getUserValue() != 0, c.open);
    EXPECT_EQ(panel() != nullptr, c.open);
    harness->step(0.5);
    // Compared modulo a full turn, so 180 and 540 both count as open, and 0 and 360 both as
    // closed.
    EXPECT_FLOAT_EQ(std::fmod(drop->getRotation(), 360.0f), c.angle);
    EXPECT_EQ(panelsShown(), c.open ? 1 : 0);
    if (c.open) {
      EXPECT_FLOAT_EQ(panel()->getScaleY(), 1.0f);
      // The panel hangs from its top edge, 48 below the centre of the button, and at full vertical
      // scale once the opening has finished.
      EXPECT_FLOAT_EQ(panel()->getPositionY(), drop->getPositionY() - 0.6f * 80);
    }
  }
}

TEST_F(TitleTest, ThirdTapOpensWhileTheOldPanelShrinks) {
  title();
  eng::Node* drop = item(LineScene::kTagDrop);
  harness->tapNode(drop);
  harness->step(0.5);
  // This pointer is good only while the old panel is shrinking. After the last half second the
  // panel has been removed and must not be touched.
  eng::Node* first = panel();
  harness->tapNode(drop);
  harness->stepFrames(1);
  // The closing panel drops its tag at once, which lets the next tap open a new panel instead of
  // finding the old one.
  EXPECT_EQ(first->getTag(), 0);
  EXPECT_EQ(panel(), nullptr);
  harness->tapNode(drop);
  harness->stepFrames(1);
  ASSERT_NE(panel(), nullptr);
  EXPECT_NE(panel(), first);
  EXPECT_EQ(panelsShown(), 2);
  harness->step(0.5);
  EXPECT_EQ(panelsShown(), 1);
}

TEST_F(TitleTest, PanelMusicSwitch) {
  title();
  harness->tapNode(item(LineScene::kTagDrop));
  harness->step(0.5);
  auto* music = harness->find<eng::MenuItemToggle>(LineScene::kTagMusic);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->getSelectedIndex(), 0u);

  harness->audio().clear();
  harness->tapNode(music);
  EXPECT_FALSE(Settings::isMusicOn());
  // Off is stored as -1 and on as 0, so a store without the key reads as on.
  EXPECT_EQ(eng::Preferences::shared().getInteger(Settings::kMusicKey), -1);
  EXPECT_EQ(music->getSelectedIndex(), 1u);
  // The order matters: the click is played first, then the music stops.
  EXPECT_EQ(audioLines(), (std::vector<std::string>{"playEffect click.m4a", "stopBackgroundMusic"}));

  harness->audio().clear();
  harness->tapNode(music);
  EXPECT_TRUE(Settings::isMusicOn());
  EXPECT_EQ(music->getSelectedIndex(), 0u);
  EXPECT_NE(std::find(audioLines().begin(), audioLines().end(), "playBackgroundMusic back.mp3 loop"),
            audioLines().end());
}

TEST_F(TitleTest, PanelSoundSwitchAndStoredStates) {
  Settings::setMusicOn(false);
  title();
  harness->tapNode(item(LineScene::kTagDrop));
  harness->step(0.5);
  // The switches open on what is stored: music crossed, sound plain.
  EXPECT_EQ(harness->find<eng::MenuItemToggle>(LineScene::kTagMusic)->getSelectedIndex(), 1u);
  auto* sound = harness->find<eng::MenuItemToggle>(LineScene::kTagSound);
  EXPECT_EQ(sound->getSelectedIndex(), 0u);

  // Off: the first click is heard, the one after it not; on: the other way round.
  harness->audio().clear();
  harness->tapNode(sound);
  EXPECT_FALSE(Settings::isSoundOn());
  // One click is recorded in either direction, because SoundApp::playEffect() drops whatever is
  // asked for while the sound switch is off.
  EXPECT_EQ(harness->effectsPlayed(), (std::vector<std::string>{"click.m4a"}));
  harness->audio().clear();
  harness->tapNode(sound);
  EXPECT_TRUE(Settings::isSoundOn());
  EXPECT_EQ(harness->effectsPlayed(), (std::vector<std::string>{"click.m4a"}));
}

TEST_F(TitleTest, StoreLinks) {
  title();
  harness->tapNode(item(LineScene::kTagDrop));
  harness->step(0.5);
  harness->tapNode(item(LineScene::kTagRank));
  harness->tapNode(item(LineScene::kTagMoreGames));
  // The fake host records the addresses in the order of the taps instead of opening them, so the
  // whole list can be compared.
  EXPECT_EQ(host.urlsOpened, (std::vector<std::string>{"market://details?id=com.quorvatek.sternhalma",
                                                       "market://search?q=pub:Quorvatek Inc."}));
}

TEST_F(TitleTest, SingleGameGoesToTheMenuThroughTheSplash) {
  title();
  harness->tapNode(item(LineScene::kTagGameSingle));
  EXPECT_EQ(postedBySplash(), &fakeMenu);
  EXPECT_EQ(harness->effectsPlayed(), (std::vector<std::string>{"click.m4a"}));
}

TEST_F(TitleTest, GameHall) {
  // No network: the title stays as it is; the host is asked with the flag on.
  host.networkOpen = false;
  title();
  harness->tapNode(item(LineScene::kTagGameHall));
  harness->stepFrames(1);
  // The host is asked once, with true; the rating prompt asks the same question with false.
  EXPECT_EQ(host.networkFlags, std::vector<bool>{true});
  EXPECT_NE(layer<LineScene>(), nullptr);
  EXPECT_TRUE(harness->messages().empty());

  host.networkOpen = true;
  routes.login = &fakeLogin;
  title();
  harness->tapNode(item(LineScene::kTagGameHall));
  EXPECT_EQ(postedBySplash(), &fakeLogin);
}

TEST_F(TitleTest, ExitTurnsTheButtonThenEndsWithTheStoreFlushed) {
  TempDir dir;
  // The store must be a file here: a flush leaves no trace that could be checked in memory.
  eng::Preferences::shared().open(dir.file("prefs.xml"));
  title();
  // A value set without a flush is on disk once the app has ended.
  eng::Preferences::shared().setInteger("unflushed", 5);
  eng::Node* exit = item(LineScene::kTagExit);
  harness->tapNode(exit);
  harness->step(0.5);
  // The turn is still under way after 0.5 seconds and the director ends by 0.7, so the app does
  // not quit on the tap itself.
  EXPECT_FALSE(harness->director()->hasEnded());
  harness->step(0.2);
  EXPECT_TRUE(harness->director()->hasEnded());
  EXPECT_FLOAT_EQ(exit->getRotation(), 360);
  // A second Preferences object reads the file, so it sees only what was flushed and not the
  // values the shared store holds in memory.
  EXPECT_EQ(eng::Preferences(dir.file("prefs.xml")).getInteger("unflushed"), 5);
}

TEST_F(TitleTest, HelpOverTheTitle) {
  LineScene* line = title();
  harness->tapNode(item(LineScene::kTagDrop));
  harness->step(0.5);
  harness->tapNode(item(LineScene::kTagHelp));
  auto* help = harness->find<HelpLayer>(LineScene::kTagHelpLayer);
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->getFromGame());
  EXPECT_EQ(help->getZOrder(), 15);
  // The help layer carries the title's menu as its user data. The menu is disabled while the pages
  // show and enabled again when the start button closes them.
  EXPECT_EQ(help->getUserData(), line->titleMenu());
  EXPECT_FALSE(line->titleMenu()->isEnabled());

  // Nothing below the pages reacts while they show: neither the title's
  // buttons nor the open drop-down panel.
  harness->audio().clear();
  harness->tapNode(item(LineScene::kTagGameSingle));
  harness->tapNode(item(LineScene::kTagMusic));
  harness->stepFrames(1);
  // The same LineScene still runs, so the tap on the single game button started no scene change.
  EXPECT_EQ(layer<LineScene>(), line);
  EXPECT_TRUE(Settings::isMusicOn());
  EXPECT_TRUE(harness->effectsPlayed().empty());

  help->pages()->moveToPageImmediately(HelpLayer::kPageCount - 1);
  harness->tapNode(harness->findByTag(HelpLayer::kTagStart));
  harness->stepFrames(1);
  // Opened from the title, the start button only removes the help layer; no splash is involved and
  // the title below is the same one as before.
  EXPECT_EQ(harness->findByTag(LineScene::kTagHelpLayer), nullptr);
  EXPECT_TRUE(line->titleMenu()->isEnabled());
  harness->tapNode(item(LineScene::kTagGameSingle));
  EXPECT_EQ(postedBySplash(), &fakeMenu);
}

}  // namespace
