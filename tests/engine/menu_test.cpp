/*
 * Sends touches to a menu and checks which item looks pressed and whose callback runs. The fixture
 * puts two items on the running layer, and their callbacks add their names to the shared log, so
 * an empty log means that nothing was activated. Tests send a down, moves and an up, or a whole
 * tap, and compare the log afterwards. Toggle, label and image items get tests of their own.
 */
#include "engine/menu.h"

#include <gtest/gtest.h>

#include "engine/sprite.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

// Two 100 x 40 items side by side at (100, 100) and (300, 100) in a menu at (0, 0).
class MenuTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tex = Texture2D::create("button", 100, 40);
    a = makeItem("a");
    b = makeItem("b");
    a->setPosition({100, 100});
    b->setPosition({300, 100});
    menu = Menu::create({a, b});
    menu->setPosition({0, 0});
    layer->addChild(menu);
  }
  // A new sprite each time: an item shows one face and hides the others, so they cannot be the
  // same object.
  Sprite* face() { return Sprite::createWithTexture(tex); }
  MenuItemSprite* makeItem(const std::string& name) {
    return MenuItemSprite::create(face(), face(), face(), [this, name](Ref*) { log.push_back(name); });
  }
  Texture2D* tex = nullptr;
  MenuItemSprite* a = nullptr;
  MenuItemSprite* b = nullptr;
  Menu* menu = nullptr;
};

TEST_F(MenuTest, TracksTheFingerAndActivatesWhereItEnds) {
  struct Case {
    const char* name;
    std::vector<Point> path;  // down, moves..., up
    std::vector<std::string> activated;
  };
  // Item a covers x 50 to 150 and y 80 to 120; b covers x 250 to 350. The down must hit an item or
  // the rest of the touch is ignored, moves change the selection, and the up activates only the
  // item selected at that moment, if it lies under the finger.
  const Case cases[] = {
      {"tap", {{100, 100}, {100, 100}}, {"a"}},
      {"edge counts", {{50, 80}, {50, 80}}, {"a"}},
      {"slide to the other item", {{100, 100}, {200, 100}, {300, 110}, {300, 110}}, {"b"}},
      {"slide off", {{100, 100}, {100, 300}, {100, 300}}, {}},
      {"lifted off without a move", {{100, 100}, {100, 300}}, {}},
      {"lifted on the other item without a move", {{100, 100}, {300, 100}}, {}},
      {"off and back", {{100, 100}, {100, 300}, {110, 95}, {110, 95}}, {"a"}},
      {"begins outside", {{200, 300}, {100, 100}, {100, 100}}, {}},
  };
  for (const Case& c : cases) {
    log.clear();
    h.touchDown(c.path.front());
    // The bound leaves out the last point, which belongs to the up; a path of two points sends no
    // move.
    for (std::size_t i = 1; i + 1 < c.path.size(); ++i) h.touchMove(c.path[i]);
    h.touchUp(c.path.back());
    EXPECT_EQ(log, c.activated) << c.name;
    EXPECT_FALSE(a->isSelected() || b->isSelected()) << c.name;
  }
}

TEST_F(MenuTest, ShowsThePressedFaceWhileSelected) {
  h.touchDown({100, 100});
  EXPECT_TRUE(a->isSelected());
  EXPECT_TRUE(a->getSelectedImage()->isVisible());
  EXPECT_FALSE(a->getNormalImage()->isVisible());
  h.touchMove({300, 100});
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(a->getNormalImage()->isVisible());
  EXPECT_TRUE(b->isSelected());
  h.touchCancel({300, 100});
  EXPECT_FALSE(b->isSelected());
  EXPECT_TRUE(log.empty());  // cancelled: no activation
}

TEST_F(MenuTest, DisabledHiddenAndMenuOffItemsDoNotReact) {
  struct Case {
    const char* name;
    std::function<void()> apply, undo;
  };
  const Case cases[] = {
      {"item disabled", [&] { a->setEnabled(false); }, [&] { a->setEnabled(true); }},
      {"item hidden", [&] { a->setVisible(false); }, [&] { a->setVisible(true); }},
      {"menu disabled", [&] { menu->setEnabled(false); }, [&] { menu->setEnabled(true); }},
      {"menu's parent hidden", [&] { layer->setVisible(false); }, [&] { layer->setVisible(true); }},
  };
  for (const Case& c : cases) {
    log.clear();
    c.apply();
    h.tap({100, 100});
    EXPECT_TRUE(log.empty()) << c.name;
    // The second tap proves that the silence came from this setting alone, and the fixture is
    // whole again for the next row.
    c.undo();
    h.tap({100, 100});
    EXPECT_EQ(log, std::vector<std::string>{"a"}) << c.name;
  }
}

