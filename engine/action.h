#pragma once
// Timed actions run on nodes by the action manager.
//
// Timing: an action with a duration advances by each frame's dt and applies its
// state at t = min(1, elapsed / duration) (an elapsed time within 1e-6 s of the
// duration counts as the end). Instant actions take no time. A sequence hands the
// time one step leaves over to the next within the same frame, so `delay 0.5, call`
// calls on the first frame at which 0.5 s have passed, and instant steps it reaches
// run at once. Each step of a sequence starts (and takes its start state) only when
// the sequence reaches it. `stop()` runs when an action finishes; an action stopped
// early (stopAction, stopAllActions, cleanup) is just dropped where it stands.
// Actions are used once: make a new one for each node you run it on.
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace eng {

class Node;
class SpriteFrame;

class Action : public Ref {
 public:
  static constexpr int kInvalidTag = -1;

  virtual void startWithTarget(Node* target);
  // Called when the action has finished.
  virtual void stop();
  virtual bool isDone() const;
  // One frame of dt seconds.
  virtual void step(float dt) = 0;
  // Applies the state at t in 0..1.
  virtual void update(float t);

  Node* getTarget() const { return target_; }
  Node* getOriginalTarget() const { return originalTarget_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Stopped early (stopAction, stopAllActions, cleanup), or part of an action that
  // was: composites stop stepping their parts, so nothing runs after a stop.
  bool isCancelled() const { return cancelled_ || (parent_ && parent_->isCancelled()); }
  void cancel() { cancelled_ = true; }

 protected:
  Action() = default;
  // Composites adopt their parts.
  void adopt(Action* part) { part->parent_ = this; }
  Action* parent_ = nullptr;  // the composite this is part of
  bool cancelled_ = false;
  Node* target_ = nullptr;          // not retained: the action manager keeps the node
  Node* originalTarget_ = nullptr;  // the node it was started on
  int tag_ = kInvalidTag;
};

// An action that lasts `duration` seconds (0 for instant ones).
class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  double getElapsed() const { return elapsed_; }
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;

 protected:
  explicit FiniteTimeAction(float duration) : duration_(duration > 0 ? duration : 0) {}
  float duration_;
  double elapsed_ = 0;
};

class ActionInterval : public FiniteTimeAction {
 protected:
  using FiniteTimeAction::FiniteTimeAction;
};

class ActionInstant : public FiniteTimeAction {
 protected:
  ActionInstant() : FiniteTimeAction(0) {}
};

// ---- Instant actions ----

class Show : public ActionInstant {
 public:
  static Show* create();
  void update(float t) override;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  void update(float t) override;
};

class ToggleVisibility : public ActionInstant {
 public:
  static ToggleVisibility* create();
  void update(float t) override;
};

// Removes the node from its parent (with cleanup unless told otherwise).
class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool cleanup = true);
  void update(float t) override;

 private:
  bool cleanup_ = true;
};

class Place : public ActionInstant {
 public:
  static Place* create(const Point& position);
  void update(float t) override;

 private:
  Point position_;
};

class FlipX : public ActionInstant {
 public:
  static FlipX* create(bool flip);
  void update(float t) override;

 private:
  bool flip_ = false;
};

// Calls a function. The member-function forms keep a Ref target alive while the
// action exists.
class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(std::function<void()> fn);
  template <class T>
  static CallFunc* create(T* object, void (T::*method)()) {
    CallFunc* a = create([object, method] { (object->*method)(); });
    if constexpr (std::is_base_of_v<Ref, T>) a->setKeepAlive(object);
    return a;
  }
  ~CallFunc() override;
  void update(float t) override;

 protected:
  void setKeepAlive(Ref* object);
  std::function<void()> fn_;
  RefPtr<Ref> keepAlive_;
};

// Calls a function with the node that runs the action (the sender).
class CallFuncN : public CallFunc {
 public:
  static CallFuncN* create(std::function<void(Node*)> fn);
  template <class T>
  static CallFuncN* create(T* object, void (T::*method)(Node*)) {
    CallFuncN* a = create([object, method](Node* sender) { (object->*method)(sender); });
    if constexpr (std::is_base_of_v<Ref, T>) a->setKeepAlive(object);
    return a;
  }
  void update(float t) override;

 private:
  std::function<void(Node*)> fnN_;
};

// Calls a function with the sender and an untyped pointer given at creation.
class CallFuncND : public CallFunc {
 public:
  static CallFuncND* create(std::function<void(Node*, void*)> fn, void* data);
  template <class T>
  static CallFuncND* create(T* object, void (T::*method)(Node*, void*), void* data) {
    CallFuncND* a = create([object, method](Node* sender, void* d) { (object->*method)(sender, d); }, data);
    if constexpr (std::is_base_of_v<Ref, T>) a->setKeepAlive(object);
    return a;
  }
  void update(float t) override;

 private:
  std::function<void(Node*, void*)> fnND_;
  void* data_ = nullptr;
};

// ---- Interval actions ----

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  void update(float) override {}

 private:
  using ActionInterval::ActionInterval;
};

// Relative moves (MoveBy, JumpBy) stack: a node may run several at once, and a
// move of the node by other code during the action is kept. MoveTo and JumpTo end
// exactly on their target.
class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, const Point& delta);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  using ActionInterval::ActionInterval;
  Point delta_;
  Point start_;
  Point previous_;
  bool stackable_ = true;
};

class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float duration, const Point& position);
  void startWithTarget(Node* target) override;

 private:
  using MoveBy::MoveBy;
  Point end_;
};

