#include "engine/scroll_layer.h"

#include <gtest/gtest.h>

#include "engine/menu.h"
#include "widgets_fixture.h"

namespace eng {
namespace {

class Pages : public ScrollLayerDelegate {
 public:
  std::vector<int> reached;
  int started = 0;
  void scrollLayerScrollingStarted(ScrollLayer*) override { ++started; }
  void scrollLayerScrolledToPageNumber(ScrollLayer*, int page) override { reached.push_back(page); }
};

class ScrollLayerTest : public WidgetTest {
 protected:
  ScrollLayer* makePages(int n) {
    std::vector<Layer*> pages;
    for (int i = 0; i < n; ++i) pages.push_back(Layer::create());
    ScrollLayer* s = ScrollLayer::create(pages, 0);
    s->setDelegate(&delegate);
    layer->addChild(s);
    return s;
  }
  // A swipe that takes `seconds` between touching and lifting.
  void swipe(float fromX, float toX, double seconds) {
    h.touchDown(Point(fromX, 480));
    h.step(seconds);
    h.touchMove(Point((fromX + toX) / 2, 480));
    h.touchMove(Point(toX, 480));
    h.touchUp(Point(toX, 480));
    h.step(1);
  }
  Pages delegate;
};

TEST_F(ScrollLayerTest, PagesSitOneWindowWidthApart) {
  ScrollLayer* s = makePages(3);
  ASSERT_EQ(s->getTotalScreens(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->getPages()[i]->convertToWorldSpace(Point()), Point(640.0f * i, 0));
}

TEST_F(ScrollLayerTest, SwipesChangeOnePageOrSettleBack) {
  struct Case {
    const char* name;
    int startPage;
    float fromX, toX;
    double seconds;
    int endPage;
  };
  const Case cases[] = {
      {"long slow swipe left", 0, 500, 200, 1.0, 1},  {"very long swipe still one page", 0, 630, 10, 1.0, 1},
      {"long slow swipe right", 1, 200, 500, 1.0, 0}, {"short slow swipe settles back", 1, 300, 260, 1.0, 1},
      {"short quick fling", 1, 300, 260, 0.0, 2},     {"past the last page", 2, 500, 100, 1.0, 2},
      {"before the first page", 0, 100, 500, 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollLayer* s = makePages(3);
    s->moveToPageImmediately(c.startPage);
    swipe(c.fromX, c.toX, c.seconds);
    EXPECT_EQ(s->getCurrentScreen(), c.endPage);
    EXPECT_FLOAT_EQ(s->getPagesNode()->getPositionX(), -640.0f * c.endPage);
    s->removeFromParent();
  }
}

TEST_F(ScrollLayerTest, PagesFollowTheFingerOnceItSlides) {
  ScrollLayer* s = makePages(3);
  h.touchDown(Point(400, 480));
  h.touchMove(Point(395, 480));  // under the slide threshold
  EXPECT_EQ(s->getPagesNode()->getPositionX(), 0);
  h.touchMove(Point(300, 480));
  EXPECT_EQ(s->getPagesNode()->getPositionX(), -100);
  EXPECT_EQ(delegate.started, 1);
}

TEST_F(ScrollLayerTest, MovesToAPageByCodeAndTellsTheDelegate) {
  ScrollLayer* s = makePages(3);
  s->moveToPage(2);
  h.step(0.1);
  EXPECT_GT(s->getPagesNode()->getPositionX(), -1280);  // still on its way
  h.step(ScrollLayer::kPageMoveTime);
  EXPECT_EQ(s->getPagesNode()->getPositionX(), -1280);
  EXPECT_EQ(delegate.reached, (std::vector<int>{2}));
  s->moveToPage(9);  // clamped
  h.step(1);
  EXPECT_EQ(s->getCurrentScreen(), 2);
  s->moveToPageImmediately(-4);
  EXPECT_EQ(s->getCurrentScreen(), 0);
  EXPECT_EQ(s->getPagesNode()->getPositionX(), 0);
}

TEST_F(ScrollLayerTest, DotsSitAtTheIndicatorPointAndDrawOverThePages) {
  ScrollLayer* s = makePages(3);
  s->setPagesIndicatorPosition(Point(320, 20));
  auto dots = s->dotCentres();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[1], Point(320, 20));
  EXPECT_LT(dots[0].x, dots[1].x);
  EXPECT_FLOAT_EQ(dots[1].x - dots[0].x, dots[2].x - dots[1].x);
  auto& rec = h.recordDrawing();
  s->moveToPageImmediately(2);
  h.stepFrames(1);
  int dotsDrawn = 0;
  for (const auto& d : rec.drawn())
    dotsDrawn += d.node == s && d.kind == testing::RecordingRenderer::Drawn::Kind::kSprite;
  EXPECT_EQ(dotsDrawn, 3);
  // They stay where they are while the pages move.
  EXPECT_EQ(s->dotCentres()[1], Point(320, 20));
}

// A tap reaches the menu item under it; a swipe belongs to the pages, even when it
// begins on one item and ends on another (the room's seats sit side by side).
TEST_F(ScrollLayerTest, TapsReachMenusOnThePagesAndSwipesDoNot) {
  struct Case {
    const char* name;
    float fromX, toX;
    bool leftFires, rightFires;
    int endPage;
  };
  const Case cases[] = {
      {"tap on the left item", 120, 120, true, false, 0},
      {"short wobble on the left item", 120, 124, true, false, 0},
      {"swipe that begins and ends on an item", 520, 120, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layer*> pages{Layer::create(), Layer::create()};
    bool left = false, right = false;
    MenuItem* a = MenuItem::create([&](Ref*) { left = true; });
    MenuItem* b = MenuItem::create([&](Ref*) { right = true; });
    for (MenuItem* item : {a, b}) item->setContentSize(Size(100, 100));
    a->setPosition(Point(120, 480));
    b->setPosition(Point(520, 480));
    Menu* menu = Menu::create({a, b});
    menu->setPosition(Point(0, 0));
    pages[0]->addChild(menu);
    ScrollLayer* s = ScrollLayer::create(pages, 0);
    layer->addChild(s);
    swipe(c.fromX, c.toX, 0.5);
    EXPECT_EQ(left, c.leftFires);
    EXPECT_EQ(right, c.rightFires);
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(s->getCurrentScreen(), c.endPage);
    s->removeFromParent();
  }
}

}  // namespace
}  // namespace eng
