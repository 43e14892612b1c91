/*
 * Changes nodes over time. An action is bound to a node by startWithTarget, driven by step, which
 * turns elapsed time into a progress t from 0 to 1, and ended by stop. The effect lies in
 * update(t), so Sequence, Spawn, Repeat and the eases drive their children through update without
 * using the children's clocks; RepeatForever steps its child instead. Values such as the start
 * position are read when an action starts, not when it is created, so one object can run again
 * from wherever the node is then. Composites retain their children and release them in their
 * destructors.
 */
#include "engine/action.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/node.h"
#include "engine/scheduler.h"
#include "engine/sprite.h"
#include "engine/sprite_frame_cache.h"

namespace eng {

namespace {
// Hands the reference from new to the autorelease pool: whoever keeps the action beyond that must
// retain it, as the composites do with their children.
template <class T>
T* finish(T* a) {
  a->autorelease();
  return a;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Rounds instead of cutting off: from 0 to 255 at t 0.5 is 127.5 and gives 128. The clamp keeps a
// t outside 0..1 from wrapping round the byte.
std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, float t) {
  float v = lerp(a, b, t);
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

// ---- base ----

void Action::startWithTarget(Node* target) {
  originalTarget_ = target_ = target;
  // Cleared at each start, so an action that was cancelled once can run again.
  cancelled_ = false;
}

// originalTarget_ stays set; the composites use it to start their children.
void Action::stop() { target_ = nullptr; }

bool Action::isDone() const { return true; }

void Action::update(float) {}

void FiniteTimeAction::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
}

// A step that passes the end, or a duration of zero, gives exactly t = 1, so the final state is
// reached whatever the frame times were. With a duration of 2, an elapsed time of 0.5 gives t =
// 0.25.
void FiniteTimeAction::step(float dt) {
  elapsed_ += dt;
  float t = 1;
  if (duration_ > 0 && elapsed_ + kTimeEpsilon < duration_) {
    t = static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
  }
  update(t);
}

// The same tolerance as in step, so an action is done exactly when its last update got t = 1.
bool FiniteTimeAction::isDone() const { return elapsed_ + kTimeEpsilon >= duration_; }

// ---- instant ----

Show* Show::create() { return finish(new Show()); }
void Show::update(float) {
  if (target_) target_->setVisible(true);
}

Hide* Hide::create() { return finish(new Hide()); }
void Hide::update(float) {
  if (target_) target_->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() { return finish(new ToggleVisibility()); }
void ToggleVisibility::update(float) {
  if (target_) target_->setVisible(!target_->isVisible());
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
  auto* a = new RemoveSelf();
  a->cleanup_ = cleanup;
  return finish(a);
}
void RemoveSelf::update(float) {
  if (target_) target_->removeFromParentAndCleanup(cleanup_);
}

Place* Place::create(const Point& position) {
  auto* a = new Place();
  a->position_ = position;
  return finish(a);
}
void Place::update(float) {
  if (target_) target_->setPosition(position_);
}

FlipX* FlipX::create(bool flip) {
  auto* a = new FlipX();
  a->flip_ = flip;
  return finish(a);
}
void FlipX::update(float) {
  if (target_) target_->setFlipX(flip_);
}

CallFunc* CallFunc::create(std::function<void()> fn) {
  auto* a = new CallFunc();
  a->fn_ = std::move(fn);
  return finish(a);
}
CallFunc::~CallFunc() = default;
// For a callback that uses an object it does not hold itself: the object is kept with the action.
void CallFunc::setKeepAlive(Ref* object) { keepAlive_.reset(object); }
void CallFunc::update(float) {
  if (fn_) fn_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
  auto* a = new CallFuncN();
  a->fnN_ = std::move(fn);
  return finish(a);
}
void CallFuncN::update(float) {
  if (fnN_) fnN_(target_);
}

CallFuncND* CallFuncND::create(std::function<void(Node*, void*)> fn, void* data) {
  auto* a = new CallFuncND();
  a->fnND_ = std::move(fn);
  a->data_ = data;
  return finish(a);
}
void CallFuncND::update(float) {
  if (fnND_) fnND_(target_, data_);
}

// ---- interval ----

DelayTime* DelayTime::create(float duration) { return finish(new DelayTime(duration)); }

MoveBy* MoveBy::create(float duration, const Point& delta) {
  auto* a = new MoveBy(duration);
  a->delta_ = delta;
  return finish(a);
}
void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = previous_ = target->getPosition();
}
// Places the node from start_ instead of adding up small steps, so rounding does not build up.
// With a delta of (10, 0) the node is at (5, 0) at t 0.5; if something else moves it to (5, 3),
// start_ becomes (0, 3) and the move ends at (10, 3).
void MoveBy::update(float t) {
  if (!target_) return;
  // Relative moves stack: whatever else moved the node since our last step is kept.
  if (stackable_) start_ += target_->getPosition() - previous_;
  previous_ = start_ + delta_ * t;
  target_->setPosition(previous_);
}

MoveTo* MoveTo::create(float duration, const Point& position) {
  auto* a = new MoveTo(duration);
  a->end_ = position;
  // An absolute move must end at its position, so shifts made by others are overwritten, not kept.
  a->stackable_ = false;
  return finish(a);
}
// The base call has to come first, as it reads start_. The delta is worked out anew at each start,
// so a repeated run begins from the node's current place.
void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  delta_ = end_ - start_;
}

JumpBy* JumpBy::create(float duration, const Point& delta, float height, int jumps) {
  auto* a = new JumpBy(duration);
  a->delta_ = delta;
  a->height_ = height;
  // At least one jump, so a zero or negative count still gives an arc.
  a->jumps_ = std::max(1, jumps);
  return finish(a);
}
void JumpBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = previous_ = target->getPosition();
}
void JumpBy::update(float t) {
  if (!target_) return;
  // The fraction within the current jump. The parabola 4f(1 - f) is 0 at both ends and 1 in the
  // middle: with 2 jumps of height 40, t 0.125 gives f 0.25 and a lift of 30, t 0.25 gives the
  // full 40.
  double f = std::fmod(static_cast<double>(t) * jumps_, 1.0);
  if (t >= 1) f = 0;  // every jump lands
  float lift = static_cast<float>(height_ * 4 * f * (1 - f));
  if (stackable_) start_ += target_->getPosition() - previous_;
  // previous_ includes the lift, so the next step does not take the jump's own height for a move
  // made by something else.
  previous_ = start_ + delta_ * t + Point(0, lift);
  target_->setPosition(previous_);
}

