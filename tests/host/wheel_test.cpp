#include "host/wheel.h"

#include <gtest/gtest.h>

#include "engine/layer.h"
#include "engine/scene.h"
#include "engine/scroll_layer.h"
#include "engine/table_view.h"
#include "engine/testing/harness.h"

namespace {

struct Rows : eng::TableViewDataSource {
  eng::Size cellSizeForTable(eng::TableView*) override { return eng::Size(200, 100); }
  unsigned numberOfCellsInTableView(eng::TableView*) override { return 20; }
  eng::TableViewCell* tableCellAtIndex(eng::TableView* t, unsigned) override {
    eng::TableViewCell* c = t->dequeueCell();
    return c ? c : eng::TableViewCell::create();
  }
};

TEST(Wheel, ScrollsTheListUnderThePointerOrTurnsPages) {
  eng::testing::Harness h;
  eng::Scene* scene = eng::Scene::create();
  eng::ScrollLayer* pages = eng::ScrollLayer::create({eng::Layer::create(), eng::Layer::create()});
  scene->addChild(pages);
  Rows rows;
  eng::TableView* list = eng::TableView::create(&rows, eng::Size(200, 300));
  list->setVerticalFillOrder(eng::VerticalFillOrder::kTopDown);
  list->setPosition(100, 100);
  scene->addChild(list);
  h.runScene(scene);
  list->reloadData();
  const float top = list->getContentOffset().y;  // the first rows in view

  // Towards the user over the list: further down the list.
  EXPECT_TRUE(host::scrollUnder(scene, eng::Point(150, 200), 0, -2));
  EXPECT_FLOAT_EQ(list->getContentOffset().y, top + 2 * host::kWheelStep);
  EXPECT_TRUE(host::scrollUnder(scene, eng::Point(150, 200), 0, 5));
  EXPECT_FLOAT_EQ(list->getContentOffset().y, top);  // not past the first row

  // Beside the list: the pages.
  EXPECT_TRUE(host::scrollUnder(scene, eng::Point(500, 500), 0, -1));
  h.step(1);
  EXPECT_EQ(pages->getCurrentScreen(), 1);

  // A hidden list takes nothing: the pages under it do.
  list->setVisible(false);
  EXPECT_TRUE(host::scrollUnder(scene, eng::Point(150, 200), 0, 1));
  h.step(1);
  EXPECT_EQ(pages->getCurrentScreen(), 0);
  EXPECT_FALSE(host::scrollUnder(eng::Node::create(), eng::Point(150, 200), 0, 1));
}

}  // namespace
