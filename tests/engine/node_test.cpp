/*
 * Checks the node tree: child order, enter and exit hooks, removal with and without cleanup,
 * coordinate conversion and drawing. Nodes are added under the fixture's running layer, so their
 * hooks fire during the add itself, while actions and selectors advance only when the harness
 * steps time. Probe nodes write their hooks to the shared log, and a recording renderer keeps what
 * the drawing tests compare.
 */
#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

using NodeTest = EngineTest;

// Logs its enter and exit hooks as "<name>+" / "<name>-".
class Probe : public Node {
 public:
  static Probe* create(std::string name, std::vector<std::string>* log) {
    auto* p = new Probe();
    p->name_ = std::move(name);
    p->log_ = log;
    p->autorelease();
    return p;
  }
  void onEnter() override {
    // The entry is logged after this call and still comes before those of the children, so
    // Node::onEnter does not enter the children itself; that happens once this hook has returned.
    Node::onEnter();
    log_->push_back(name_ + "+");
    // The hook is taken out before it is called, so it serves one enter only, and it could set a
    // new one from inside.
    if (auto hook = std::exchange(onEnterHook, {})) hook();
  }
  std::function<void()> onEnterHook;
  void onExit() override {
    log_->push_back(name_ + "-");
    Node::onExit();
  }
  void onEnterTransitionDidFinish() override { log_->push_back(name_ + "*"); }
  void onExitTransitionDidStart() override { log_->push_back(name_ + "~"); }

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
};

std::vector<int> tagsOf(const Node* parent) {
  std::vector<int> tags;
  for (const Node* c : parent->getChildren()) tags.push_back(c->getTag());
  return tags;
}

TEST_F(NodeTest, ChildrenSortByZOrderStableAmongEquals) {
  Node* p = addNode();
  const int z[] = {0, -1, 2, 0, -1, 2, 1};
  // The tag is the order of adding, so the result shows both rules: z -1 gives 1, 4, z 0 gives 0,
  // 3, z 1 gives 6 and z 2 gives 2, 5.
  for (int i = 0; i < 7; ++i) p->addChild(Node::create(), z[i], i);
  EXPECT_EQ(tagsOf(p), (std::vector<int>{1, 4, 0, 3, 6, 2, 5}));
  p->reorderChild(p->getChildByTag(0), 0);  // counts as added again
  EXPECT_EQ(tagsOf(p), (std::vector<int>{1, 4, 3, 0, 6, 2, 5}));
  p->getChildByTag(5)->setZOrder(-5);
  EXPECT_EQ(tagsOf(p), (std::vector<int>{5, 1, 4, 3, 0, 6, 2}));
}

TEST_F(NodeTest, TagsAndUserData) {
  Node* p = addNode();
  Node* a = Node::create();
  Node* b = Node::create();
  EXPECT_EQ(a->getTag(), Node::kInvalidTag);
  p->addChild(a, 3, 9);
  p->addChild(b, 1, 9);
  EXPECT_EQ(p->getChildByTag(9), b);  // first in child order
  EXPECT_EQ(p->getChildByTag(10), nullptr);
  a->setUserValue(1);
  EXPECT_EQ(a->getUserData(), reinterpret_cast<void*>(1));
  a->setUserData(p);
  EXPECT_EQ(a->getUserData(), p);
  // The two holds are the layer's and that of the autorelease pool, which no frame has emptied
  // yet.
  EXPECT_EQ(p->retainCount(), 2u);  // user data is never owned
}

TEST_F(NodeTest, AddingTwiceOrNullIsIgnored) {
  Node* p = addNode();
  Node* q = addNode();
  Node* c = Node::create();
  p->addChild(c);
  q->addChild(c);
  p->addChild(nullptr);
  p->addChild(p);
  EXPECT_EQ(c->getParent(), p);
  EXPECT_EQ(q->getChildrenCount(), 0u);
  EXPECT_EQ(p->getChildrenCount(), 1u);
}

