/*
 * Checks who hears a touch or the back key, and in what order, by letting layers append to a
 * shared log that is compared with an expected list. One-by-one layers are offered a new touch
 * first, in priority order, and may claim and swallow it; all-at-once layers then receive what is
 * left as a set. Menus join the first group at a priority of their own. The back key goes down
 * from the layer that entered last until one handles it. Clearing the log between steps makes a
 * comparison cover just the latest step.
 */
#include <gtest/gtest.h>

#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

// A layer that logs its touch events as "<name>:<event>" and claims targeted touches
// when told to.
class TouchLog : public Layer {
 public:
  // Returns an autoreleased layer, so a parent must take it to keep it. Touches are switched on
  // after mode, priority and swallowing are set, yet the layer is registered only once it is in
  // the running scene. The log is borrowed and must outlive the layer.
  static TouchLog* create(std::string name, std::vector<std::string>* log, TouchMode mode, int priority = 0,
                          bool claims = true, bool swallows = true) {
    auto* l = new TouchLog();
    l->init();
    l->name_ = std::move(name);
    l->log_ = log;
    l->claims_ = claims;
    l->setTouchMode(mode);
    l->setTouchPriority(priority);
    l->setSwallowsTouches(swallows);
    l->setTouchEnabled(true);
    l->autorelease();
    return l;
  }
  // The answer decides the rest: a layer that returns false here hears no move or end of this
  // touch.
  bool onTouchBegan(Touch*) override {
    add("began");
    return claims_;
  }
  void onTouchMoved(Touch*) override { add("moved"); }
  void onTouchEnded(Touch*) override { add("ended"); }
  void onTouchCancelled(Touch*) override { add("cancelled"); }
  // The set's size goes into the log, so "began*2" means two touches in one call.
  void onTouchesBegan(const TouchSet& t) override { add("began*" + std::to_string(t.size())); }
  void onTouchesMoved(const TouchSet& t) override { add("moved*" + std::to_string(t.size())); }
  void onTouchesEnded(const TouchSet& t) override { add("ended*" + std::to_string(t.size())); }
  void onTouchesCancelled(const TouchSet& t) override { add("cancelled*" + std::to_string(t.size())); }
  Point last;

 private:
  void add(const std::string& e) { log_->push_back(name_ + ":" + e); }
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
  bool claims_ = true;
};

using TouchTest = EngineTest;
using Mode = Layer::TouchMode;

// Without a claim, the swallow flag has no effect: the standard layer still gets the touch, and
// the targeted one hears no end.
TEST_F(TouchTest, TargetedBeforeStandardAndSwallowingHidesTheTouch) {
  struct Case {
    const char* name;
    bool claims, swallows;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"claims and swallows", true, true, {"t:began", "t:ended"}},
      {"claims, does not swallow", true, false, {"t:began", "s:began*1", "t:ended", "s:ended*1"}},
      {"does not claim", false, true, {"t:began", "s:began*1", "s:ended*1"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // The priorities are set against the expected order: -1000 for the standard layer and 10 for
    // the targeted one. The targeted layer still comes first, so mode outranks priority.
    auto* s = TouchLog::create("s", &log, Mode::kAllAtOnce, -1000);
    auto* t = TouchLog::create("t", &log, Mode::kOneByOne, 10, c.claims, c.swallows);
    layer->addChild(s);
    layer->addChild(t);
    h.tap({100, 100});
    EXPECT_EQ(log, c.expected) << c.name;
    // Both layers leave before the next case, or they would log its tap as well.
    s->removeFromParent();
    t->removeFromParent();
  }
}

TEST_F(TouchTest, LowerPriorityNumberComesFirstAndNewestAmongEquals) {
  // None of these layers claims, so a touch passes through all four and the log shows the full
  // order.
  auto* p5 = TouchLog::create("p5", &log, Mode::kOneByOne, 5, false);
  layer->addChild(p5);
  layer->addChild(TouchLog::create("a0", &log, Mode::kOneByOne, 0, false));
  layer->addChild(TouchLog::create("b0", &log, Mode::kOneByOne, 0, false));
  layer->addChild(TouchLog::create("m1", &log, Mode::kOneByOne, -1, false));
  h.touchDown({1, 1});
  // Both a0 and b0 have priority 0, and b0 was added later, so it is asked first.
  EXPECT_EQ(log, (std::vector<std::string>{"m1:began", "b0:began", "a0:began", "p5:began"}));
  log.clear();
  p5->setTouchPriority(-5);  // takes effect at once
  // The first touch is still down, so this one needs an id of its own.
  h.touchDown({2, 2}, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"p5:began", "m1:began", "b0:began", "a0:began"}));
}

