// The set-up menu on the headless director with the generated pictures.
#include <array>

#include "../shell/screens_fixture.h"
#include "engine/label.h"
#include "localgame/local_routes.h"
#include "localgame/menu_scene.h"
#include "shell/line_scene.h"

namespace {

using screens_testing::Device;
using screens_testing::ScreensTest;

// Ignores the routes and gives an empty scene: a start is recognised by this function's address,
// so no game has to be built.
eng::Scene* fakeGame(const TitleRoutes&) { return eng::Scene::create(); }

// Keeps the routes given to the scenes built here, and offers two views of the seats, the kinds on
// the buttons and those in the settings, which may differ until start is tapped.
class MenuTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    addLocalGameRoutes(routes);
    // Set after addLocalGameRoutes, so this route stands whatever that call put there.
    routes.game = &fakeGame;
    routes.purge = [this] { ++purges; };
  }
  MenuScene* menu() { return show<MenuScene>(MenuScene::scene(routes)); }
  // Writes the settings directly, without taps; called before menu(), so that the scene built
  // there finds these kinds.
  void seats(const std::array<int, 6>& kinds) {
    for (int i = 0; i < 6; ++i) Settings::setPlayer(i, kinds[i]);
  }
  // A seat button's tag is its kind: -1 None, 0 Human, 1 Dull, 2 Jumper, 3 Radical, 4 Rational, 5
  // Master, 6 Expert.
  std::array<int, 6> shownKinds(MenuScene* m) const {
    std::array<int, 6> out{};
    for (int i = 0; i < 6; ++i) out[i] = m->seatButton(i)->getTag();
    return out;
  }
  std::array<int, 6> storedKinds() const {
    std::array<int, 6> out{};
    for (int i = 0; i < 6; ++i) out[i] = Settings::getPlayer(i);
    return out;
  }
  void tapItem(int tag) { harness->tapNode(harness->findByTag(tag)); }

  TitleRoutes routes;
  int purges = 0;
};

// The title's single-game button reaches this menu, whose back reaches a title that leads here
// again and ends the hall's connections again: the routes go along each time.
TEST_F(MenuTest, TheTitleLeadsHereAndBackAgain) {
  harness->runScene(LineScene::scene(routes));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // One purge comes with each title built: the first makes 1, and the two ways back make 2 and
    // 3.
    EXPECT_EQ(purges, round);
    harness->tapNode(harness->findByTag(LineScene::kTagGameSingle));
    // What was posted is checked before time moves; the 0.6 seconds then let the change of scene
    // finish, so that layer() finds the new one.
    EXPECT_EQ(postedBySplash(), &MenuScene::scene);
    harness->step(0.6);
    ASSERT_NE(layer<MenuScene>(), nullptr);
    tapItem(MenuScene::kTagBack);
    EXPECT_EQ(postedBySplash(), &LineScene::scene);
    harness->step(0.6);
    ASSERT_NE(layer<LineScene>(), nullptr);
  }
  EXPECT_EQ(purges, 3);
}

TEST_F(MenuTest, SeatsShowTheStoredKinds) {
  // Kinds outside -1..6 show as nobody.
  seats({0, 6, -1, 7, -7, 3});
  MenuScene* m = menu();
  EXPECT_EQ(shownKinds(m), (std::array<int, 6>{0, 6, -1, -1, -1, 3}));
  const char* pictures[6] = {"btnHuman_EN.png", "btnExpert_EN.png", "btnNone_EN.png",
                             "btnNone_EN.png",  "btnNone_EN.png",   "btnRadical_EN.png"};
  // Seat 0 sits at the bottom and the numbers run anticlockwise, with y growing upwards; seat 5 is
  // at x 78, not at the 75 of seat 4 above it.
  const eng::Point at[6] = {{185, 65}, {295, 130}, {295, 250}, {185, 320}, {75, 250}, {78, 130}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(shows(m->seatButton(i), pictures[i]));
    EXPECT_EQ(m->seatButton(i)->getPosition(), at[i]);
  }
}