// Linear in x and y plus height * 4 f (1 - f) upward within each jump, f the
// fraction of that jump.
class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(float duration, const Point& delta, float height, int jumps);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  using ActionInterval::ActionInterval;
  Point delta_;
  Point start_;
  Point previous_;
  bool stackable_ = true;
  float height_ = 0;
  int jumps_ = 1;
};

class JumpTo : public JumpBy {
 public:
  static JumpTo* create(float duration, const Point& position, float height, int jumps);
  void startWithTarget(Node* target) override;

 private:
  using JumpBy::JumpBy;
  Point end_;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale);
  static ScaleTo* create(float duration, float scaleX, float scaleY);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  using ActionInterval::ActionInterval;
  float startX_ = 1, startY_ = 1;
  float endX_ = 1, endY_ = 1;
  float deltaX_ = 0, deltaY_ = 0;
};

// Multiplies the scale at start by the given factors.
class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float duration, float scale);
  static ScaleBy* create(float duration, float scaleX, float scaleY);
  void startWithTarget(Node* target) override;

 private:
  using ScaleTo::ScaleTo;
};

// Turns by the shortest way: the difference is taken into -180..180 degrees.
class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(float duration, float angle);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  using ActionInterval::ActionInterval;
  float dest_ = 0;
  float start_ = 0;
  float diff_ = 0;
};

class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float duration, float angle);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  using ActionInterval::ActionInterval;
  float angle_ = 0;
  float start_ = 0;
};

// From the opacity at start to the given one.
class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, std::uint8_t opacity);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  using ActionInterval::ActionInterval;
  std::uint8_t to_ = 255;
  std::uint8_t from_ = 255;
};

// From 0 up to full opacity, whatever the opacity at start.
class FadeIn : public ActionInterval {
 public:
  static FadeIn* create(float duration);
  void update(float t) override;

 private:
  using ActionInterval::ActionInterval;
};

// From full opacity down to 0, whatever the opacity at start.
class FadeOut : public ActionInterval {
 public:
  static FadeOut* create(float duration);
  void update(float t) override;

 private:
  using ActionInterval::ActionInterval;
};

class TintTo : public ActionInterval {
 public:
  static TintTo* create(float duration, Color3B colour);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  using ActionInterval::ActionInterval;
  Color3B from_, to_;
};

// Runs its steps one after another; null steps are skipped.
class Sequence : public ActionInterval {
 public:
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  template <class... A>
  static Sequence* createWith(A*... actions) {
    return create({static_cast<FiniteTimeAction*>(actions)...});
  }
  ~Sequence() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  explicit Sequence(float duration) : ActionInterval(duration) {}
  std::vector<FiniteTimeAction*> actions_;
  std::vector<double> ends_;  // cumulative end time of each step
  std::size_t current_ = 0;
  bool currentStarted_ = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  ~Spawn() override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 private:
  explicit Spawn(float duration) : ActionInterval(duration) {}
  std::vector<FiniteTimeAction*> actions_;
  std::vector<bool> done_;
};

// Runs its action `times` times back to back.
class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned int times);
  ~Repeat() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  unsigned int completedRuns() const { return done_; }

 private:
  explicit Repeat(float duration) : ActionInterval(duration) {}
  FiniteTimeAction* inner_ = nullptr;
  unsigned int times_ = 1;
  unsigned int done_ = 0;
  bool started_ = false;
};

// Restarts its action each time it ends, handing over the time left over; never done.
// An action of no duration runs once per frame.
class RepeatForever : public Action {
 public:
  static RepeatForever* create(FiniteTimeAction* action);
  ~RepeatForever() override;
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override { return false; }

 private:
  RepeatForever() = default;
  FiniteTimeAction* inner_ = nullptr;
};

// Base of the easing wrappers: same duration, the inner action sees eased time.
class ActionEase : public ActionInterval {
 public:
  ~ActionEase() override;
  void startWithTarget(Node* target) override;
  void stop() override;

 protected:
  explicit ActionEase(FiniteTimeAction* inner);
  FiniteTimeAction* inner_;
};

// t' = 1 - cos(t pi / 2).
class EaseSineIn : public ActionEase {
 public:
  static EaseSineIn* create(FiniteTimeAction* action);
  void update(float t) override;

 private:
  using ActionEase::ActionEase;
};

// t' = sin(t pi / 2).
class EaseSineOut : public ActionEase {
 public:
  static EaseSineOut* create(FiniteTimeAction* action);
  void update(float t) override;

 private:
  using ActionEase::ActionEase;
};

// Frames of a frame animation with the time each is shown.
class Animation : public Ref {
 public:
  static Animation* create();
  // Every frame shown for `delayPerFrame` seconds.
  static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerFrame);
  ~Animation() override;

  void addSpriteFrame(SpriteFrame* frame);
  void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
  float getDelayPerUnit() const { return delayPerUnit_; }
  // When true, the node shows its original frame again when the animation ends.
  void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
  bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
  const std::vector<SpriteFrame*>& getFrames() const { return frames_; }
  float getDuration() const { return delayPerUnit_ * static_cast<float>(frames_.size()); }

 private:
  Animation() = default;
  std::vector<SpriteFrame*> frames_;
  float delayPerUnit_ = 0;
  bool restoreOriginalFrame_ = false;
};

// Shows each frame of the animation on a sprite for its delay.
class Animate : public ActionInterval {
 public:
  static Animate* create(Animation* animation);
  ~Animate() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 private:
  explicit Animate(float duration);
  RefPtr<Animation> animation_;
  RefPtr<SpriteFrame> original_;  // while running
  int shown_ = -1;
};

}  // namespace eng
