// The desktop's keys and page-dot clicks, fed as the event loop feeds them, on
// the real screens.
#include "host/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "boardview/common_layer.h"
#include "engine/edit_box.h"
#include "engine/file_utils.h"
#include "engine/menu.h"
#include "engine/preferences.h"
#include "engine/scroll_layer.h"
#include "engine/testing/harness.h"
#include "host/overlay.h"
#include "host/wheel.h"
#include "localgame/game_scene.h"
#include "shell/help_layer.h"
#include "shell/line_scene.h"
#include "shell/settings.h"

namespace host_test {
namespace {

// Key presses are built as SDL events and handed to the host's key, text and dot-click functions,
// and the tests then look at what the scene did with them. The fixture owns a harness that runs
// the scenes and an overlay whose dialog answers are collected in a list, so a test can tell
// whether a dialog or the screen below took a key. press() steps one frame after its key, while
// tests that call host::pressKey or host::clickPageDot directly step the harness themselves before
// they look. The returned bool tells whether the input was taken, and it is checked alongside the
// effect.
SDL_KeyboardEvent keyDown(SDL_Keycode k, bool repeat = false) {
  SDL_KeyboardEvent e{};
  e.type = SDL_KEYDOWN;
  e.state = SDL_PRESSED;
  e.repeat = repeat ? 1 : 0;
  e.keysym.sym = k;
  return e;
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
  }
  // The answer is read before the frame runs, so it is the key's own result; the frame follows
  // whether or not the key was taken.
  bool press(SDL_Keycode k, bool repeat = false) {
    bool taken = host::pressKey(keyDown(k, repeat), overlay);
    h.stepFrames(1);
    return taken;
  }
  // Looked up afresh on each call, so it turns null once the layer has left the scene.
  HelpLayer* help() const { return dynamic_cast<HelpLayer*>(h.findByTag(LineScene::kTagHelpLayer)); }
  eng::MenuItemSprite* dropButton() const { return h.find<eng::MenuItemSprite>(LineScene::kTagDrop); }

