/*
 * Checks when the director carries out scene changes and what goes on running while it is paused,
 * stopped or ended. A test requests a change, steps a frame to have it made, and reads the order
 * of enter, exit and free from the one log that its LogScene objects share. A table of window
 * sizes then checks the mapping between frame and design coordinates, with a new harness for each
 * row.
 */
#include "engine/director.h"

#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/testing/harness.h"

namespace eng {
namespace {

// A scene that logs "<name>+" on enter, "<name>-" on exit and "<name>~" when freed,
// and counts its frames (a selector every frame).
class LogScene : public Scene {
 public:
  static LogScene* create(std::string name, std::vector<std::string>* log) {
    auto* s = new LogScene();
    s->init();
    s->name_ = std::move(name);
    s->log_ = log;
    s->autorelease();
    return s;
  }
  ~LogScene() override { log_->push_back(name_ + "~"); }
  void onEnter() override {
    Scene::onEnter();
    log_->push_back(name_ + "+");
    schedule([this](float) { ++frames; }, "count");
  }
  void onExit() override {
    log_->push_back(name_ + "-");
    Scene::onExit();
  }
  // Still 0 after h.runScene, which enters the scene without running its selectors, so tests can
  // compare it directly with the number of frames stepped.
  int frames = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_ = nullptr;
};

class DirectorTest : public ::testing::Test {
 protected:
  std::vector<std::string> log;  // outlives the scenes that write to it
  testing::Harness h;
  Director* d = h.director();
  LogScene* make(const char* name) { return LogScene::create(name, &log); }
};

TEST_F(DirectorTest, ChangesHappenAtTheStartOfTheNextFrame) {
  LogScene* a = make("a");
  d->runWithScene(a);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(d->getRunningScene(), nullptr);
  h.stepFrames(1);
  EXPECT_EQ(d->getRunningScene(), a);
  EXPECT_EQ(a->frames, 1);  // entered, then the same frame's scheduler ran
  LogScene* b = make("b");
  d->replaceScene(b);
  EXPECT_EQ(d->getRunningScene(), a);
  h.stepFrames(1);
  // The old scene exits and is freed before the new one enters, so b's onEnter could not use a.
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "a~", "b+"}));
  EXPECT_EQ(d->getRunningScene(), b);
  EXPECT_EQ(d->getSceneStackSize(), 1u);
}

TEST_F(DirectorTest, ReplaceCalledFromASelectorWaitsForTheNextFrame) {
  LogScene* a = make("a");
  h.runScene(a);
  // Due on the last of the 15 frames that h.step(0.5) runs at 30 frames a second. That frame's
  // scene changes are already done, so a is still running when the step returns.
  a->scheduleOnce([&](float) { d->replaceScene(make("b")); }, "go", 0.5f);
  h.step(0.5);
  EXPECT_EQ(d->getRunningScene(), a);
  h.stepFrames(1);
  EXPECT_NE(d->getRunningScene(), a);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "a~", "b+"}));
}

TEST_F(DirectorTest, PushKeepsTheCoveredSceneAndPopReentersIt) {
  LogScene* a = make("a");
  h.runScene(a);
  Node* mover = Node::create();
  a->addChild(mover);
  mover->runAction(MoveBy::create(1, {100, 0}));
  h.step(0.5);
  d->pushScene(make("b"));
  h.stepFrames(1);
  // No "a~" here: the stack holds a while b covers it, so the test may go on using a.
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+"}));
  EXPECT_FALSE(a->isRunning());
  h.step(1);
  EXPECT_NEAR(mover->getPositionX(), 50, 1e-3);  // paused while covered
  EXPECT_EQ(d->getSceneStackSize(), 2u);
  d->popScene();
  h.stepFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "b~", "a+"}));
  EXPECT_EQ(d->getRunningScene(), a);
  h.step(0.5);
  // One frame moves the node 100 / 30, about 3.3, so a tolerance of 4 allows for one frame around
  // the pop.
  EXPECT_NEAR(mover->getPositionX(), 100, 4);  // went on after re-entering
}

TEST_F(DirectorTest, PopToRootLeavesTheFirstScene) {
  LogScene* a = make("a");
  h.runScene(a);
  d->pushScene(make("b"));
  h.stepFrames(1);
  d->pushScene(make("c"));
  h.stepFrames(1);
  log.clear();
  d->popToRootScene();
  h.stepFrames(1);
  EXPECT_EQ(d->getRunningScene(), a);
  EXPECT_EQ(d->getSceneStackSize(), 1u);
  // b already exited when c covered it, so it gets no second "-". It is only freed, and that comes
  // after a has entered again.
  EXPECT_EQ(log, (std::vector<std::string>{"c-", "c~", "a+", "b~"}));
}

TEST_F(DirectorTest, PushThenPopInOneFrameChangesNothing) {
  LogScene* a = make("a");
  h.runScene(a);
  d->pushScene(make("b"));
  // Both requests come before the same frame, so b never enters and a never exits; only b's free
  // is logged.
  d->popScene();
  h.stepFrames(1);
  EXPECT_EQ(d->getRunningScene(), a);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "b~"}));
}