TEST_F(NodeTest, EnterRunsParentsBeforeChildrenAndExitToo) {
  Probe* a = Probe::create("a", &log);
  Probe* b = Probe::create("b", &log);
  Probe* c = Probe::create("c", &log);
  a->addChild(b);
  b->addChild(c);
  a->addChild(Probe::create("d", &log));
  EXPECT_TRUE(log.empty());
  layer->addChild(a);
  // Two passes over the subtree, parent before child: each "+" comes before the first "*".
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "b+", "c+", "d+", "a*", "b*", "c*", "d*"}));
  EXPECT_TRUE(c->isRunning());
  log.clear();
  // No frame has been stepped since a was made, so the pool still holds it and it can be added
  // again below.
  a->removeFromParent();
  EXPECT_EQ(log, (std::vector<std::string>{"a~", "b~", "c~", "d~", "a-", "b-", "c-", "d-"}));
  EXPECT_FALSE(c->isRunning());

  // A child added by an enter step enters whole, once.
  log.clear();
  a->onEnterHook = [&] { a->addChild(Probe::create("e", &log)); };
  layer->addChild(a);
  // e goes through both of its steps inside a's hook, ahead of b. The walks over a's children that
  // follow pass it by, though it is now one of them.
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "e+", "e*", "b+", "c+", "d+", "a*", "b*", "c*", "d*"}));
}

TEST_F(NodeTest, RemovingWithoutCleanupKeepsActionsForLater) {
  for (bool cleanup : {false, true}) {
    Node* n = addNode({0, 0});
    // The steps empty the pool and the removal drops the layer's hold; without this one n would be
    // freed before it is added again.
    RefPtr<Node> keep(n);
    n->runAction(MoveBy::create(1, {100, 0}));
    Node* child = Node::create();
    n->addChild(child);
    int ticks = 0;
    child->schedule([&](float) { ++ticks; }, "t");
    h.step(0.5);
    n->removeFromParentAndCleanup(cleanup);
    h.step(0.5);
    EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
    layer->addChild(n);
    h.step(0.5);
    EXPECT_NEAR(n->getPositionX(), cleanup ? 50 : 100, 1e-3) << cleanup;
    // Half a second is 15 frames: 15 ticks before the removal, none while n is out of the tree,
    // and 15 more only if the selector was kept.
    EXPECT_EQ(ticks, cleanup ? 15 : 30) << cleanup;
    n->removeFromParent();
  }
}

TEST_F(NodeTest, RemoveAllChildrenReleasesThem) {
  Node* p = addNode();
  Node* c = Node::create();
  c->retain();
  p->addChild(c);
  p->addChild(Node::create());
  h.stepFrames(1);
  EXPECT_EQ(c->retainCount(), 2u);
  p->removeAllChildren();
  EXPECT_EQ(c->retainCount(), 1u);
  EXPECT_EQ(c->getParent(), nullptr);
  c->release();
}

TEST_F(NodeTest, TransformScalesAndRotatesAboutTheAnchorThenPlaces) {
  struct Case {
    const char* name;
    Point anchor;
    float scaleX, scaleY, rotation;
    Point local, world;
  };
  // Content 100 x 50 at (200, 300).
  const Case cases[] = {
      {"anchor 0: corner at position", {0, 0}, 1, 1, 0, {0, 0}, {200, 300}},
      {"centre anchor", {0.5f, 0.5f}, 1, 1, 0, {0, 0}, {150, 275}},
      {"centre anchor maps to position", {0.5f, 0.5f}, 1, 1, 0, {50, 25}, {200, 300}},
      {"scale about anchor", {0.5f, 0.5f}, 2, 3, 0, {100, 50}, {300, 375}},
      {"clockwise rotation", {0, 0}, 1, 1, 90, {10, 0}, {200, 290}},
      {"rotation about centre", {0.5f, 0.5f}, 1, 1, 90, {100, 25}, {200, 250}},
      {"scale then rotate", {0, 0}, 2, 1, 90, {10, 0}, {200, 280}},
      {"half turn", {0.5f, 0.5f}, 1, 1, 180, {100, 50}, {150, 275}},
  };
  // The rule is world = position + rotate(scale * (local - anchor * size)). In "scale about
  // anchor" (100, 50) less (50, 25) is (50, 25), scaled to (100, 75) and placed at (300, 375). A
  // positive angle turns clockwise, so 90 takes (10, 0) to (0, -10).
  for (const Case& c : cases) {
    Node* n = addNode({200, 300});
    n->setContentSize({100, 50});
    n->setAnchorPoint(c.anchor);
    n->setScale(c.scaleX, c.scaleY);
    n->setRotation(c.rotation);
    Point w = n->convertToWorldSpace(c.local);
    EXPECT_NEAR(w.x, c.world.x, 1e-3) << c.name;
    EXPECT_NEAR(w.y, c.world.y, 1e-3) << c.name;
    Point back = n->convertToNodeSpace(c.world);
    EXPECT_NEAR(back.x, c.local.x, 1e-3) << c.name;
    EXPECT_NEAR(back.y, c.local.y, 1e-3) << c.name;
  }
}