TEST_F(MenuTest, EightTapsBringASeatBack) {
  seats({0, 1, 2, 3, 4, 5});
  MenuScene* m = menu();
  eng::MenuItemSprite* seat = m->seatButton(2);  // Jumper
  // A tap raises the kind by one, from 2 up to 6, then wraps to -1 and climbs through 0 and 1 back
  // to 2: eight kinds, eight taps.
  const char* cycle[8] = {"Radical", "Rational", "Master", "Expert", "None", "Human", "Dull", "Jumper"};
  for (const char* name : cycle) {
    SCOPED_TRACE(name);
    harness->tapNode(seat);
    EXPECT_EQ(MenuScene::displayName(seat->getTag()), name);
    EXPECT_TRUE(shows(seat, std::string("btn") + name + "_EN.png"));
    EXPECT_TRUE(dynamic_cast<eng::Sprite*>(seat->getSelectedImage())
                    ->isFrameDisplayed(eng::SpriteFrameCache::getInstance()->spriteFrameByName(
                        std::string("btn") + name + "_hover_EN.png")));
  }
  EXPECT_EQ(seat->getTag(), 2);
  EXPECT_EQ(harness->effectsPlayed().size(), 8u);
  // Nothing is stored before start.
  harness->tapNode(seat);
  // The ninth tap is needed: after eight the button shows 2 again, the same as the stored kind,
  // and only at 3 can the two be told apart.
  EXPECT_EQ(Settings::getPlayer(2), 2);
}

TEST_F(MenuTest, OptionsAreStoredAtEachPressAndKept) {
  Settings::setEmptyJump(true);
  Settings::setShowTips(false);
  Settings::setShowFoots(true);
  menu();
  struct Row {
    int tag;
    // A getter rather than a value, so the setting is read afresh before and after the tap.
    bool (*stored)();
  };
  const Row rows[] = {{MenuScene::kTagEmptyJump, &Settings::allowEmptyJump},
                      {MenuScene::kTagShowTips, &Settings::isShowTips},
                      {MenuScene::kTagShowFoots, &Settings::isShowFoots}};
  for (const Row& row : rows) {
    auto* toggle = harness->find<eng::MenuItemToggle>(row.tag);
    ASSERT_NE(toggle, nullptr);
    // Shown first: on (0) when stored on, off (1) when stored off.
    EXPECT_EQ(toggle->getSelectedIndex(), row.stored() ? 0u : 1u);
    const bool before = row.stored();
    harness->tapNode(toggle);
    EXPECT_EQ(row.stored(), !before);
    EXPECT_EQ(toggle->getSelectedIndex(), row.stored() ? 0u : 1u);
  }
  // Back to the title and in again: the menu shows what was changed.
  tapItem(MenuScene::kTagBack);
  EXPECT_EQ(postedBySplash(), &LineScene::scene);
  menu();
  // Stored on, off, on and each flipped once gives off, on, off, which is index 1, 0, 1.
  EXPECT_EQ(harness->find<eng::MenuItemToggle>(MenuScene::kTagEmptyJump)->getSelectedIndex(), 1u);
  EXPECT_EQ(harness->find<eng::MenuItemToggle>(MenuScene::kTagShowTips)->getSelectedIndex(), 0u);
  EXPECT_EQ(harness->find<eng::MenuItemToggle>(MenuScene::kTagShowFoots)->getSelectedIndex(), 1u);
}