JumpTo* JumpTo::create(float duration, const Point& position, float height, int jumps) {
  auto* a = new JumpTo(duration);
  a->end_ = position;
  a->stackable_ = false;
  a->height_ = height;
  a->jumps_ = std::max(1, jumps);
  return finish(a);
}
void JumpTo::startWithTarget(Node* target) {
  JumpBy::startWithTarget(target);
  delta_ = end_ - start_;
}

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
  auto* a = new ScaleTo(duration);
  a->endX_ = sx;
  a->endY_ = sy;
  return finish(a);
}
void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
  deltaX_ = endX_ - startX_;
  deltaY_ = endY_ - startY_;
}
void ScaleTo::update(float t) {
  if (target_) target_->setScale(startX_ + deltaX_ * t, startY_ + deltaY_ * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }
ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
  auto* a = new ScaleBy(duration);
  a->endX_ = sx;  // factors until started
  a->endY_ = sy;
  return finish(a);
}
// endX_ and endY_ stay factors and are not overwritten, so each start multiplies the scale found
// then. From 2 with a factor of 1.5 the delta is 1 and the scale ends at 3; a second run ends at
// 4.5.
void ScaleBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
  deltaX_ = startX_ * endX_ - startX_;
  deltaY_ = startY_ * endY_ - startY_;
}

