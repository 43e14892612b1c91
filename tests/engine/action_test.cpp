/*
 * Runs move, scale, fade, jump, call and animation actions on nodes in a live scene, lets a chosen
 * amount of time pass, and compares the node's state with values worked out by hand. Time comes
 * either in short regular frames, 30 to the second, or as one long frame through h.advance, which
 * shows how time left over from one step reaches the next. The second fixture does the same for a
 * sprite that changes pictures. An action changes its node only when a frame runs, so each check
 * follows a step of time.
 */
#include "engine/action.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

using ActionTest = EngineTest;

// The frame (counted from 1) on which a call placed after a delay happens.
TEST_F(ActionTest, DelayThenCallFiresOnTheFirstFrameThatReachesTheDelay) {
  // With frames of 1/30 s, 0.05 s lies between frame 1 (0.033 s) and frame 2 (0.067 s), so the
  // call comes on frame 2. A delay of zero still needs one frame.
  struct Case {
    float delay;
    int frame;
  };
  for (Case c :
       {Case{0.5f, 15}, Case{0.1f, 3}, Case{0.05f, 2}, Case{1.0f, 30}, Case{0.0f, 1}, Case{2.2f, 66}}) {
    Node* n = addNode();
    int calledAt = -1;
    int frame = 0;
    n->runAction(Sequence::create({DelayTime::create(c.delay), CallFunc::create([&] { calledAt = frame; })}));
    // The cap lies well above the longest case, 66 frames, so a call that never comes fails the
    // comparison with -1 instead of looping forever.
    while (calledAt < 0 && frame < 200) {
      ++frame;
      h.stepFrames(1);
    }
    EXPECT_EQ(calledAt, c.frame) << "delay " << c.delay;
  }
}

TEST_F(ActionTest, SequenceHandsLeftOverTimeToTheNextStep) {
  Node* n = addNode({0, 0});
  // 0.05 s of move, then a call, then the rest of the frame goes to the second move.
  n->runAction(
      Sequence::create({MoveBy::create(0.05f, {30, 0}), CallFunc::create([&] { log.push_back("call"); }),
                        MoveBy::create(1.0f, {0, 100})}));
  h.advance(0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"call"});
  EXPECT_NEAR(n->getPositionX(), 30, 1e-4);
  EXPECT_NEAR(n->getPositionY(), 5, 1e-3);  // 0.05 s of 1 s
}

TEST_F(ActionTest, InstantStepsRunAtOnceAndInOrder) {
  Node* n = addNode();
  n->runAction(Sequence::create(
      {Hide::create(), CallFunc::create([&] { log.push_back(n->isVisible() ? "v" : "h"); }), Show::create(),
       CallFunc::create([&] { log.push_back(n->isVisible() ? "v" : "h"); }), Place::create({7, 8})}));
  // No step lasts any time, so one frame must finish all five. The two calls read the visibility
  // between the steps, which proves their order and not just the final state.
  h.stepFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"h", "v"}));
  EXPECT_EQ(n->getPosition(), Point(7, 8));
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, StepsTakeTheirStartStateWhenReached) {
  Node* n = addNode({0, 0});
  n->runAction(Sequence::create({MoveTo::create(0.5f, {100, 0}), MoveBy::create(0.5f, {0, 50})}));
  // At 0.8 s the second move is 0.3 s into its 0.5 s, so y is 50 * 0.6 = 30. Had it taken its
  // start position when the sequence began, x would fall back to 0.
  h.step(0.8);
  EXPECT_NEAR(n->getPositionX(), 100, 1e-3);
  EXPECT_NEAR(n->getPositionY(), 30, 1e-3);
  h.step(0.2);
  EXPECT_NEAR(n->getPositionY(), 50, 1e-3);
}

