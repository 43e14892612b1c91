/*
 * Drives the scheduler with simulated time and checks when callbacks run, in what order, and what
 * happens when they change the schedule while it is running. Time moves in frames of 1/30 s
 * through the harness, or by a chosen amount through advance, so call times can be predicted
 * exactly. Nodes and a plain object both serve as targets, and callbacks leave their traces in
 * counters or in the log shared through the fixture.
 */
#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/containers.h"
#include "fixture.h"

namespace eng {
namespace {

using SchedulerTest = EngineTest;

// A target that is not a node: polls like a socket and keeps a long timer.
class Poller : public Ref {
 public:
  static Poller* create() {
    auto* p = new Poller();
    p->autorelease();
    return p;
  }
  // The schedule calls do not keep the object alive, so it must take its timers out before it
  // goes, or they would call into freed memory.
  ~Poller() override { Director::getInstance()->getScheduler()->unscheduleAllForTarget(this); }
  void poll(float dt) {
    ++polls;
    lastDt = dt;
  }
  void timer(float) { ++timers; }
  int polls = 0;
  int timers = 0;
  float lastDt = 0;
};

// A timer fires on the first frame at which its interval has passed, then counts from zero. At
// 1/30 s a frame, 0.25 s is 7.5 frames, so it fires at 8, 16 and 24; carrying the remainder over
// would give 15 for the second call. The repeat number counts the calls after the first, so 2
// means three calls. An interval shorter than a frame still gives one call per frame.
TEST_F(SchedulerTest, CallsFollowIntervalDelayAndRepeat) {
  struct Case {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    std::vector<int> framesCalled;  // within the first 30 frames
  };
  const Case cases[] = {
      {"every frame", 0, kRepeatForever, 0, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
      {"every 0.1 s", 0.1f, kRepeatForever, 0, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}},
      {"shorter than a frame", 0.01f, 3, 0, {1, 2, 3, 4}},
      {"0.25 s restarts counting after each call", 0.25f, kRepeatForever, 0, {8, 16, 24}},
      {"repeat 2 after 0.5 s delay", 0.2f, 2, 0.5f, {15, 21, 27}},
      {"once after 0.5 s", 0, 0, 0.5f, {15}},
      {"once at the next frame", 0, 0, 0, {1}},
  };
  for (const Case& c : cases) {
    Node* n = addNode();
    std::vector<int> called;
    int frame = 0;
    n->schedule([&](float) { called.push_back(frame); }, "sel", c.interval, c.repeat, c.delay);
    // The callback captures frame by reference, so the loop must advance this same variable for it
    // to record the frame being stepped.
    for (frame = 1; frame <= 30; ++frame) h.stepFrames(1);
    EXPECT_EQ(called, c.framesCalled) << c.name;
    n->removeFromParent();
  }
}

TEST_F(SchedulerTest, HandsOverTheTimeSinceTheLastCall) {
  Node* n = addNode();
  std::vector<float> dts;
  n->schedule([&](float dt) { dts.push_back(dt); }, "sel", 0.1f);
  h.advance(0.04f);
  h.advance(0.04f);
  h.advance(0.04f);  // 0.12 s: called with 0.12
  h.advance(0.2f);   // called with 0.2
  // The 0.2 s step spans two intervals but gives a single call carrying the whole time, with no
  // catching up.
  ASSERT_EQ(dts.size(), 2u);
  EXPECT_NEAR(dts[0], 0.12f, 1e-5);
  EXPECT_NEAR(dts[1], 0.2f, 1e-5);
}

TEST_F(SchedulerTest, SchedulingAgainOnlyChangesTheInterval) {
  Node* n = addNode();
  int calls = 0;
  n->schedule([&](float) { ++calls; }, "sel", 1.0f, 1, 0);  // twice, a second apart
  h.step(0.5);
  n->schedule([&](float) { calls += 100; }, "sel", 0.2f);  // same key: the function stays
  h.step(0.2);
  // The new 0.2 s interval is in force: under the old one, no call would have come by 0.7 s. A
  // result of 1 rather than 100 shows which function ran.
  EXPECT_EQ(calls, 1);
  h.step(0.2);
  EXPECT_EQ(calls, 2);  // repeat count kept: done after two calls
  h.step(1);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(n->isScheduled("sel"));
}

TEST_F(SchedulerTest, MemberSelectorsOnANodeAndUnschedule) {
  struct Ticker : Node {
    void tick(float) { ++ticks; }
    int ticks = 0;
  };
  auto* t = new Ticker();
  t->autorelease();
  layer->addChild(t);
  t->schedule(&Ticker::tick, 0.1f);
  EXPECT_TRUE(t->isScheduled(&Ticker::tick));
  h.step(0.3);
  EXPECT_EQ(t->ticks, 3);
  t->unschedule(&Ticker::tick);
  h.step(0.3);
  EXPECT_EQ(t->ticks, 3);
}

TEST_F(SchedulerTest, PauseAndResumeTarget) {
  Node* n = addNode();
  int calls = 0;
  n->schedule([&](float) { ++calls; }, "sel", 0.1f);
  h.step(0.2);
  n->pauseSchedulerAndActions();
  h.step(1);
  // Both calls come from the 0.2 s before the pause.
  EXPECT_EQ(calls, 2);
  n->resumeSchedulerAndActions();
  h.step(0.1);
  // The paused second is not made up: 0.1 s after resuming brings exactly one more call.
  EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, SelectorsOfANodeOffStageWaitForItToEnter) {
  RefPtr<Node> n(Node::create());  // off stage only we keep it
  int calls = 0;
  n->schedule([&](float) { ++calls; }, "sel");
  h.stepFrames(3);
  EXPECT_EQ(calls, 0);
  layer->addChild(n.get());
  h.stepFrames(3);
  EXPECT_EQ(calls, 3);
  // Passing false keeps the selector on the node instead of removing it.
  n->removeFromParentAndCleanup(false);  // kept, paused while away
  h.stepFrames(3);
  EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, AnyObjectCanBeATargetAndDropItself) {
  Scheduler* s = h.director()->getScheduler();
  Poller* p = Poller::create();
  // This count outlasts the pool's, so the object survives the frames below until the drop
  // callback gives it back.
  p->retain();
  s->schedule(p, &Poller::poll, 0.01f);
  s->schedule(p, &Poller::timer, 60.0f);
  h.step(60);
  // 60 s at 30 frames a second is 1800 frames, with one call each because 0.01 s is shorter than a
  // frame.
  EXPECT_EQ(p->polls, 1800);
  EXPECT_NEAR(p->lastDt, 1.0f / 30, 1e-5);
  EXPECT_EQ(p->timers, 1);
  s->unschedule(p, &Poller::poll);
  EXPECT_FALSE(s->isScheduled(p, &Poller::poll));
  EXPECT_TRUE(s->isScheduled(p, &Poller::timer));
  // Released inside its own call: the scheduler keeps it alive until the call returns.
  s->schedule([p](float) { p->release(); }, p, "drop", 0, false, p);
  // Two of these timers belong to p: the 60 s one and drop itself, as poll is already gone.
  std::size_t before = s->timerCount();
  h.stepFrames(1);
  EXPECT_EQ(s->timerCount(), before - 2);  // the destructor unscheduled the rest
}

TEST_F(SchedulerTest, CallbackMayUnscheduleOthersAndScheduleNew) {
  Node* a = addNode();
  Node* b = addNode();
  a->schedule(
      [&](float) {
        log.push_back("a");
        b->unschedule("b");
        a->schedule([&](float) { log.push_back("a2"); }, "a2");
      },
      "a", 0, 0, 0);
  b->schedule([&](float) { log.push_back("b"); }, "b");
  h.stepFrames(1);
  // b was due in this same frame, but removing it from the earlier callback takes effect at once.
  EXPECT_EQ(log, std::vector<std::string>{"a"});  // a2 starts next frame; b is gone
  h.stepFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a2"}));
}

TEST_F(SchedulerTest, UpdateScheduledAheadOfTheRunningOneWaitsAndRunsNothingTwice) {
  Scheduler* s = h.director()->getScheduler();
  Node* late = addNode();
  Node* early = addNode();
  int lateCalls = 0, earlyCalls = 0;
  s->scheduleUpdate(
      late, 5,
      [&](float) {
        // Only the first call schedules, so the insertion happens once, in front of the entry now
        // running.
        if (++lateCalls == 1)
          s->scheduleUpdate(
              early, -5, [&](float) { ++earlyCalls; }, false);
      },
      false);
  h.stepFrames(1);
  EXPECT_EQ(lateCalls, 1);
  // Its turn at -5 had already passed in this frame, so it waits for the next one.
  EXPECT_EQ(earlyCalls, 0);
  h.stepFrames(1);
  EXPECT_EQ(lateCalls, 2);
  EXPECT_EQ(earlyCalls, 1);
}

TEST_F(SchedulerTest, UpdatesRunAfterActionsAndByPriority) {
  struct Upd : Node {
    void update(float) override { out->push_back(name); }
    std::vector<std::string>* out;
    std::string name;
  };
  auto make = [&](const char* name, int priority) {
    auto* u = new Upd();
    u->autorelease();
    u->out = &log;
    u->name = name;
    layer->addChild(u);
    u->scheduleUpdateWithPriority(priority);
    return u;
  };
  // They are created out of priority order, so creation order cannot produce the expected result.
  make("p5", 5);
  make("p-1", -1);
  make("p0", 0);
  Node* n = addNode();
  n->runAction(CallFunc::create([&] { log.push_back("action"); }));
  n->schedule([&](float) { log.push_back("timer"); }, "t");
  h.stepFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"action", "p-1", "p0", "p5", "timer"}));
}

}  // namespace
}  // namespace eng