RotateTo* RotateTo::create(float duration, float angle) {
  auto* a = new RotateTo(duration);
  a->dest_ = angle;
  return finish(a);
}
// Turns the shorter way round. From 350 to 10 the difference is -340, which becomes +20, so the
// rotation ends at 370, the same direction as 10. A difference of exactly 180 keeps its sign.
void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
  float diff = std::fmod(dest_ - start_, 360.0f);
  if (diff > 180) diff -= 360;
  if (diff < -180) diff += 360;
  diff_ = diff;
}
void RotateTo::update(float t) {
  if (target_) target_->setRotation(start_ + diff_ * t);
}

RotateBy* RotateBy::create(float duration, float angle) {
  auto* a = new RotateBy(duration);
  a->angle_ = angle;
  return finish(a);
}
// Takes the angle as given, so a full turn or several are possible, unlike in RotateTo.
void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
}
void RotateBy::update(float t) {
  if (target_) target_->setRotation(start_ + angle_ * t);
}

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) {
  auto* a = new FadeTo(duration);
  a->to_ = opacity;
  return finish(a);
}
void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getOpacity();
}
void FadeTo::update(float t) {
  if (target_) target_->setOpacity(lerpByte(from_, to_, t));
}

FadeIn* FadeIn::create(float duration) { return finish(new FadeIn(duration)); }
// Runs from 0 whatever opacity the node had; FadeTo is the one that starts from the current value.
void FadeIn::update(float t) {
  if (target_) target_->setOpacity(lerpByte(0, 255, t));
}

FadeOut* FadeOut::create(float duration) { return finish(new FadeOut(duration)); }
void FadeOut::update(float t) {
  if (target_) target_->setOpacity(lerpByte(255, 0, t));
}

TintTo* TintTo::create(float duration, Color3B colour) {
  auto* a = new TintTo(duration);
  a->to_ = colour;
  return finish(a);
}
void TintTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getColor();
}
// Each channel is blended and rounded on its own.
void TintTo::update(float t) {
  if (target_)
    target_->setColor(
        Color3B{lerpByte(from_.r, to_.r, t), lerpByte(from_.g, to_.g, t), lerpByte(from_.b, to_.b, t)});
}

// ---- composites ----

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

// Null entries are skipped. ends_ holds the time at which each child ends: durations of 1, 0 and 2
// give 1, 1 and 3. The retain here is matched by the release in the destructor.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
  double total = 0;
  std::vector<FiniteTimeAction*> kept;
  std::vector<double> ends;
  for (FiniteTimeAction* a : actions) {
    if (!a) continue;
    a->retain();
    kept.push_back(a);
    total += a->getDuration();
    ends.push_back(total);
  }
  auto* s = new Sequence(static_cast<float>(total));
  for (auto* a : kept) s->adopt(a);
  s->actions_ = std::move(kept);
  s->ends_ = std::move(ends);
  return finish(s);
}

Sequence::~Sequence() {
  for (auto* a : actions_) a->release();
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
}

// Only a child that was started and has not finished is stopped; finished ones were stopped in
// update.
void Sequence::stop() {
  if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
  ActionInterval::stop();
}