TEST_F(ActionTest, IntervalActionsAreLinear) {
  struct Case {
    const char* name;
    // A factory, so that each action is created only when its own row is run.
    std::function<FiniteTimeAction*()> make;
    std::function<float(Node*)> read;
    float start, quarter, end;
  };
  auto px = [](Node* n) { return n->getPositionX(); };
  auto sx = [](Node* n) { return n->getScaleX(); };
  auto rot = [](Node* n) { return n->getRotation(); };
  auto op = [](Node* n) { return static_cast<float>(n->getOpacity()); };
  const Case cases[] = {
      {"moveTo",
       [] {
         return MoveTo::create(1, {40, 0});
       },
       px, 0, 10, 40},
      {"moveBy",
       [] {
         return MoveBy::create(1, {-40, 0});
       },
       px, 0, -10, -40},
      {"scaleTo", [] { return ScaleTo::create(1, 3); }, sx, 1, 1.5f, 3},
      {"scaleBy", [] { return ScaleBy::create(1, 0.5f); }, sx, 1, 0.875f, 0.5f},
      {"rotateBy", [] { return RotateBy::create(1, 360); }, rot, 0, 90, 360},
      {"fadeTo", [] { return FadeTo::create(1, 55); }, op, 255, 205, 55},
      {"fadeOut", [] { return FadeOut::create(1); }, op, 255, 191, 0},
  };
  for (const Case& c : cases) {
    Node* n = addNode();
    n->runAction(c.make());
    // Starting an action leaves the node as it was until the first frame.
    EXPECT_NEAR(c.read(n), c.start, 1e-3) << c.name;
    h.advance(0.25f);
    // Opacity is expected in whole numbers: a quarter of the way through fadeOut it is 255 * 0.75
    // = 191.25 against 191 in the table, hence the margin of about half a unit.
    EXPECT_NEAR(c.read(n), c.quarter, 0.51f) << c.name;
    h.advance(0.75f);
    EXPECT_NEAR(c.read(n), c.end, 1e-3) << c.name;
    EXPECT_EQ(n->numberOfRunningActions(), 0u) << c.name;
  }
}

TEST_F(ActionTest, FadeInStartsFromZero) {
  Node* n = addNode();
  n->setOpacity(200);
  // The opacity of 200 set before must be ignored: a fade that began there would be near 228
  // halfway, not 128.
  n->runAction(FadeIn::create(1));
  h.advance(0.5f);
  EXPECT_NEAR(n->getOpacity(), 128, 1);
  h.advance(0.5f);
  EXPECT_EQ(n->getOpacity(), 255);
}

TEST_F(ActionTest, JumpFollowsItsArc) {
  struct Case {
    float t;  // seconds into a 1 s jump of 2 jumps, 16 high, by (100, 20)
    float x, y;
  };
  Node* n = addNode({10, 10});
  // Two jumps in 1 s take 0.5 s each. At 0.125 s f is 0.25 and the lift is 16 * 4 * 0.25 * 0.75 =
  // 12, on top of the straight line at 10 + 20 * 0.125 = 12.5. At 0.5 s f is back at 0, so the
  // node touches the line at y = 20.
  n->runAction(JumpBy::create(1, {100, 20}, 16, 2));
  float at = 0;
  // f = fraction of the current jump; lift = 16 * 4 f (1 - f).
  for (Case c : {Case{0.125f, 22.5f, 12.5f + 12}, Case{0.25f, 35, 15 + 16}, Case{0.5f, 60, 20},
                 Case{0.625f, 72.5f, 22.5f + 12}, Case{1.0f, 110, 30}}) {
    // The table holds times from the start of the jump, so only the difference is advanced and the
    // rows must stay in rising order.
    h.advance(c.t - at);
    at = c.t;
    EXPECT_NEAR(n->getPositionX(), c.x, 1e-3) << c.t;
    EXPECT_NEAR(n->getPositionY(), c.y, 1e-3) << c.t;
  }
}

TEST_F(ActionTest, JumpToLandsOnTheTarget) {
  Node* n = addNode({5, 5});
  n->runAction(JumpTo::create(0.16f, {50, 80}, 16, 1));
  h.step(0.08);
  EXPECT_GT(n->getPositionY(), 5 + (80 - 5) * 0.5f);  // above the straight line
  h.step(0.1);
  // The target is a position and not an offset: starting from (5, 5), an offset would end at (55,
  // 85).
  EXPECT_EQ(n->getPosition(), Point(50, 80));
}

