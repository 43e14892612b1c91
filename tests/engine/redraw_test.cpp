// Frames draw only when the picture changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/action.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"
#include "fixture.h"

namespace eng {
namespace {

// A never-ending frame animation with a blink, as screens point at things.
Action* foreverAnimation(Texture2D* tex) {
  std::vector<SpriteFrame*> frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back(SpriteFrame::createWithTexture(tex, Rect(20.0f * i, 0, 20, 20)));
  // Four pictures of 0.1 s, cut side by side from the 80-wide sheet, and then 0.2 s hidden make a
  // round of 0.6 s.
  Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f);
  return RepeatForever::create(Sequence::createWith(Animate::create(animation), Hide::create(),
                                                    DelayTime::create(0.2f), Show::create()));
}

// Builds a scene that is busy but looks still: its timers, waiting actions and animations run
// where they show nothing. Tests compare the renderer's count of pictures before and after
// stepping, which tells whether frames were drawn or skipped. The count is 1 when a test body
// starts.
class RedrawTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tex = Texture2D::create("redraw.sheet", 80, 20);
    label = Label::create("Moves: 0", "Helvetica", 30);
    label->setPosition(320, 900);
    layer->addChild(label);
    sprite = Sprite::createWithTexture(tex, Rect(0, 0, 20, 20));
    sprite->setPosition(100, 100);
    layer->addChild(sprite, 1);
    // Parked outside the window, animating for ever.
    parked = Sprite::createWithTexture(tex, Rect(0, 0, 20, 20));
    parked->setPosition(-280, -280);
    parked->runAction(foreverAnimation(tex));
    layer->addChild(parked);
    // Animating for ever under a hidden parent.
    Node* hidden = Node::create();
    hidden->setVisible(false);
    layer->addChild(hidden);
    Sprite* spinner = Sprite::createWithTexture(tex, Rect(0, 0, 20, 20));
    spinner->setPosition(320, 480);
    spinner->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    hidden->addChild(spinner);
    // A timer that shows nothing, and one that sets what is already shown.
    layer->schedule([](float) {}, "tick", 0.5f);
    // The copy has equal text, so setString has to notice that nothing changed, or the still scene
    // would be drawn four times a second.
    layer->schedule([this](float) { label->setString(std::string(label->getString())); }, "same", 0.25f);
    layer->runAction(Sequence::createWith(DelayTime::create(5), CallFunc::create([] {})));
    rec = &h.recordDrawing();
    h.stepFrames(1);  // the first picture
  }

  int drawnAfter(int frames) {
    const int before = rec->frames();
    h.stepFrames(frames);
    return rec->frames() - before;
  }

  // Skipped frames leave drawn() as it was and a new picture replaces its entries, so this asks
  // what is on screen now.
  bool drewText(const std::string& text) const {
    for (const auto& d : rec->drawn())
      if (d.kind == testing::RecordingRenderer::Drawn::Kind::kLabel && d.text == text) return true;
    return false;
  }

  Texture2D* tex = nullptr;
  Label* label = nullptr;
  Sprite* sprite = nullptr;
  Sprite* parked = nullptr;
  testing::RecordingRenderer* rec = nullptr;
};

TEST_F(RedrawTest, AStillSceneDrawsNothing) {
  EXPECT_EQ(rec->frames(), 1);
  EXPECT_EQ(drawnAfter(90), 0);       // three seconds of timers, delays and hidden animations
  EXPECT_TRUE(drewText("Moves: 0"));  // the last picture is still the scene
  // Time went on for everything meanwhile.
  EXPECT_GT(parked->numberOfRunningActions(), 0u);
  // One frame for the first picture and 90 skipped ones: time advances whether or not a frame is
  // drawn.
  EXPECT_NEAR(h.now(), 91.0 / 30, 1e-4);
}