// One call can finish several children, so a long frame skips none. With durations of 1, 0 and 2,
// t 0.5 is time 1.5: the first two get their final update and stop, the third starts and gets
// 0.25.
void Sequence::update(float t) {
  Node* target = originalTarget_;
  // The end is taken from ends_ because duration_ is the sum rounded to float and could fall short
  // of the last entry.
  const double now = t >= 1 ? ends_.empty() ? 0 : ends_.back() : static_cast<double>(t) * duration_;
  while (current_ < actions_.size()) {
    FiniteTimeAction* a = actions_[current_];
    if (!currentStarted_) {
      a->startWithTarget(target);
      currentStarted_ = true;
    }
    const double end = ends_[current_];
    const double begin = end - a->getDuration();
    if (now + kTimeEpsilon >= end) {
      a->update(1);
      // A child's update may have cancelled this sequence, through a callback for instance;
      // nothing more is run then.
      if (isCancelled()) return;
      a->stop();
      ++current_;
      currentStarted_ = false;
      continue;
    }
    // A child of zero length does not get here, as its end is the previous child's end and already
    // reached, so the division is sound. The clamp catches a start that the tolerance let in a
    // little early.
    a->update(static_cast<float>(std::clamp((now - begin) / a->getDuration(), 0.0, 1.0)));
    break;
  }
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

// As long as its longest child; null entries are skipped.
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
  float longest = 0;
  std::vector<FiniteTimeAction*> kept;
  for (FiniteTimeAction* a : actions) {
    if (!a) continue;
    a->retain();
    kept.push_back(a);
    longest = std::max(longest, a->getDuration());
  }
  auto* s = new Spawn(longest);
  for (auto* a : kept) s->adopt(a);
  s->actions_ = std::move(kept);
  return finish(s);
}

Spawn::~Spawn() {
  for (auto* a : actions_) a->release();
}

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // One mark per child, so that a child shorter than the whole gets its final update and its stop
  // once only.
  done_.assign(actions_.size(), false);
  for (auto* a : actions_) a->startWithTarget(target);
}

void Spawn::update(float t) {
  const double now = static_cast<double>(t) * duration_;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    if (done_[i]) continue;
    FiniteTimeAction* a = actions_[i];
    const double d = a->getDuration();
    // Zero-length children meet this test at the first update, which also keeps d = 0 out of the
    // division below. At t = 1 each child still open is finished regardless of rounding.
    if (t >= 1 || now + kTimeEpsilon >= d) {
      a->update(1);
      if (isCancelled()) return;
      a->stop();
      done_[i] = true;
    } else {
      a->update(static_cast<float>(now / d));
      if (isCancelled()) return;
    }
  }
}

// Gives null for a null action. With zero times the duration is 0 and the child is never started.
Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
  if (!action) return nullptr;
  auto* r = new Repeat(action->getDuration() * static_cast<float>(times));
  action->retain();
  r->adopt(action);
  r->inner_ = action;
  r->times_ = times;
  return finish(r);
}

Repeat::~Repeat() {
  if (inner_) inner_->release();
}

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  done_ = 0;
  started_ = false;
}

void Repeat::stop() {
  if (started_) inner_->stop();
  ActionInterval::stop();
}