  eng::testing::Harness h;
  // Dialog handles and results in the order they were answered. Declared before the overlay, so it
  // outlives the callback that writes to it.
  std::vector<std::pair<uint64_t, int>> answers;
  host::Overlay overlay{[this](uint64_t handle, int result) { answers.emplace_back(handle, result); }};
};

TEST_F(KeysTest, ArrowsAndPageKeysTurnTheHelpPagesAndADotClickGoesToItsPage) {
  eng::Scene* scene = HelpLayer::scene({});
  h.runScene(scene);
  eng::ScrollLayer* pages = nullptr;
  for (eng::Node* n : scene->getChildren())
    if (auto* l = dynamic_cast<HelpLayer*>(n)) pages = l->pages();
  ASSERT_NE(pages, nullptr);
  struct Step {
    SDL_Keycode key;
    int page;
  };
  // The pages run from 0 to 2. DOWN on page 2 stays there and UP on page 0 stays there, so the
  // ends do not wrap, and a letter key leaves page 1 as it is.
  const Step steps[] = {{SDLK_RIGHT, 1},  {SDLK_PAGEDOWN, 2}, {SDLK_DOWN, 2},  {SDLK_LEFT, 1},
                        {SDLK_PAGEUP, 0}, {SDLK_UP, 0},       {SDLK_RIGHT, 1}, {SDLK_a, 1}};
  for (const Step& s : steps) {
    host::pressKey(keyDown(s.key), overlay);
    h.step(1);
    EXPECT_EQ(pages->getCurrentScreen(), s.page) << SDL_GetKeyName(s.key);
  }

  const auto dots = pages->dotCentres();
  ASSERT_EQ(dots.size(), 3u);
  // dotCentres() gives points in the scroll layer's own space, while clickPageDot takes world
  // points.
  auto world = [&](int i) { return pages->convertToWorldSpace(dots[i]); };
  EXPECT_FALSE(host::clickPageDot(scene, world(0), world(2))) << "down on one dot, up on another";
  EXPECT_FALSE(host::clickPageDot(scene, eng::Point(320, 480), eng::Point(320, 480)));
  // The press is 5 across and 4 down from the dot's centre and still counts, so a click need not
  // be exact.
  EXPECT_TRUE(host::clickPageDot(scene, world(2) + eng::Point(5, -4), world(2)));
  h.step(1);
  EXPECT_EQ(pages->getCurrentScreen(), 2);
  host::clickPageDot(scene, world(0), world(0));
  h.step(1);
  EXPECT_EQ(pages->getCurrentScreen(), 0);

  // The first run's pages are a screen of their own: the back key leaves them be.
  EXPECT_FALSE(press(SDLK_ESCAPE));
  EXPECT_EQ(h.director()->getRunningScene(), scene);
}

// A layer over the help pages that steps through something, as a replay does.
class Stepper : public eng::Layer {
 public:
  std::vector<eng::StepKey> keys;
  // Returning true claims the key; the list keeps the order of arrival for the test to compare.
  bool keyStepClicked(eng::StepKey key) override {
    keys.push_back(key);
    return true;
  }
};

TEST_F(KeysTest, StepKeysGoToAScreenThatStepsBeforeThePagesBelowIt) {
  eng::Scene* scene = HelpLayer::scene({});
  h.runScene(scene);
  // The RefPtr holds its own reference and release() drops the one from new, so the stepper can
  // still be read after it is removed from the scene.
  eng::RefPtr<Stepper> stepper(new Stepper());
  stepper->release();
  stepper->init();
  stepper->setKeypadEnabled(true);
  scene->addChild(stepper.get(), 20);
  h.stepFrames(1);
  using K = eng::StepKey;
  for (SDL_Keycode k : {SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_END, SDLK_SPACE}) EXPECT_TRUE(press(k));
  EXPECT_EQ(stepper->keys, (std::vector<K>{K::kPrevious, K::kNext, K::kFirst, K::kLast, K::kPlayPause}));
  // Up and down are the pages' still; once the stepper is gone the arrows are too.
  EXPECT_TRUE(press(SDLK_DOWN));
  stepper->removeFromParent();
  EXPECT_TRUE(press(SDLK_RIGHT));
  // HOME turns no page, so with the stepper gone nothing takes it.
  EXPECT_FALSE(press(SDLK_HOME));
  // Still the first five: DOWN was not passed to the stepper as a step, and the later keys came
  // after it had left.
  EXPECT_EQ(stepper->keys.size(), 5u);
}

TEST_F(KeysTest, EscapeClosesTheHelpOverTheTitleThenTheDropDownPanel) {
  h.runScene(LineScene::scene({}));
  auto* title = dynamic_cast<LineScene*>(h.director()->getRunningScene()->getChildren().front());
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(press(SDLK_ESCAPE)) << "nothing open";

  // The panel opens first and the help over it, so two Escapes are needed and their order shows.
  title->showDrops(dropButton());
  title->showHelp(nullptr);
  h.step(1);
  ASSERT_NE(help(), nullptr);
  EXPECT_FALSE(title->titleMenu()->isEnabled());
  EXPECT_TRUE(press(SDLK_ESCAPE));
  EXPECT_EQ(help(), nullptr) << "the help pages close first";
  EXPECT_TRUE(title->titleMenu()->isEnabled());
  EXPECT_NE(dropButton()->getUserValue(), 0) << "the panel is still open";

  EXPECT_TRUE(press(SDLK_ESCAPE));
  // The button's user value is the open mark and is already clear here; the panel's removal and
  // the button's rotation are checked only after a further step.
  EXPECT_EQ(dropButton()->getUserValue(), 0);
  h.step(1);
  EXPECT_EQ(title->getChildByTag(LineScene::kDropsTag), nullptr);
  EXPECT_FLOAT_EQ(dropButton()->getRotation(), 0);
  EXPECT_FALSE(press(SDLK_ESCAPE));
}

TEST_F(KeysTest, ADialogTakesReturnAndEscapeBeforeTheScreenBelow) {
  h.runScene(LineScene::scene({}));
  auto* title = dynamic_cast<LineScene*>(h.director()->getRunningScene()->getChildren().front());
  title->showDrops(dropButton());
  h.step(1);
  // The three are shown one after another. Escape answers 5 with 1, the held repeat leaves 6
  // alone, Return answers 6 with 0, and the message stays up until the keypad's Enter.
  overlay.showDialog(5, "Rate", "Please", "", "");
  overlay.showDialog(6, "Again", "?", "", "");
  overlay.showMessage("Note", "Hello");
  EXPECT_TRUE(press(SDLK_ESCAPE));
  EXPECT_FALSE(press(SDLK_ESCAPE, true)) << "a held key answers once";
  EXPECT_TRUE(press(SDLK_RETURN));
  EXPECT_EQ(answers, (std::vector<std::pair<uint64_t, int>>{{5, 1}, {6, 0}}));
  EXPECT_TRUE(press(SDLK_RIGHT) == false && overlay.active()) << "the message is still up";
  EXPECT_NE(dropButton()->getUserValue(), 0) << "the dialogs kept the keys from the title";
  EXPECT_TRUE(press(SDLK_KP_ENTER));
  EXPECT_FALSE(overlay.active());
  EXPECT_FALSE(press(SDLK_ESCAPE, true)) << "a held Escape does nothing more";
  EXPECT_NE(dropButton()->getUserValue(), 0);
  EXPECT_TRUE(press(SDLK_ESCAPE));
  EXPECT_EQ(dropButton()->getUserValue(), 0);
}

// What an input method sends while it composes and when it commits.
SDL_Event textEvent(Uint32 type, const char* text) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, so the text goes into the member that matches the type. SDL_strlcpy cuts
  // text too long for the field and still ends it with a zero.
  if (type == SDL_TEXTEDITING)
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
  else
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  return e;
}