TEST_F(TouchTest, OnlyTheClaimerGetsTheRestOfItsTouch) {
  auto* first = TouchLog::create("first", &log, Mode::kOneByOne, 0, false);
  // It claims without swallowing, so the third layer is offered the touch as well and both follow
  // it to the end. The first declined and hears just the beginning.
  auto* second = TouchLog::create("second", &log, Mode::kOneByOne, 1, true, false);
  auto* third = TouchLog::create("third", &log, Mode::kOneByOne, 2, true);
  layer->addChild(first);
  layer->addChild(second);
  layer->addChild(third);
  h.drag({1, 1}, {50, 50}, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"first:began", "second:began", "third:began", "second:moved",
                                           "third:moved", "second:ended", "third:ended"}));
}

TEST_F(TouchTest, StandardHandlersGetTheUnclaimedTouchesOfASet) {
  auto* t = TouchLog::create("t", &log, Mode::kOneByOne, 0, true);
  auto* s = TouchLog::create("s", &log, Mode::kAllAtOnce);
  layer->addChild(t);
  layer->addChild(s);
  h.touchDown({1, 1}, 1);  // claimed and swallowed
  log.clear();
  // Both touches arrive in one call, but a targeted layer is asked about them singly. It swallows
  // both, so the standard layer is not called with an empty set.
  h.director()->handleTouchesBegin({{2, {5, 5}}, {3, {6, 6}}});
  // Two new touches: t claims both one by one.
  EXPECT_EQ(log, (std::vector<std::string>{"t:began", "t:began"}));
  log.clear();
  // Switching the layer off also drops its claim on touch 1, which is still down.
  t->setTouchEnabled(false);
  h.director()->handleTouchesBegin({{4, {5, 5}}, {5, {6, 6}}});
  EXPECT_EQ(log, (std::vector<std::string>{"s:began*2"}));
  log.clear();
  h.director()->handleTouchesMove({{1, {7, 7}}, {4, {8, 8}}, {5, {9, 9}}});
  // Touch 1 now reaches the standard layer in the set, although that layer did not hear it begin.
  EXPECT_EQ(log, (std::vector<std::string>{"s:moved*3"}));  // t is gone: nothing claims 1 any more
}

TEST_F(TouchTest, LayerTouchesFollowTheSceneAndTheSwitch) {
  TouchDispatcher* disp = h.director()->getTouchDispatcher();
  auto* l = TouchLog::create("l", &log, Mode::kAllAtOnce);
  // The cast selects which of the layer's delegate bases the dispatcher is asked about.
  EXPECT_FALSE(disp->isRegistered(static_cast<StandardTouchDelegate*>(l)));  // not running yet
  layer->addChild(l);
  EXPECT_TRUE(disp->isRegistered(static_cast<StandardTouchDelegate*>(l)));
  l->setTouchEnabled(false);  // at once
  EXPECT_FALSE(disp->isRegistered(static_cast<StandardTouchDelegate*>(l)));
  h.tap({1, 1});
  EXPECT_TRUE(log.empty());
  l->setTouchEnabled(true);
  h.tap({1, 1});
  EXPECT_EQ(log, (std::vector<std::string>{"l:began*1", "l:ended*1"}));
  // The extra reference keeps the layer alive after removal, so its pointer can still be checked.
  RefPtr<Layer> keep(l);
  l->removeFromParent();
  EXPECT_FALSE(disp->isRegistered(static_cast<StandardTouchDelegate*>(l)));
}

