#pragma once
// The scheduler: timed selectors and per-frame updates for any target.
//
// A target is any object address (a node, a socket, ...); a selector is a callable
// identified per target by a key (a string, or a member-function pointer through the
// templates). Nothing here owns a target: an object that schedules itself must
// unschedule itself before it dies (nodes do this in cleanup and in their
// destructor). When a Ref is given as `keepAlive` it is retained around each call,
// so a callback may safely drop the last outside reference to its own object.
//
// Timing (the director steps the scheduler once per frame by that frame's dt):
// - interval 0 calls every frame with dt;
// - interval i > 0 calls when the time since the last call (or since scheduling, or
//   since the delay ran out) reaches i, handing over that time; the count restarts
//   at 0 after every call, so intervals shorter than a frame run once per frame;
// - a delay postpones the first call; `repeat` is the number of calls after the
//   first (kRepeatForever for no end), so "once" is repeat 0 after the delay;
// - scheduling a selector that is already scheduled only changes its interval;
// - selectors scheduled during a frame start counting from the next frame;
// - per-frame updates run before timed selectors, in ascending priority (equal
//   priorities in order of scheduling); the action manager runs first of all.
// Times are compared with a tolerance of 1e-6 s, so 15 frames of 1/30 s reach 0.5 s.
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ref.h"

namespace eng {

using SchedulerFunc = std::function<void(float)>;
inline constexpr unsigned int kRepeatForever = UINT_MAX - 1;
inline constexpr double kTimeEpsilon = 1e-6;

// The key of a member-function selector, unique per member function.
template <class T>
std::string selectorKey(void (T::*method)(float)) {
  std::string key("#m:");
  key.append(reinterpret_cast<const char*>(&method), sizeof(method));
  return key;
}

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Priority of the action manager's update: before everything else.
  static constexpr int kPrioritySystem = INT_MIN;

  void schedule(SchedulerFunc fn, void* target, const std::string& key, float interval, unsigned int repeat,
                float delay, bool paused, Ref* keepAlive = nullptr);
  void schedule(SchedulerFunc fn, void* target, const std::string& key, float interval, bool paused,
                Ref* keepAlive = nullptr) {
    schedule(std::move(fn), target, key, interval, kRepeatForever, 0, paused, keepAlive);
  }
  void scheduleOnce(SchedulerFunc fn, void* target, const std::string& key, float delay, bool paused,
                    Ref* keepAlive = nullptr) {
    schedule(std::move(fn), target, key, 0, 0, delay, paused, keepAlive);
  }

  // Member-function selectors: target->method(dt). A target derived from Ref is kept
  // alive around each call.
  template <class T>
  void schedule(T* target, void (T::*method)(float), float interval, unsigned int repeat = kRepeatForever,
                float delay = 0, bool paused = false) {
    schedule([target, method](float dt) { (target->*method)(dt); }, target, selectorKey(method), interval,
             repeat, delay, paused, keepAliveOf(target));
  }
  template <class T>
  void scheduleOnce(T* target, void (T::*method)(float), float delay, bool paused = false) {
    schedule(target, method, 0, 0, delay, paused);
  }
  template <class T>
  void unschedule(T* target, void (T::*method)(float)) {
    unschedule(static_cast<void*>(target), selectorKey(method));
  }
  template <class T>
  bool isScheduled(T* target, void (T::*method)(float)) const {
    return isScheduled(static_cast<const void*>(target), selectorKey(method));
  }

  void unschedule(void* target, const std::string& key);
  bool isScheduled(const void* target, const std::string& key) const;

  // One per-frame update per target; scheduling again replaces it.
  void scheduleUpdate(void* target, int priority, SchedulerFunc fn, bool paused, Ref* keepAlive = nullptr);
  void unscheduleUpdate(void* target);

  void unscheduleAllForTarget(void* target);
  // Every selector and update except the system ones (the action manager).
  void unscheduleAll();

  void pauseTarget(void* target);
  void resumeTarget(void* target);
  bool isTargetPaused(const void* target) const;

  // dt is multiplied by this before anything sees it.
  void setTimeScale(float scale) { timeScale_ = scale; }
  float getTimeScale() const { return timeScale_; }

  // One frame: per-frame updates (action manager first), then timed selectors.
  void update(float dt);

  // The number of live timed selectors (all targets).
  std::size_t timerCount() const;

 private:
  struct Timer;
  struct Update;
  struct TargetState {
    bool paused = false;
    int entries = 0;
  };

  template <class T>
  static Ref* keepAliveOf(T* target) {
    if constexpr (std::is_base_of_v<Ref, T>) {
      return target;
    } else {
      return nullptr;
    }
  }
  Timer* findTimer(const void* target, const std::string& key) const;
  void addEntry(void* target, bool paused);
  void dropEntry(void* target);
  void compact();

  std::vector<std::shared_ptr<Timer>> timers_;
  std::vector<std::shared_ptr<Update>> updates_;
  std::unordered_map<const void*, TargetState> targets_;
  float timeScale_ = 1.0f;
  int updating_ = 0;
  bool dirty_ = false;
  std::size_t updateCursor_ = 0;  // the per-frame update running now
};

}  // namespace eng