TEST_F(ActionTest, RotateToTurnsTheShortestWay) {
  struct Case {
    float from, to, half;
  };
  // The turn is the difference brought within half a circle and added to the start angle, which is
  // not reduced first. From 350 to 10 it is +20, so halfway reads 360; from 10 to 350 it is -20,
  // so halfway reads 0; from 720 to 90 it is +90, giving 765. From 180 to -180 nothing turns.
  for (Case c : {Case{0, 90, 45}, Case{0, 270, -45}, Case{350, 10, 360}, Case{10, 350, 0},
                 Case{180, -180, 180}, Case{720, 90, 765}, Case{-90, 180, -135}}) {
    Node* n = addNode();
    n->setRotation(c.from);
    n->runAction(RotateTo::create(1, c.to));
    h.advance(0.5f);
    EXPECT_NEAR(n->getRotation(), c.half, 1e-3) << c.from << " -> " << c.to;
  }
}

TEST_F(ActionTest, RepeatRunsItsActionTheGivenNumberOfTimes) {
  for (unsigned times : {1u, 3u, 5u}) {
    Node* n = addNode({0, 0});
    int calls = 0;
    n->runAction(Repeat::create(
        Sequence::create({MoveBy::create(0.1f, {10, 0}), CallFunc::create([&] { ++calls; })}), times));
    // Stops one frame before the last round ends: for 3 rounds that is frame 8, with 2 calls made,
    // and frame 9 brings the third.
    h.stepFrames(3 * static_cast<int>(times) - 1);  // a round is 3 frames
    EXPECT_EQ(calls, static_cast<int>(times) - 1);
    h.stepFrames(1);
    EXPECT_EQ(calls, static_cast<int>(times));
    // Every round moves on from where the one before it ended, so the offsets add up.
    EXPECT_NEAR(n->getPositionX(), 10.0f * static_cast<float>(times), 1e-3);
    // A further second shows that no extra round follows and that the action has been dropped.
    h.step(1);
    EXPECT_EQ(calls, static_cast<int>(times));
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
  }
}

TEST_F(ActionTest, RepeatOfInstantActionRunsAllAtOnce) {
  Node* n = addNode();
  int calls = 0;
  n->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 4));
  // A round takes no time, so all four fit into a single frame.
  h.stepFrames(1);
  EXPECT_EQ(calls, 4);
}

TEST_F(ActionTest, RepeatForeverRestartsAndNeverEnds) {
  Node* n = addNode();
  int calls = 0;
  n->runAction(
      RepeatForever::create(Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] { ++calls; })})));
  h.step(1.0);
  EXPECT_EQ(calls, 5);
  h.advance(0.5f);  // a long frame carries over into the next rounds
  // The long frame runs from 1.0 to 1.5 s. Rounds end at 1.2 and 1.4 s, which adds two calls, and
  // 0.1 s goes to the round after them.
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(n->numberOfRunningActions(), 1u);
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest) {
  Node* n = addNode({0, 0});
  bool done = false;
  n->runAction(Sequence::create({Spawn::create({MoveBy::create(0.5f, {50, 0}), ScaleTo::create(1.0f, 2),
                                                CallFunc::create([&] { log.push_back("in"); })}),
                                 CallFunc::create([&] { done = true; })}));
  h.step(0.5);
  EXPECT_EQ(log, std::vector<std::string>{"in"});
  EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
  EXPECT_NEAR(n->getScale(), 1.5f, 1e-3);
  // The move is over at 0.5 s but the scale lasts 1 s, so the step after the spawn must still
  // wait.
  EXPECT_FALSE(done);
  h.step(0.5);
  EXPECT_TRUE(done);
  EXPECT_NEAR(n->getScale(), 2, 1e-3);
  // The instant call inside the spawn must not fire again while the longer action goes on.
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ActionTest, EaseSineInShapesTime) {
  Node* n = addNode({0, 0});
  n->runAction(EaseSineIn::create(MoveBy::create(1, {100, 0})));
  for (float t : {0.25f, 0.5f, 0.75f}) {
    h.advance(0.25f);
    // Halfway the eased move has covered 100 * (1 - cos(45 degrees)), about 29, where a linear one
    // would be at 50.
    EXPECT_NEAR(n->getPositionX(), 100 * (1 - std::cos(t * std::numbers::pi / 2)), 1e-3) << t;
  }
  h.advance(0.25f);
  EXPECT_NEAR(n->getPositionX(), 100, 1e-4);
}