// The two-player rule is checked before the human rule; a refused start
// stores the seats all the same.
TEST_F(MenuTest, StartRefusals) {
  struct Case {
    std::array<int, 6> kinds;
    const char* message;
  };
  // The lone 5 in seat 3 breaks both rules and gets the two-player message, which shows the order
  // of the checks.
  const Case cases[] = {
      {{-1, -1, -1, -1, -1, -1}, "msgNeed2MorePlayers"}, {{0, -1, -1, -1, -1, -1}, "msgNeed2MorePlayers"},
      {{-1, -1, -1, 5, -1, -1}, "msgNeed2MorePlayers"},  {{1, 2, 3, 4, 5, 1}, "msgNeedHumanPlayer"},
      {{-1, 5, -1, 5, -1, -1}, "msgNeedHumanPlayer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Kinds that differ from the case's are stored first, so a match after the refusal can only
    // come from start. From 0 a seat needs seven taps to reach -1.
    seats({0, 0, 0, 0, 0, 0});
    MenuScene* m = menu();
    // Set the seats by tapping, as a player would.
    for (int i = 0; i < 6; ++i) {
      while (m->seatButton(i)->getTag() != c.kinds[i]) harness->tapNode(m->seatButton(i));
    }
    // The seat taps made sounds of their own; with those cleared, the list below holds just the
    // start button's click and the refusal.
    harness->audio().clear();
    harness->clearMessages();
    tapItem(MenuScene::kTagStart);
    harness->stepFrames(2);
    EXPECT_EQ(layer<MenuScene>(), m);
    EXPECT_EQ(harness->effectsPlayed(), (std::vector<std::string>{"click.m4a", "illegal.wav"}));
    ASSERT_EQ(harness->messages().size(), 1u);
    EXPECT_EQ(harness->messages()[0].title, Settings::getUTF8LocaleString("msgWarn"));
    EXPECT_EQ(harness->messages()[0].message, Settings::getUTF8LocaleString(c.message));
    // If the lookup handed back the key itself, the comparison above would still pass; this one
    // would not.
    EXPECT_NE(harness->messages()[0].message, c.message);  // the text, not the key
    EXPECT_EQ(storedKinds(), c.kinds);
    EXPECT_EQ(shownKinds(menu()), c.kinds);
  }
}

TEST_F(MenuTest, StartWithAHumanAndAnExpert) {
  seats({-1, -1, -1, -1, -1, -1});
  MenuScene* m = menu();
  harness->tapNode(m->seatButton(0));                              // Human
  // From -1 the first tap gives 0 and the seventh 6.
  for (int i = 0; i < 7; ++i) harness->tapNode(m->seatButton(3));  // Expert
  tapItem(MenuScene::kTagStart);
  EXPECT_TRUE(harness->messages().empty());
  EXPECT_EQ(storedKinds(), (std::array<int, 6>{0, -1, -1, 6, -1, -1}));
  EXPECT_EQ(postedBySplash(), &fakeGame);
}

TEST_F(MenuTest, TextsAndLayoutByDevice) {
  struct Case {
    Device device;
    float W, H;
  };
  for (const Case& c :
       {Case{Device::kPhone, 640, 960}, Case{Device::kTall, 640, 1136}, Case{Device::kTablet, 768, 1024}}) {
    SCOPED_TRACE(screens_testing::deviceName(c.device));
    start(c.device);
    menu();
    eng::Node* top = harness->findByTag(MenuScene::kTagTitleBar);
    EXPECT_EQ(top->getPosition(), eng::Point(0.5f * c.W, c.H));
    EXPECT_EQ(top->getAnchorPoint(), eng::Point(0.5f, 1));
    EXPECT_EQ(harness->findByTag(MenuScene::kTagSeatBoard)->getPosition(),
              eng::Point(0.5f * c.W, 0.74f * c.H));
    EXPECT_EQ(harness->findByTag(MenuScene::kTagHintBar)->getPosition(), eng::Point(0.5f * c.W, 0.5f * c.H));
    EXPECT_EQ(harness->findByTag(MenuScene::kTagShowTips)->getPosition(),
              eng::Point(0.75f * c.W, 0.3f * c.H));
    auto* label = harness->find<eng::Label>(MenuScene::kTagEmptyJumpLabel);
    EXPECT_EQ(label->getString(), "Long jumps");
    // The 85 is a fixed distance and the rest scales: at 640 by 960 the label is at (102.4, 373),
    // at 640 by 1136 at (102.4, 425.8).
    EXPECT_EQ(label->getPosition(), eng::Point(0.16f * c.W, 0.3f * c.H + 85));
    EXPECT_EQ(harness->findByTag(MenuScene::kTagStart)->getPosition(), eng::Point(0.7f * c.W, 0.09f * c.H));
    EXPECT_EQ(harness->findByTag(MenuScene::kTagBack)->getPosition(), eng::Point(0.3f * c.W, 0.09f * c.H));
    EXPECT_TRUE(shows(harness->findByTag(MenuScene::kTagStart), "btnStart_EN.png"));
  }
}

}  // namespace