TEST_F(NodeTest, NestedSpacesAndAnchorRelativeConversion) {
  Node* outer = addNode({100, 100});
  outer->setScale(2);
  outer->setRotation(-90);  // counter-clockwise
  Node* inner = Node::create();
  inner->setContentSize({20, 10});
  inner->setAnchorPoint({0.5f, 0.5f});
  inner->setPosition({10, 0});
  outer->addChild(inner);
  // inner's anchor sits at outer (10, 0) -> scaled (20, 0) -> turned up (0, 20).
  Point anchorWorld = inner->convertToWorldSpaceAR({0, 0});
  EXPECT_NEAR(anchorWorld.x, 100, 1e-3);
  EXPECT_NEAR(anchorWorld.y, 120, 1e-3);
  Point ar = inner->convertToNodeSpaceAR({100, 120});
  EXPECT_NEAR(ar.x, 0, 1e-3);
  EXPECT_NEAR(ar.y, 0, 1e-3);
  // The box is in outer's space, so outer's scale and rotation do not count: (10, 0) less the
  // anchor offset (10, 5) gives the corner (0, -5).
  Rect box = inner->boundingBox();
  EXPECT_EQ(box, Rect(0, -5, 20, 10));
}

TEST_F(NodeTest, LayersAndScenesArePlacedByTheirCorner) {
  Layer* l = Layer::create();
  EXPECT_EQ(l->getContentSize(), Size(640, 960));
  l->setPosition({10, 20});
  layer->addChild(l);
  Point p = l->convertToWorldSpace({0, 0});
  EXPECT_EQ(p, Point(10, 20));
  l->setScale(0.5f);  // about the centre
  p = l->convertToWorldSpace({0, 0});
  // Halving about the centre moves the corner in by a quarter of the size: 640 / 4 = 160 and 960 /
  // 4 = 240.
  EXPECT_NEAR(p.x, 10 + 160, 1e-3);
  EXPECT_NEAR(p.y, 20 + 240, 1e-3);
}

TEST_F(NodeTest, VisitDrawsByZWithNegativeChildrenBehindTheParent) {
  auto& rec = h.recordDrawing();
  Texture2D* tex = Texture2D::create("t", 8, 8);
  Sprite* parent = Sprite::createWithTexture(tex);
  layer->addChild(parent);
  Sprite* front = Sprite::createWithTexture(tex);
  Sprite* back = Sprite::createWithTexture(tex);
  Sprite* back2 = Sprite::createWithTexture(tex);
  Sprite* hidden = Sprite::createWithTexture(tex);
  Sprite* underHidden = Sprite::createWithTexture(tex);
  parent->addChild(front, 1);
  parent->addChild(back, -1);
  parent->addChild(back2, -2);
  parent->addChild(hidden, 0);
  // Visible itself, but a hidden node keeps its whole branch from being drawn.
  hidden->addChild(underHidden);
  hidden->setVisible(false);
  h.stepFrames(1);
  EXPECT_EQ(rec.nodes(), (std::vector<const Node*>{back2, back, parent, front}));
}

TEST_F(NodeTest, DrawTransformIsTheWorldTransform) {
  auto& rec = h.recordDrawing();
  Texture2D* tex = Texture2D::create("t", 40, 20);
  Sprite* s = Sprite::createWithTexture(tex);
  s->setPosition({100, 200});
  s->setScale(2);
  layer->setPosition({5, 0});
  layer->addChild(s);
  h.stepFrames(1);
  ASSERT_EQ(rec.drawn().size(), 1u);
  Point corner = rec.drawn()[0].transform.apply({0, 0});
  // The sprite's anchor is its centre, so at scale 2 the corner lies 20 * 2 = 40 to the left of
  // its position and 10 * 2 = 20 below it; the layer adds 5.
  EXPECT_NEAR(corner.x, 5 + 100 - 40, 1e-3);
  EXPECT_NEAR(corner.y, 200 - 20, 1e-3);
}

}  // namespace
}  // namespace eng