TEST_F(TouchTest, InvisibleLayersTakeNoTouches) {
  auto* t = TouchLog::create("t", &log, Mode::kOneByOne);
  auto* s = TouchLog::create("s", &log, Mode::kAllAtOnce);
  Node* holder = addNode();
  holder->addChild(t);
  holder->addChild(s);
  // Hiding the parent is enough; the two layers themselves stay visible.
  holder->setVisible(false);
  h.tap({1, 1});
  EXPECT_TRUE(log.empty());
  holder->setVisible(true);
  h.touchDown({1, 1});
  // Visibility counts when a touch begins. The claim made while visible still brings the end, and
  // the swallowed touch stays hidden from the other layer.
  holder->setVisible(false);  // a claimed touch still ends
  h.touchUp({1, 1});
  EXPECT_EQ(log, (std::vector<std::string>{"t:began", "t:ended"}));
}

TEST_F(TouchTest, TouchesArriveInDesignCoordinatesAndUnknownIdsAreDropped) {
  // The height matches, so the scale is 1 and the spare width is split: (1280-640)/2=320.
  testing::Harness wide(Size(640, 960), Size(1280, 960));  // pillarboxed by 320 on each side
  Scene* sc = Scene::create();
  struct Where : Layer {
    bool onTouchBegan(Touch* t) override {
      at = t->getLocation();
      return true;
    }
    void onTouchEnded(Touch* t) override { ended = t->getLocation(); }
    Point at, ended;
  };
  auto* w = new Where();
  w->init();
  w->autorelease();
  w->setTouchMode(Layer::TouchMode::kOneByOne);
  w->setTouchEnabled(true);
  sc->addChild(w);
  wide.runScene(sc);
  Director* d = wide.director();
  d->handleTouchesBegin({{7, {320, 0}}});
  // Screen y grows downwards and design y upwards, so (320,0) becomes (320-320, 960-0), the top
  // left corner.
  EXPECT_EQ(w->at, Point(0, 960));
  d->handleTouchesEnd({{8, {0, 0}}});        // never began
  d->handleTouchesBegin({{7, {400, 400}}});  // already down
  // The repeated begin was dropped; otherwise the point would have moved to (80,560).
  EXPECT_EQ(w->at, Point(0, 960));
  d->handleTouchesEnd({{7, {960, 960}}});
  // The opposite corner: 960-320=640 across and 960-960=0 up.
  EXPECT_EQ(w->ended, Point(640, 0));
}

// Menus at -128 against a view at -129 and a standard layer.
class MenuTouchTest : public EngineTest {
 protected:
  // The texture is made from a name and a size, so no picture file is needed. The menu sits at the
  // origin, which makes the item's position usable as the tap point.
  void SetUp() override {
    EngineTest::SetUp();
    Texture2D* tex = Texture2D::create("button", 100, 40);
    auto face = [&] { return Sprite::createWithTexture(tex); };
    item = MenuItemSprite::create(face(), face(), [this](Ref*) { log.push_back("item"); });
    item->setPosition({200, 200});
    menu = Menu::create({item});
    menu->setPosition({0, 0});
    layer->addChild(menu);
  }
  // Plain pointers, valid while the layer keeps the menu and the menu keeps the item.
  MenuItemSprite* item = nullptr;
  Menu* menu = nullptr;
};