struct ReturnCount : eng::EditBoxDelegate {
  int returns = 0;
  // The field's text at the moment of the callback, whatever happens to the field afterwards.
  std::string atReturn;
  void editBoxReturn(eng::EditBox* box) override {
    ++returns;
    atReturn = box->getText();
  }
};

TEST_F(KeysTest, TypedAndComposedTextReachesTheFieldAndReturnSendsIt) {
  eng::Scene* scene = eng::Scene::create();
  h.runScene(scene);
  eng::EditBox* box = eng::EditBox::create(eng::Size(380, 55), "");
  ReturnCount delegate;
  box->setDelegate(&delegate);
  scene->addChild(box);
  // Nobody types while no field is being edited.
  EXPECT_FALSE(host::typeText(textEvent(SDL_TEXTINPUT, "x"), overlay));
  box->beginEditing();
  EXPECT_TRUE(host::typeText(textEvent(SDL_TEXTINPUT, "hi "), overlay));
  // The input method's composition shows but is not the text; its commit comes whole.
  EXPECT_TRUE(host::typeText(textEvent(SDL_TEXTEDITING, "zhong"), overlay));
  EXPECT_EQ(box->getComposition(), "zhong");
  EXPECT_EQ(box->getText(), "hi ");
  EXPECT_TRUE(host::typeText(textEvent(SDL_TEXTINPUT, "\xE4\xB8\xAD\xE6\x96\x87"), overlay));
  EXPECT_EQ(box->getComposition(), "");
  EXPECT_EQ(box->getText(), "hi \xE4\xB8\xAD\xE6\x96\x87");
  // One press removes a whole character: three UTF-8 bytes go and the three of the character
  // before it stay.
  EXPECT_TRUE(press(SDLK_BACKSPACE));
  EXPECT_EQ(box->getText(), "hi \xE4\xB8\xAD");
  // A dialog keeps the text from the field.
  overlay.showMessage("Note", "Hello");
  EXPECT_FALSE(host::typeText(textEvent(SDL_TEXTINPUT, "no"), overlay));
  // The first Return only closes the message, so the count stays 0; the second reaches the field,
  // sends the text and ends the editing.
  EXPECT_TRUE(press(SDLK_RETURN));
  EXPECT_EQ(delegate.returns, 0);
  EXPECT_TRUE(press(SDLK_RETURN));
  EXPECT_EQ(delegate.returns, 1);
  EXPECT_EQ(delegate.atReturn, "hi \xE4\xB8\xAD");
  EXPECT_FALSE(box->isEditing());
  // The delegate is a local, but the box lives on in the scene until the fixture is destroyed, so
  // the pointer is cleared before it dangles.
  box->setDelegate(nullptr);
}

TEST_F(KeysTest, EscapeOpensThePausePanelInAGameAndClosesItAgain) {
  eng::Preferences::shared().openInMemory();
  // Players 0 and 3 get the value 3, the other four -1. The test makes no move itself, so the game
  // has to change the board on its own for the last comparison to pass.
  for (int i = 0; i < 6; ++i) Settings::setPlayer(i, i == 0 || i == 3 ? 3 : -1);
  eng::Scene* scene = GameScene::scene({});
  h.runScene(scene);
  auto* game = dynamic_cast<GameScene*>(scene->getChildren().front());
  ASSERT_NE(game, nullptr);
  CommonLayer* board = game->layer();
  h.step(3);
  EXPECT_TRUE(press(SDLK_ESCAPE));
  EXPECT_NE(board->getChildByTag(kTagPausePanel), nullptr);
  // A copy of the cells, since the board itself changes once play goes on.
  const std::vector<uint8_t> held(board->board().cells, board->board().cells + kHoleCount);
  // Longer than the step(3) that is enough to change the board after the panel closes, so an
  // unchanged board means a pause and not a slow move.
  h.step(10);
  EXPECT_EQ(std::vector<uint8_t>(board->board().cells, board->board().cells + kHoleCount), held)
      << "the game holds";
  EXPECT_TRUE(press(SDLK_ESCAPE));
  EXPECT_EQ(board->getChildByTag(kTagPausePanel), nullptr);
  h.step(3);
  EXPECT_NE(std::vector<uint8_t>(board->board().cells, board->board().cells + kHoleCount), held) << "and goes on";

  // Over the game-over panel the key does nothing.
  board->showOverPanel({}, "msgMoves");
  EXPECT_FALSE(press(SDLK_ESCAPE));
  EXPECT_EQ(board->getChildByTag(kTagPausePanel), nullptr);
}

}  // namespace
}  // namespace host_test