// Works like Sequence with the same child in each place: 3 rounds of 2 at t 0.5 is time 3, so
// round one is finished and round two gets 0.5. Rounds of no length are all run in a single call.
void Repeat::update(float t) {
  const double d = inner_->getDuration();
  // Worked out from the child's duration at the end, so float rounding in duration_ cannot cost
  // the last round.
  const double now = t >= 1 ? d * times_ : static_cast<double>(t) * duration_;
  while (done_ < times_) {
    if (!started_) {
      inner_->startWithTarget(originalTarget_);
      started_ = true;
    }
    const double end = d * (done_ + 1);
    if (now + kTimeEpsilon >= end) {
      inner_->update(1);
      if (isCancelled()) return;
      inner_->stop();
      ++done_;
      started_ = false;
      continue;
    }
    inner_->update(static_cast<float>((now - d * done_) / d));
    break;
  }
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
  if (!action) return nullptr;
  auto* r = new RepeatForever();
  r->adopt(action);
  action->retain();
  r->inner_ = action;
  return finish(r);
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::step(float dt) {
  inner_->step(dt);
  if (isCancelled()) return;
  // Hand the time left over to the next round; a round of no time runs once a frame.
  for (int guard = 0; inner_->isDone() && guard < 1000; ++guard) {
    // Must be read before the restart, which sets the elapsed time back to 0.
    double left = inner_->getElapsed() - inner_->getDuration();
    inner_->stop();
    inner_->startWithTarget(originalTarget_);
    // The new round is started but not stepped; it goes on in the next frame.
    if (inner_->getDuration() <= kTimeEpsilon || left <= kTimeEpsilon) break;
    inner_->step(static_cast<float>(left));
    if (isCancelled()) return;
  }
}

// Reads the duration from the inner action, so it must not be null; the create methods return null
// for a null action before they get here.
ActionEase::ActionEase(FiniteTimeAction* inner) : ActionInterval(inner->getDuration()), inner_(inner) {
  inner_->retain();
  adopt(inner_);
}

ActionEase::~ActionEase() { inner_->release(); }

void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

// The inner action is passed no step and does not end by itself, so it is stopped along with the
// ease.
void ActionEase::stop() {
  inner_->stop();
  ActionInterval::stop();
}

EaseSineIn* EaseSineIn::create(FiniteTimeAction* action) {
  return action ? finish(new EaseSineIn(action)) : nullptr;
}
// Slow at first: t 0.5 passes on about 0.29. The end is handed over as exactly 1, the value
// composites test for to finish their children.
void EaseSineIn::update(float t) {
  inner_->update(t >= 1 ? 1 : static_cast<float>(1 - std::cos(t * std::numbers::pi / 2)));
}

EaseSineOut* EaseSineOut::create(FiniteTimeAction* action) {
  return action ? finish(new EaseSineOut(action)) : nullptr;
}
// Fast at first: t 0.5 passes on about 0.71. The end is again exactly 1.
void EaseSineOut::update(float t) {
  inner_->update(t >= 1 ? 1 : static_cast<float>(std::sin(t * std::numbers::pi / 2)));
}

// ---- frame animation ----

Animation* Animation::create() { return finish(new Animation()); }

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerFrame) {
  Animation* a = create();
  for (SpriteFrame* f : frames) a->addSpriteFrame(f);
  a->delayPerUnit_ = delayPerFrame;
  return a;
}

Animation::~Animation() {
  for (auto* f : frames_) f->release();
}

// Each frame is retained until the destructor; null frames are left out and take up no time slot.
void Animation::addSpriteFrame(SpriteFrame* frame) {
  if (!frame) return;
  frame->retain();
  frames_.push_back(frame);
}

Animate* Animate::create(Animation* animation) {
  if (!animation) return nullptr;
  // The length is taken once, here, while update reads the frame list each time; frames added
  // later would share the same length.
  auto* a = new Animate(animation->getDuration());
  a->animation_.reset(animation);
  return finish(a);
}

Animate::Animate(float duration) : ActionInterval(duration) {}
Animate::~Animate() = default;

void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // No frame has this index, so the first update sets one even if it is frame 0.
  shown_ = -1;
  auto* sprite = dynamic_cast<Sprite*>(target);
  original_.reset(sprite ? sprite->displayFrame() : nullptr);
}

// Reads target_ before the base call clears it. The frame saved at the start comes back only if
// the animation asks for it.
void Animate::stop() {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (sprite && original_ && animation_->getRestoreOriginalFrame()) sprite->setDisplayFrame(original_.get());
  ActionInterval::stop();
}

// A target that is not a sprite, or an empty animation, is left alone and the time just passes.
void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  const auto& frames = animation_->getFrames();
  if (!sprite || frames.empty()) return;
  // Frame k shows from k * delay on; the last stays at the end.
  const double n = static_cast<double>(frames.size());
  // With 4 frames, t 0.3 gives 1.2 and so frame 1. The tolerance keeps a t that rounding left just
  // below a frame's start from showing the frame before.
  int index = t >= 1 ? static_cast<int>(frames.size()) - 1
                     : static_cast<int>(std::floor(static_cast<double>(t) * n + kTimeEpsilon));
  index = std::clamp(index, 0, static_cast<int>(frames.size()) - 1);
  // The sprite is touched only when the index changes, not at each update.
  if (index != shown_) {
    sprite->setDisplayFrame(frames[static_cast<std::size_t>(index)]);
    shown_ = index;
  }
}

}  // namespace eng