TEST_F(MenuTest, DisabledFaceOrNormalWhenThereIsNone) {
  a->setEnabled(false);
  EXPECT_TRUE(a->getDisabledImage()->isVisible());
  EXPECT_FALSE(a->getNormalImage()->isVisible());
  // Made without a third face, so the normal one has to stay in view when the item is disabled.
  auto* plain = MenuItemSprite::create(face(), face());
  plain->setEnabled(false);
  EXPECT_TRUE(plain->getNormalImage()->isVisible());
  EXPECT_FALSE(plain->getSelectedImage()->isVisible());
}

TEST_F(MenuTest, ACallbackMayRemoveTheMenu) {
  a->setCallback([&](Ref* sender) {
    log.push_back(sender == a ? "a" : "?");
    // Comes last in the callback, since it takes the menu, and with it the item whose callback is
    // running, out of the scene in mid-touch.
    menu->removeFromParent();
  });
  h.tap({100, 100});
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  h.tap({100, 100});
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(MenuTest, ItemsRemovedWhileTrackedAreForgotten) {
  for (bool all : {false, true}) {
    // The removal spoils the menu for another pass, so each pass builds a new scene, menu and pair
    // of items.
    SetUp();
    h.touchDown({100, 100});
    if (all) {
      menu->removeAllChildren();
    } else {
      a->removeFromParent();
    }
    h.touchUp({100, 100});
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(menu->isTracking());
  }
}

TEST_F(MenuTest, ToggleCallbackReadsTheNewIndex) {
  std::vector<unsigned> seen;
  MenuItemToggle* toggle = MenuItemToggle::create(
      {makeItem("on"), makeItem("off"), makeItem("auto")},
      [&](Ref* sender) { seen.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); });
  toggle->setPosition({300, 400});
  menu->addChild(toggle);
  // Setting the index from code does not run the callback, so seen gets no leading 1.
  toggle->setSelectedIndex(1);
  for (int i = 0; i < 4; ++i) h.tap({300, 400});
  // A tap moves the index on before the callback runs and wraps after the third item: from 1 to 2,
  // 0, 1, 2.
  EXPECT_EQ(seen, (std::vector<unsigned>{2, 0, 1, 2}));
  EXPECT_TRUE(log.empty());  // the sub-items' own callbacks do not run
  EXPECT_EQ(toggle->getChildByTag(0x0c0c5001), toggle->selectedItem());
  toggle->setEnabled(false);
  h.tap({300, 400});
  EXPECT_EQ(seen.size(), 4u);
  toggle->setSelectedIndex(9);  // ignored
  EXPECT_EQ(toggle->getSelectedIndex(), 2u);
}

TEST_F(MenuTest, LabelItemZoomsWhilePressed) {
  auto* item = MenuItemLabel::create(Label::create("Go", "Arial", 20), [&](Ref*) { log.push_back("go"); });
  item->setPosition({320, 600});
  menu->addChild(item);
  h.touchDown({320, 600});
  h.step(0.1);
  EXPECT_NEAR(item->getScale(), 1.2f, 1e-4);
  h.touchUp({320, 600});
  // No frame is stepped after the up, so the scale has to return at once and not through an
  // action.
  EXPECT_EQ(item->getScale(), 1.0f);
  EXPECT_EQ(log, std::vector<std::string>{"go"});
}

TEST_F(MenuTest, MissingPicturesGiveNoItem) {
  EXPECT_EQ(MenuItemImage::create("no-such.png", "no-such-either.png"), nullptr);
  EXPECT_EQ(MenuItemImage::createWithFrameNames("no-frame.png", "x.png"), nullptr);
  menu->addChild(nullptr);  // what a screen does with it
  EXPECT_EQ(menu->getChildrenCount(), 2u);
}

}  // namespace
}  // namespace eng