TEST_F(MenuTouchTest, AViewAtMinus129ComesBeforeTheMenu) {
  for (bool viewClaims : {true, false}) {
    log.clear();
    // The view swallows by default, so when it claims the tap, the menu is not reached and the
    // item does not fire. When it declines, the menu takes the tap.
    auto* view = TouchLog::create("view", &log, Mode::kOneByOne, kScrollHandlerPriority, viewClaims);
    auto* under = TouchLog::create("under", &log, Mode::kAllAtOnce);
    layer->addChild(under);
    layer->addChild(view);
    h.tap({200, 200});
    if (viewClaims) {
      EXPECT_EQ(log, (std::vector<std::string>{"view:began", "view:ended"}));
    } else {
      EXPECT_EQ(log, (std::vector<std::string>{"view:began", "item"}));  // the menu swallows
    }
    view->removeFromParent();
    under->removeFromParent();
  }
}

TEST_F(MenuTouchTest, TouchesMissingTheItemsGoToStandardHandlers) {
  layer->addChild(TouchLog::create("under", &log, Mode::kAllAtOnce));
  // A menu claims a touch only where an item lies, so this tap passes through to the standard
  // layer.
  h.tap({400, 400});
  EXPECT_EQ(log, (std::vector<std::string>{"under:began*1", "under:ended*1"}));
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// A layer that logs the back key as "<name>:back" and handles it when told to;
// `leaves` makes it take itself off the screen while handling it.
class BackLog : public Layer {
 public:
  // The two flags are separate: a layer may leave the screen and handle the key in the same call.
  static BackLog* create(std::string name, std::vector<std::string>* log, bool handles, bool leaves = false) {
    auto* l = new BackLog();
    l->init();
    l->name_ = std::move(name);
    l->log_ = log;
    l->handles_ = handles;
    l->leaves_ = leaves;
    l->setKeypadEnabled(true);
    l->autorelease();
    return l;
  }
  bool keyBackClicked() override {
    log_->push_back(name_ + ":back");
    // The object is still used after it leaves its parent, as handles_ is read next, so the caller
    // must hold a reference during the call.
    if (leaves_) removeFromParent();
    return handles_;
  }

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
  bool handles_ = false, leaves_ = false;
};

using KeypadTest = EngineTest;

TEST_F(KeypadTest, BackKeyGoesToTheLayerEnteredLastFirstUntilOneHandlesIt) {
  Director* d = h.director();
  EXPECT_FALSE(d->handleBackKey()) << "nobody listens";
  auto* below = BackLog::create("below", &log, true);
  auto* above = BackLog::create("above", &log, false);
  layer->addChild(below);
  layer->addChild(above);
  // The upper layer hears the key but declines it, so it goes on to the lower one, which handles
  // it.
  EXPECT_TRUE(d->handleBackKey());
  EXPECT_EQ(log, (std::vector<std::string>{"above:back", "below:back"}));

  // An overlay that handles the key and goes with it: the one below does not hear it.
  log.clear();
  layer->addChild(BackLog::create("overlay", &log, true, true));
  EXPECT_TRUE(d->handleBackKey());
  // The overlay left during the first press, so the second starts again at the layer beneath it.
  EXPECT_TRUE(d->handleBackKey());
  EXPECT_EQ(log, (std::vector<std::string>{"overlay:back", "above:back", "below:back"}));

  // Switched off, or off the screen, a layer hears nothing.
  log.clear();
  below->setKeypadEnabled(false);
  // The one layer still listening declines, so the result is false although the key was heard.
  EXPECT_FALSE(d->handleBackKey());
  // Without this reference the layer could be destroyed on removal, and it is added again below.
  RefPtr<Layer> keep(above);
  above->removeFromParent();
  below->setKeypadEnabled(true);
  EXPECT_TRUE(d->handleBackKey());
  // The first press reached only the one still on; the second only the one left.
  EXPECT_EQ(log, (std::vector<std::string>{"above:back", "below:back"}));
  layer->addChild(above);  // back on the screen: heard again, first
  log.clear();
  d->handleBackKey();
  EXPECT_EQ(log, (std::vector<std::string>{"above:back", "below:back"}));
}

}  // namespace
}  // namespace eng