TEST_F(DirectorTest, PoppingTheLastSceneEnds) {
  bool ended = false;
  d->setEndCallback([&] { ended = true; });
  h.runScene(make("a"));
  d->popScene();
  h.stepFrames(1);
  EXPECT_TRUE(d->hasEnded());
  EXPECT_TRUE(ended);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-"}));  // readable until the director goes
  h.stepFrames(3);                                         // frames after the end do nothing
  testing::Harness next;                                   // a fresh director frees it
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "a~"}));
}

// The connections' scheduler runs on while the animation is stopped (a minimised window)
// or the director paused: a connection's keep-alive must not stop with the pictures.
TEST_F(DirectorTest, StoppedAnimationRunsNoFramesButTheConnections) {
  LogScene* a = make("a");
  h.runScene(a);
  int polls = 0;
  d->getIoScheduler()->schedule([&](float) { ++polls; }, this, "poll", 0, false);
  d->stopAnimation();
  h.stepFrames(5);
  EXPECT_EQ(a->frames, 0);
  EXPECT_EQ(polls, 5);
  d->startAnimation();
  h.stepFrames(5);
  EXPECT_EQ(a->frames, 5);
  EXPECT_EQ(polls, 10);
  // polls is a local and the director outlives the test body, so the lambda that refers to it has
  // to go first.
  d->getIoScheduler()->unscheduleAllForTarget(this);
}

TEST_F(DirectorTest, PausedDirectorStopsTimeButNotTheConnections) {
  LogScene* a = make("a");
  h.runScene(a);
  int polls = 0;
  d->getIoScheduler()->schedule([&](float) { ++polls; }, this, "poll", 0, false);
  d->pause();
  h.stepFrames(3);
  EXPECT_EQ(a->frames, 0);
  EXPECT_EQ(d->getTotalTime(), 0);
  EXPECT_EQ(polls, 3);
  d->resume();
  h.stepFrames(2);
  EXPECT_EQ(a->frames, 2);
  d->getIoScheduler()->unscheduleAllForTarget(this);
}

TEST_F(DirectorTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
  h.runScene(make("a"));
  Node* n = Node::create();
  EXPECT_EQ(n->retainCount(), 1u);
  EXPECT_TRUE(AutoreleasePool::current().contains(n));
  // The frame's end takes away the pool's hold. Without this one n would be freed there, and the
  // checks below would read a dead object.
  n->retain();
  h.stepFrames(1);
  EXPECT_EQ(n->retainCount(), 1u);
  EXPECT_FALSE(AutoreleasePool::current().contains(n));
  n->release();
}

TEST_F(DirectorTest, AClockDrivesFramesWhenAttached) {
  struct FakeClock : Clock {
    double now() override { return t; }
    double t = 10;
  } clock;
  LogScene* a = make("a");
  h.runScene(a);
  d->setClock(&clock);
  d->mainLoop();  // first frame: one animation interval
  clock.t += 0.25;
  d->mainLoop();
  EXPECT_NEAR(d->getTotalTime(), 1.0 / 30 + 0.25, 1e-6);
  d->setClock(nullptr);
}

TEST(ShowAllTest, ScalesUniformlyAndLetterboxes) {
  // The scale is the smaller of the two size ratios, and the offset is half of the space left
  // over. For 768 x 1024 in 1080 x 1920 the ratios are 1.40625 and 1.875; the height drawn is 1024
  // * 1.40625 = 1440, which leaves (1920 - 1440) / 2 = 240.
  struct Case {
    Size design, frame;
    float scale;
    Point offset;
    Point framePoint, designPoint;
  };
  const Case cases[] = {
      {{640, 960}, {640, 960}, 1, {0, 0}, {0, 0}, {0, 960}},
      {{640, 960}, {320, 480}, 0.5f, {0, 0}, {160, 240}, {320, 480}},
      {{640, 960}, {1280, 960}, 1, {320, 0}, {320, 960}, {0, 0}},          // pillarbox
      {{640, 1136}, {720, 1280}, 1.125f, {0, 1}, {360, 640}, {320, 568}},  // letterbox
      {{768, 1024}, {1080, 1920}, 1.40625f, {0, 240}, {1080, 240}, {768, 1024}},
  };
  for (const Case& c : cases) {
    testing::Harness h(c.design, c.frame);
    Director* d = h.director();
    EXPECT_EQ(d->getWinSize(), c.design);
    EXPECT_NEAR(d->getScaleX(), c.scale, 1e-5);
    EXPECT_NEAR(d->getScaleY(), c.scale, 1e-5);
    EXPECT_NEAR(d->getViewportOffset().x, c.offset.x, 1e-3);
    EXPECT_NEAR(d->getViewportOffset().y, c.offset.y, 1e-3);
    // Frame y runs down from the top, design y up from the bottom. In the 720 x 1280 row (360,
    // 640) gives x = 360 / 1.125 = 320 and y = 1136 - (640 - 1) / 1.125 = 568.
    Point p = d->convertFrameToDesign(c.framePoint);
    EXPECT_NEAR(p.x, c.designPoint.x, 1e-2);
    EXPECT_NEAR(p.y, c.designPoint.y, 1e-2);
    Point back = d->convertDesignToFrame(c.designPoint);
    EXPECT_NEAR(back.x, c.framePoint.x, 1e-2);
    EXPECT_NEAR(back.y, c.framePoint.y, 1e-2);
  }
}

}  // namespace
}  // namespace eng
