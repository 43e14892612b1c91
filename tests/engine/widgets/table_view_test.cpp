#include "engine/table_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/menu.h"
#include "widgets_fixture.h"

namespace eng {
namespace {

// Cells of 100 x 100 unless sizes are given; logs every delegate call.
class List : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit List(std::vector<std::string>* log, unsigned count = 10) : log_(log), count_(count) {}
  std::vector<float> heights;  // per index, when set
  unsigned made = 0;
  unsigned reused = 0;

  Size cellSizeForTable(TableView*) override { return Size(100, 100); }
  Size tableCellSizeForIndex(TableView* t, unsigned i) override {
    return i < heights.size() ? Size(100, heights[i]) : cellSizeForTable(t);
  }
  unsigned numberOfCellsInTableView(TableView*) override { return count_; }
  TableViewCell* tableCellAtIndex(TableView* t, unsigned) override {
    TableViewCell* c = t->dequeueCell();
    if (c) {
      ++reused;
    } else {
      c = TableViewCell::create();
      ++made;
    }
    c->setContentSize(Size(100, 100));
    return c;
  }
  void tableCellTouched(TableView*, TableViewCell* c) override { note("touched", c); }
  void tableCellHighlight(TableView*, TableViewCell* c) override { note("highlight", c); }
  void tableCellUnhighlight(TableView*, TableViewCell* c) override { note("unhighlight", c); }
  void setCount(unsigned n) { count_ = n; }