TEST_F(RedrawTest, EveryKindOfChangeIsDrawnOnTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Set by "child added" and read by "child removed"; both lambdas hold it by reference, so those
  // rows must keep their order.
  Sprite* other = nullptr;
  // The rows run in turn on one scene and build on each other. "shown again" needs "hidden" before
  // it, and the one-step action moves the label because the sprite is off screen by then. The
  // scene change is last, since it takes the label, sprite and layer out of the picture.
  const Case cases[] = {
      {"label text", [&] { label->setString("Moves: 1"); }},
      {"position", [&] { sprite->setPosition(101, 100); }},
      {"scale", [&] { sprite->setScale(2); }},
      {"rotation", [&] { sprite->setRotation(10); }},
      {"hidden", [&] { sprite->setVisible(false); }},
      {"shown again", [&] { sprite->setVisible(true); }},
      {"opacity", [&] { sprite->setOpacity(128); }},
      {"colour",
       [&] {
         sprite->setColor(Color3B{255, 0, 0});
       }},
      {"z-order", [&] { sprite->setZOrder(-1); }},
      {"child added",
       [&] {
         other = Sprite::createWithTexture(tex, Rect(20, 0, 20, 20));
         other->setPosition(300, 300);
         layer->addChild(other);
       }},
      {"child removed", [&] { other->removeFromParent(); }},
      {"sprite frame",
       [&] { sprite->setDisplayFrame(SpriteFrame::createWithTexture(tex, Rect(40, 0, 20, 20))); }},
      {"moved off screen", [&] { sprite->setPosition(-500, -500); }},
      {"one-step action", [&] { label->runAction(MoveBy::create(testing::Harness::kFrame, Point(30, 0))); }},
      {"frame size", [&] { h.director()->setFrameSize(320, 480); }},
      {"scene", [&] { h.director()->replaceScene(Scene::create()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Shows as well that the change in the previous row did not leave the scene drawing on.
    EXPECT_EQ(drawnAfter(3), 0);  // still before the change
    c.change();
    EXPECT_EQ(drawnAfter(1), 1);
  }
}

TEST_F(RedrawTest, ALabelSetWhileNothingElseMovesReachesTheNextFrame) {
  h.stepFrames(10);
  label->setString("Moves: 7");
  h.stepFrames(1);
  EXPECT_TRUE(drewText("Moves: 7"));
  EXPECT_FALSE(drewText("Moves: 0"));
}

TEST_F(RedrawTest, ARunningActionDrawsEveryStepThenStops) {
  sprite->runAction(MoveBy::create(1, Point(60, 0)));
  EXPECT_EQ(drawnAfter(30), 30);  // every step of its second
  // Gives the finished action time to settle, uncounted, before the still check.
  h.stepFrames(2);
  EXPECT_EQ(drawnAfter(30), 0);
}

TEST_F(RedrawTest, ANeverEndingAnimationDrawsOnlyWhileOnScreen) {
  parked->setPosition(200, 200);
  // Each of its pictures once: a new frame every 0.1 s, hidden for 0.2 s of 0.6.
  const int shown = drawnAfter(30);
  // A round changes the picture about five times in 0.6 s, so a second has some 8 changes. The
  // range leaves room for the point in the round at which the count starts and for the move
  // itself; drawing each frame would give 30.
  EXPECT_GE(shown, 8);
  EXPECT_LE(shown, 12);
  parked->setPosition(-280, -280);
  // The sprite's disappearance is itself a change and is drawn here, outside the count.
  h.stepFrames(1);
  EXPECT_EQ(drawnAfter(30), 0);
}

TEST_F(RedrawTest, PausedTimeStandsButChangesDraw) {
  h.director()->pause();
  EXPECT_EQ(drawnAfter(5), 0);
  label->setString("Paused");
  EXPECT_EQ(drawnAfter(1), 1);
  EXPECT_TRUE(drewText("Paused"));
  h.director()->resume();
}

}  // namespace
}  // namespace eng