TEST_F(ActionTest, RelativeMovesStack) {
  Node* n = addNode({0, 0});
  n->runAction(MoveBy::create(1, {100, 0}));
  n->runAction(JumpBy::create(1, {0, 40}, 10, 1));
  // Both actions change the position of the same node, so each must add its own share instead of
  // writing a position worked out from its own start. Halfway the move gives x = 50 and the jump
  // gives y = 20 plus a lift of 10.
  h.advance(0.5f);
  EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
  EXPECT_NEAR(n->getPositionY(), 30, 1e-3);
  h.advance(0.5f);
  EXPECT_EQ(n->getPosition(), Point(100, 40));
}

TEST_F(ActionTest, StopByTagStopsTheFirstRunningActionWithThatTag) {
  Node* n = addNode({0, 0});
  Action* a = n->runAction(MoveTo::create(1, {100, 0}));
  Action* b = n->runAction(ScaleTo::create(1, 3));
  a->setTag(7);
  b->setTag(7);
  h.advance(0.5f);
  // Both actions carry the tag, but one call stops only the one started first: the move stays at
  // 50 while the scale goes on to 3.
  n->stopActionByTag(7);
  EXPECT_EQ(n->getActionByTag(7), b);
  h.advance(0.5f);
  EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
  EXPECT_NEAR(n->getScale(), 3, 1e-3);
  // The scale has run its full second by now, so this call finds no action with the tag and must
  // do nothing.
  n->stopActionByTag(7);
  EXPECT_EQ(n->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, StopAllActionsInsideACallbackEndsTheSequence) {
  Node* n = addNode({0, 0});
  // The sequence is stopped from within its own first step, so it must survive until the callback
  // returns and then not go on to the move.
  n->runAction(
      Sequence::create({CallFunc::create([&] { n->stopAllActions(); }), MoveBy::create(1, {100, 0})}));
  h.step(1);
  EXPECT_EQ(n->getPositionX(), 0);
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, PausedNodeHoldsItsActions) {
  Node* n = addNode({0, 0});
  n->runAction(MoveBy::create(1, {100, 0}));
  h.advance(0.5f);
  n->pauseSchedulerAndActions();
  h.step(2);
  EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
  n->resumeSchedulerAndActions();
  // The 2 s spent paused do not count: 0.5 s before and 0.25 s after give 75.
  h.advance(0.25f);
  EXPECT_NEAR(n->getPositionX(), 75, 1e-3);
}

TEST_F(ActionTest, ActionOnANodeOutsideTheSceneWaitsUntilItEnters) {
  Node* n = Node::create();
  n->runAction(MoveBy::create(1, {100, 0}));  // the action manager keeps it meanwhile
  h.step(1);
  EXPECT_EQ(n->getPositionX(), 0);
  layer->addChild(n);
  // The second spent outside the scene is not made up for; otherwise the move would already be
  // complete at 100.
  h.step(0.5);
  EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
}

TEST_F(ActionTest, ActionsRunDuringAFrameStartOnTheNext) {
  Node* n = addNode({0, 0});
  Node* other = addNode({0, 0});
  // The move is started while the actions of this frame are being run. If it took part in the same
  // frame, x would be 15 after the first advance instead of 0.
  n->runAction(CallFunc::create([&] { other->runAction(MoveBy::create(1, {30, 0})); }));
  h.advance(0.5f);
  EXPECT_EQ(other->getPositionX(), 0);
  h.advance(0.5f);
  EXPECT_NEAR(other->getPositionX(), 15, 1e-3);
}

TEST_F(ActionTest, RemoveSelfInASequenceRemovesAndCleansUp) {
  Node* n = addNode();
  // Holds a reference so that the node can still be examined after its parent has let go of it.
  RefPtr<Node> keep(n);
  n->schedule([&](float) { log.push_back("tick"); }, "tick");
  // Cleanup stops the sequence itself: what follows the removal does not run.
  n->runAction(Sequence::create(
      {DelayTime::create(0.1f), RemoveSelf::create(), CallFunc::create([&] { log.push_back("after"); })}));
  h.step(0.1);
  EXPECT_EQ(n->getParent(), nullptr);
  // The scheduled callback writes its ticks to the same log, so only the entries of the step after
  // the removal are counted.
  EXPECT_EQ(std::count(log.begin(), log.end(), "after"), 0);
  EXPECT_FALSE(n->isScheduled("tick"));
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallbacksGetTheSenderAndTheData) {
  Node* n = addNode();
  int data = 42;
  Node* sender = nullptr;
  void* got = nullptr;
  n->runAction(Sequence::create({CallFuncN::create([&](Node* s) { sender = s; }),
                                 CallFuncND::create([&](Node*, void* d) { got = d; }, &data)}));
  h.stepFrames(1);
  EXPECT_EQ(sender, n);
  EXPECT_EQ(got, &data);
}

// Sets up four 280 by 280 frames side by side on one texture and a sprite showing a 10 by 10 piece
// of it, which matches none of them.
class FrameAnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tex = Texture2D::create("pointer", 1120, 280);
    for (int i = 0; i < 4; ++i) {
      frames.push_back(SpriteFrame::createWithTexture(tex, Rect(280.0f * i, 0, 280, 280)));
      keep.emplace_back(frames.back());  // compared after the animation is gone
    }
    sprite = Sprite::createWithTexture(tex, Rect(0, 0, 10, 10));
    layer->addChild(sprite);
    original = sprite->displayFrame();
  }
  // Finds which of the four frames the sprite shows, or -1 when it shows none of them.
  int shown() const {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (sprite->isFrameDisplayed(frames[i])) return static_cast<int>(i);
    }
    return -1;
  }
  Texture2D* tex = nullptr;
  std::vector<SpriteFrame*> frames;
  std::vector<RefPtr<SpriteFrame>> keep;
  Sprite* sprite = nullptr;
  // The frame the sprite had before any animation, compared by pointer to prove that it came back.
  SpriteFrame* original = nullptr;
};

