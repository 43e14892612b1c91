// The help pages on the headless director with the generated pictures.
#include "../engine/services/temp_dir.h"
#include "engine/label.h"
#include "screens_fixture.h"
#include "shell/app_delegate.h"
#include "shell/help_layer.h"
#include "shell/line_scene.h"

namespace {

using screens_testing::Device;
using screens_testing::ScreensTest;

class HelpTest : public ScreensTest {
 protected:
  // No routes are passed, so the layer runs on its own: getFromGame() is false, its user data is
  // null, and its start button leads to the title.
  HelpLayer* help() { return show<HelpLayer>(HelpLayer::scene({})); }
  eng::Node* startButton() const { return harness->findByTag(HelpLayer::kTagStart); }
};

TEST_F(HelpTest, ThreePagesWithTipsAndAStartButtonOnTheLast) {
  HelpLayer* h = help();
  EXPECT_FALSE(h->getFromGame());
  EXPECT_EQ(h->getUserData(), nullptr);
  EXPECT_EQ(h->getColor(), eng::Color3B(195, 195, 195));
  for (int i = 0; i < HelpLayer::kPageCount; ++i) {
    SCOPED_TRACE(i);
    eng::Layer* page = h->page(i);
    ASSERT_NE(page, nullptr);
    // Picture names count from 1 but pages and tip keys count from 0, so page 0 pairs help01.png
    // with msgHelpTips_00.
    EXPECT_TRUE(shows(page->getChildByTag(HelpLayer::kTagPicture), "help0" + std::to_string(i + 1) + ".png"));
    EXPECT_EQ(page->getChildByTag(HelpLayer::kTagPicture)->getPosition(), eng::Point(320, 576));
    eng::Node* bar = page->getChildByTag(HelpLayer::kTagTipBar);
    EXPECT_EQ(bar->getPosition(), eng::Point(320, 624));
    auto* tip = dynamic_cast<eng::Label*>(bar->getChildByTag(HelpLayer::kTagTip));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getString(), Settings::getUTF8LocaleString("msgHelpTips_0" + std::to_string(i)));
    EXPECT_EQ(tip->getColor(), eng::Color3B(0, 90, 140));
    EXPECT_EQ(page->getChildByTag(HelpLayer::kTagMenu) != nullptr, i == HelpLayer::kPageCount - 1);
  }
  EXPECT_TRUE(shows(startButton(), "btnStart_EN.png"));
  EXPECT_EQ(startButton()->getPosition(), eng::Point(320, 0.18f * 960));
}

// A tip wider than its bar is shrunk to fit between the bar's rounded ends; a
// shorter one keeps its size.
TEST_F(HelpTest, TipsFitTheirBar) {
  TempDir dir;
  dir.write("strings_EN.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>msgHelpTips_00</key><string>Short</string>"
            "<key>msgHelpTips_01</key><string>" +
                std::string(120, 'w') +
                "</string>"
                "</dict></plist>");
  // The temporary directory comes first in the search path, so its strings_EN.xml hides the
  // generated one while pictures still come from the other directories.
  eng::FileUtils::shared().setSearchPaths({dir.path(), "both", "all", "sounds"});
  // Texts are loaded once per run. Without this reset, a table already filled from the generated
  // file would be kept and the two test tips never read.
  Settings::resetRunState();
  Settings::loadLanguageDefault(0);
  HelpLayer* h = help();
  auto tip = [&](int i) {
    return h->page(i)->getChildByTag(HelpLayer::kTagTipBar)->getChildByTag(HelpLayer::kTagTip);
  };
  const eng::Size bar = h->page(0)->getChildByTag(HelpLayer::kTagTipBar)->getContentSize();
  // Each rounded end has a radius of half the bar's height, so the two together take one full
  // height from the width.
  const float room = bar.width - bar.height;
  EXPECT_FLOAT_EQ(tip(0)->getScale(), 1.0f);
  EXPECT_LT(tip(0)->getContentSize().width, room);
  EXPECT_LT(tip(1)->getScale(), 1.0f);
  // getContentSize() ignores scale, so the drawn width is content width times scale; a shrunk tip
  // must fill the room exactly, not merely fit in it.
  EXPECT_NEAR(tip(1)->getContentSize().width * tip(1)->getScale(), room, 0.01);
}

TEST_F(HelpTest, SwipedToTheLastPageTheStartButtonLeadsToTheTitle) {
  HelpLayer* h = help();
  eng::ScrollLayer* pages = h->pages();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->getPagesIndicatorPosition(), eng::Point(320, 20));
  EXPECT_EQ(pages->getZOrder(), 1);
  for (int page = 1; page < HelpLayer::kPageCount; ++page) {
    // A swipe of 480 to the left, three quarters of the 640 wide screen, turns one page; the half
    // second after it lets the page settle before the index is read.
    harness->drag(eng::Point(560, 400), eng::Point(80, 400), 8);
    harness->step(0.5);
    EXPECT_EQ(pages->getCurrentScreen(), page);
  }
  harness->tapNode(startButton());
  EXPECT_EQ(harness->effectsPlayed(), std::vector<std::string>{"click.m4a"});
  // postedBySplash() also returns null when no splash is showing, so this line alone proves
  // little; the LineScene found 0.6 seconds later confirms where the button led.
  EXPECT_EQ(postedBySplash(), nullptr);  // the title
  harness->step(0.6);
  EXPECT_NE(layer<LineScene>(), nullptr);
}

// The whole start-up: a first run on a phone shows the help pages before the
// title; on a tablet the title comes at once; later runs show the title.
TEST_F(HelpTest, FirstRunByDevice) {
  struct Case {
    Device device;
    bool helpFirst;
  };
  for (const Case& c :
       {Case{Device::kPhone, true}, Case{Device::kTall, true}, Case{Device::kTablet, false}}) {
    SCOPED_TRACE(screens_testing::deviceName(c.device));
    // The store is emptied once per device, not per run. Otherwise the phone's first run would
    // make the tall phone's first run count as a later one.
    eng::Preferences::shared().openInMemory();
    for (int run = 0; run < 2; ++run) {
      // start() builds a new harness and clears the run state but keeps the store, which is what a
      // second launch of the app sees.
      start(c.device);
      AppDelegate app;
      ASSERT_TRUE(app.applicationDidFinishLaunching());
      harness->stepFrames(1);
      harness->step(0.6);
      const bool helpShown = layer<HelpLayer>() != nullptr;
      EXPECT_EQ(helpShown, c.helpFirst && run == 0) << "run " << run;
      if (helpShown) {
        layer<HelpLayer>()->pages()->moveToPageImmediately(HelpLayer::kPageCount - 1);
        harness->tapNode(startButton());
        harness->step(0.7);
      }
      EXPECT_NE(layer<LineScene>(), nullptr) << "run " << run;
    }
  }
}

}  // namespace