 private:
  void note(const char* what, TableViewCell* c) {
    log_->push_back(std::string(what) + " " + std::to_string(c->getIdx()));
  }
  std::vector<std::string>* log_;
  unsigned count_;
};

class TableViewTest : public WidgetTest {
 protected:
  // A 100 x 300 view at (100, 100) of the window.
  TableView* makeView(List& list, ScrollDirection dir, VerticalFillOrder order) {
    TableView* v =
        TableView::create(&list, dir == ScrollDirection::kVertical ? Size(100, 300) : Size(300, 100));
    v->setDirection(dir);
    v->setVerticalFillOrder(order);
    v->setDelegate(&list);
    v->setPosition(Point(100, 100));
    layer->addChild(v);
    v->reloadData();
    return v;
  }
  // The world position of the bottom-left corner of the cell at `idx`.
  static Point cellCorner(TableView* v, unsigned idx) {
    TableViewCell* c = v->cellAtIndex(idx);
    return c ? c->convertToWorldSpace(Point(0, 0)) : Point(-1, -1);
  }
};

TEST_F(TableViewTest, FillsAndPlacesCellsByDirectionAndOrder) {
  struct Case {
    const char* name;
    ScrollDirection dir;
    VerticalFillOrder order;
    std::vector<unsigned> inView;
    Point cell0;  // world corner of cell 0
    Point cell1;
    Point offset;
  };
  const Case cases[] = {
      {"top-down",
       ScrollDirection::kVertical,
       VerticalFillOrder::kTopDown,
       {0, 1, 2},
       {100, 300},
       {100, 200},
       {0, -700}},
      {"bottom-up",
       ScrollDirection::kVertical,
       VerticalFillOrder::kBottomUp,
       {0, 1, 2},
       {100, 100},
       {100, 200},
       {0, 0}},
      {"horizontal",
       ScrollDirection::kHorizontal,
       VerticalFillOrder::kTopDown,
       {0, 1, 2},
       {100, 100},
       {200, 100},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list(&log);
    TableView* v = makeView(list, c.dir, c.order);
    EXPECT_EQ(v->indicesInView(), c.inView);
    EXPECT_EQ(cellCorner(v, 0), c.cell0);
    EXPECT_EQ(cellCorner(v, 1), c.cell1);
    EXPECT_EQ(v->getContentOffset(), c.offset);
    v->removeFromParent();
  }
}

TEST_F(TableViewTest, OffsetZeroOfATopDownListShowsItsLastCells) {
  List list(&log);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  v->setContentOffset(Point(0, 0));
  EXPECT_EQ(v->indicesInView(), (std::vector<unsigned>{7, 8, 9}));
  EXPECT_EQ(cellCorner(v, 9), Point(100, 100));
}

TEST_F(TableViewTest, OffsetsStayWithinTheContent) {
  List list(&log);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  v->setContentOffset(Point(0, 500));
  EXPECT_EQ(v->getContentOffset(), Point(0, 0));
  v->setContentOffset(Point(40, -5000));
  EXPECT_EQ(v->getContentOffset(), Point(0, -700));
}

TEST_F(TableViewTest, ShortTopDownListSitsAtTheTop) {
  List list(&log, 2);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  EXPECT_EQ(cellCorner(v, 0), Point(100, 300));
  EXPECT_EQ(cellCorner(v, 1), Point(100, 200));
  v->setContentOffset(Point(0, 0));
  EXPECT_EQ(cellCorner(v, 0), Point(100, 300));
}

TEST_F(TableViewTest, PerIndexSizesPlaceCellsEndToEnd) {
  List list(&log, 4);
  list.heights = {50, 150, 100, 30};
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  EXPECT_EQ(v->getContentSizeOfCells(), Size(100, 330));
  // Content top at the view top (y 400): cell 0 spans 350..400, cell 1 200..350.
  EXPECT_EQ(cellCorner(v, 0), Point(100, 350));
  EXPECT_EQ(cellCorner(v, 1), Point(100, 200));
  EXPECT_EQ(cellCorner(v, 2), Point(100, 100));
  EXPECT_EQ(v->indicesInView(), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(TableViewTest, CellsLeavingTheViewAreReused) {
  List list(&log, 100);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  for (int step = 0; step < 50; ++step) v->setContentOffset(v->getContentOffset() + Point(0, 150));
  // Never more cells than fit the view plus one partly shown.
  EXPECT_LE(list.made, 4u);
  EXPECT_GT(list.reused, 50u);
  EXPECT_LE(v->getContainer()->getChildrenCount(), 4u);
}

TEST_F(TableViewTest, ReloadReturnsToTheFirstCell) {
  List list(&log, 10);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  v->setContentOffset(Point(0, 0));
  list.setCount(20);
  v->reloadData();
  EXPECT_EQ(v->getContentOffset(), Point(0, -1700));
  EXPECT_EQ(v->indicesInView(), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(TableViewTest, TapHighlightsThenTouchesTheCell) {
  List list(&log);
  makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  h.touchDown(Point(150, 250));  // cell 1 spans y 200..300
  EXPECT_EQ(log, (std::vector<std::string>{"highlight 1"}));
  h.touchUp(Point(150, 250));
  EXPECT_EQ(log, (std::vector<std::string>{"highlight 1", "unhighlight 1", "touched 1"}));
}

TEST_F(TableViewTest, DragScrollsAndTouchesNothing) {
  List list(&log);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  h.touchDown(Point(150, 150));
  h.touchMove(Point(150, 200));
  h.touchMove(Point(150, 250));
  EXPECT_EQ(v->getContentOffset(), Point(0, -600));  // followed the finger both moves
  h.touchUp(Point(150, 250));
  EXPECT_EQ(log, (std::vector<std::string>{"highlight 2", "unhighlight 2"}));
  // The throw runs out and stays within the content.
  h.step(3);
  Point end = v->getContentOffset();
  EXPECT_GE(end.y, -700);
  EXPECT_LE(end.y, 0);
  EXPECT_GT(end.y, -600);
}

TEST_F(TableViewTest, DraggedPastTheEndSpringsBack) {
  List list(&log);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  h.touchDown(Point(150, 350));
  h.touchMove(Point(150, 300));
  h.touchMove(Point(150, 200));  // pulls the top of the list down, past its start
  EXPECT_LT(v->getContentOffset().y, -700);
  h.step(0.5);  // the finger rests: no throw
  h.touchUp(Point(150, 200));
  h.step(1);
  EXPECT_EQ(v->getContentOffset(), Point(0, -700));
}

TEST_F(TableViewTest, TakesTouchesBeforeMenus) {
  List list(&log);
  makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  bool menuFired = false;
  MenuItem* item = MenuItem::create([&](Ref*) { menuFired = true; });
  item->setContentSize(Size(640, 960));
  item->setAnchorPoint(Point(0, 0));
  Menu* menu = Menu::create({item});
  menu->setPosition(Point(0, 0));
  layer->addChild(menu, 5);
  h.tap(Point(150, 250));
  EXPECT_FALSE(menuFired);
  EXPECT_EQ(log.back(), "touched 1");
  h.tap(Point(400, 250));  // beside the view: the menu's
  EXPECT_TRUE(menuFired);
}

TEST_F(TableViewTest, HiddenViewTakesNoTouches) {
  List list(&log);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  v->setVisible(false);
  h.tap(Point(150, 250));
  EXPECT_TRUE(log.empty());
}

TEST_F(TableViewTest, EmptyListHasNoCellsAndIgnoresTaps) {
  List list(&log, 0);
  TableView* v = makeView(list, ScrollDirection::kVertical, VerticalFillOrder::kTopDown);
  EXPECT_TRUE(v->indicesInView().empty());
  h.tap(Point(150, 250));
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace eng