TEST_F(FrameAnimationTest, ShowsEachFrameForItsDelayAndKeepsTheLast) {
  Animation* anim = Animation::createWithSpriteFrames(frames, 0.225f);
  sprite->runAction(Animate::create(anim));
  // Frame i begins at i * 0.225 s: 0.3 s falls in frame 1 (0.225 to 0.45) and 0.6 s in frame 2
  // (0.45 to 0.675). At 0.9 s the animation has just ended and the last frame stays.
  const int expected[] = {0, 0, 1, 2, 3};  // at 0.1, 0.2, 0.3, 0.6, 0.9 s
  const float at[] = {0.1f, 0.2f, 0.3f, 0.6f, 0.9f};
  float now = 0;
  for (int i = 0; i < 5; ++i) {
    h.advance(at[i] - now);
    now = at[i];
    EXPECT_EQ(shown(), expected[i]) << at[i];
  }
  h.step(1);
  EXPECT_EQ(shown(), 3);
}

TEST_F(FrameAnimationTest, RestoreOriginalFrameAtTheEnd) {
  Animation* anim = Animation::createWithSpriteFrames(frames, 0.1f);
  anim->setRestoreOriginalFrame(true);
  sprite->runAction(Animate::create(anim));
  h.step(0.2);
  // 0.2 s is exactly where the third frame begins, and a frame counts as shown from its first
  // moment.
  EXPECT_EQ(shown(), 2);
  h.step(0.3);
  EXPECT_EQ(sprite->displayFrame(), original);
}

TEST_F(FrameAnimationTest, PointerLoopHidesAndShowsForever) {
  // Four frames, then hide, 0.2 s, show; forever.
  Animation* anim = Animation::createWithSpriteFrames(frames, 0.225f);
  sprite->runAction(RepeatForever::create(
      Sequence::create({Animate::create(anim), Hide::create(), DelayTime::create(0.2f), Show::create()})));
  // The frames take 0.9 s, so this lands 0.05 s into the hidden pause. A round lasts 1.1 s, so the
  // next 0.2 s lead 0.05 s into the second round.
  h.advance(0.95f);
  EXPECT_FALSE(sprite->isVisible());
  EXPECT_EQ(shown(), 3);
  h.advance(0.2f);
  EXPECT_TRUE(sprite->isVisible());
  EXPECT_EQ(shown(), 0);  // the next round began with the time left over
}

}  // namespace
}  // namespace eng
