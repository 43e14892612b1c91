/*
 * Runs callbacks once per frame: first the updates in ascending priority, then the timers that are
 * due. Both belong to a target, and targets_ holds each target's count of live entries and its
 * paused flag. Removal first marks an entry, and compact erases marked ones when no pass is
 * running. An entry added by a callback starts out fresh and is skipped until a later call to
 * update.
 */
#include "engine/scheduler.h"

#include <algorithm>

namespace eng {

struct Scheduler::Timer {
  void* target;
  std::string key;
  SchedulerFunc fn;
  double interval;
  double delay;
  // Calls after the first: 0 runs once, 2 runs three times.
  unsigned int repeat;
  unsigned int timesExecuted = 0;
  double elapsed = 0;
  bool useDelay;
  bool removed = false;
  bool fresh = true;  // scheduled during the current frame
  // Not retained here; update holds a reference just for the length of each call.
  Ref* keepAlive;
};

struct Scheduler::Update {
  void* target;
  int priority;
  SchedulerFunc fn;
  bool removed = false;
  bool fresh = true;
  Ref* keepAlive;
  // Set for kPrioritySystem; unscheduleAll leaves these updates in place.
  bool system;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string& key) const {
  for (const auto& t : timers_) {
    // Skipping removed timers lets a key be scheduled again while its old timer still waits to be
    // erased.
    if (!t->removed && t->target == target && t->key == key) return t.get();
  }
  return nullptr;
}

void Scheduler::addEntry(void* target, bool paused) {
  auto [it, inserted] = targets_.try_emplace(target);
  // paused counts only for a target not yet known; one with entries, or paused beforehand, keeps
  // its state.
  if (it->second.entries == 0 && inserted) it->second.paused = paused;
  ++it->second.entries;
}

void Scheduler::dropEntry(void* target) {
  auto it = targets_.find(target);
  if (it == targets_.end()) return;
  if (--it->second.entries <= 0) targets_.erase(it);
}

void Scheduler::schedule(SchedulerFunc fn, void* target, const std::string& key, float interval,
                         unsigned int repeat, float delay, bool paused, Ref* keepAlive) {
  if (!target || !fn) return;
  if (interval < 0) interval = 0;
  if (Timer* t = findTimer(target, key)) {
    // Scheduling a live key again changes its interval alone: callback, repeat count and elapsed
    // time stay.
    t->interval = interval;
    return;
  }
  addEntry(target, paused);
  auto t = std::make_shared<Timer>();
  t->target = target;
  t->key = key;
  t->fn = std::move(fn);
  t->interval = interval;
  t->delay = delay > 0 ? delay : 0;
  t->repeat = repeat;
  t->useDelay = delay > 0;
  t->keepAlive = keepAlive;
  timers_.push_back(std::move(t));
}

void Scheduler::unschedule(void* target, const std::string& key) {
  for (auto& t : timers_) {
    if (!t->removed && t->target == target && t->key == key) {
      t->removed = true;
      dirty_ = true;
      dropEntry(target);
      break;
    }
  }
  compact();
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const {
  return findTimer(target, key) != nullptr;
}

void Scheduler::scheduleUpdate(void* target, int priority, SchedulerFunc fn, bool paused, Ref* keepAlive) {
  if (!target || !fn) return;
  // Unlike a timer, an existing update is replaced. If it was the target's last entry, the pause
  // state goes with it and the paused argument decides anew.
  unscheduleUpdate(target);
  addEntry(target, paused);
  auto u = std::make_shared<Update>();
  u->target = target;
  u->priority = priority;
  u->fn = std::move(fn);
  u->keepAlive = keepAlive;
  u->system = priority == kPrioritySystem;
  // Stable: after every entry of lower or equal priority.
  auto pos = std::upper_bound(updates_.begin(), updates_.end(), priority,
                              [](int p, const std::shared_ptr<Update>& e) { return p < e->priority; });
  // Inserted ahead of the update now running: the running pass moves along with it.
  if (updating_ > 0 && pos - updates_.begin() <= static_cast<std::ptrdiff_t>(updateCursor_)) ++updateCursor_;
  // With index 2 running, an insert at index 1 moves that update to 3; had the cursor stayed at 2,
  // the loop would run it twice.
  updates_.insert(pos, std::move(u));
}

void Scheduler::unscheduleUpdate(void* target) {
  for (auto& u : updates_) {
    if (!u->removed && u->target == target) {
      u->removed = true;
      dirty_ = true;
      dropEntry(target);
    }
  }
  compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
  for (auto& t : timers_) {
    if (!t->removed && t->target == target) {
      t->removed = true;
      dirty_ = true;
    }
  }
  for (auto& u : updates_) {
    if (!u->removed && u->target == target) {
      u->removed = true;
      dirty_ = true;
    }
  }
  // Erasing the record replaces a dropEntry per entry and also forgets a pause.
  targets_.erase(target);
  compact();
}

void Scheduler::unscheduleAll() {
  for (auto& t : timers_) {
    if (!t->removed) {
      t->removed = true;
      dirty_ = true;
      dropEntry(t->target);
    }
  }
  for (auto& u : updates_) {
    if (!u->removed && !u->system) {
      u->removed = true;
      dirty_ = true;
      dropEntry(u->target);
    }
  }
  compact();
}

void Scheduler::pauseTarget(void* target) {
  // Creates a record if there is none, so entries added later start paused.
  if (target) targets_[target].paused = true;
}

void Scheduler::resumeTarget(void* target) {
  auto it = targets_.find(target);
  if (it == targets_.end()) return;
  it->second.paused = false;
  // A record without entries existed only to remember the pause.
  if (it->second.entries <= 0) targets_.erase(it);
}

bool Scheduler::isTargetPaused(const void* target) const {
  auto it = targets_.find(target);
  return it != targets_.end() && it->second.paused;
}

std::size_t Scheduler::timerCount() const {
  return static_cast<std::size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->removed; }));
}

void Scheduler::compact() {
  // Erasing during a pass would shift the indexes its loops rely on.
  if (updating_ > 0 || !dirty_) return;
  std::erase_if(timers_, [](const auto& t) { return t->removed; });
  std::erase_if(updates_, [](const auto& u) { return u->removed; });
  dirty_ = false;
}

void Scheduler::update(float frameDt) {
  const double dt = static_cast<double>(frameDt) * timeScale_;
  const float fdt = static_cast<float>(dt);
  ++updating_;
  for (auto& u : updates_) u->fresh = false;
  for (auto& t : timers_) t->fresh = false;

  // Index loops: callbacks may add entries (they wait for the next frame).
  for (updateCursor_ = 0; updateCursor_ < updates_.size(); ++updateCursor_) {
    std::shared_ptr<Update> u = updates_[updateCursor_];
    if (u->removed || u->fresh || isTargetPaused(u->target)) continue;
    // The callback may release the last other reference to its own object.
    RefPtr<Ref> hold(u->keepAlive);
    u->fn(fdt);
  }

  for (std::size_t i = 0; i < timers_.size(); ++i) {
    // Copies the pointer because a callback that adds timers can reallocate the vector.
    std::shared_ptr<Timer> t = timers_[i];
    if (t->removed || t->fresh || isTargetPaused(t->target)) continue;
    // Paused timers never get here, so they gather no time.
    t->elapsed += dt;
    const double due = t->useDelay ? t->delay : t->interval;
    if (t->elapsed + kTimeEpsilon < due) continue;
    const float handed = static_cast<float>(t->elapsed);
    // The excess is handed over, not carried on: with interval 0.5 and frames of 0.2, the third
    // frame passes 0.6 and counting restarts at 0.
    t->elapsed = 0;
    t->useDelay = false;
    ++t->timesExecuted;
    // Decide before the call whether this was the last one, so the callback may
    // schedule the same key again (a fresh timer) without being removed by us.
    const bool last = t->repeat != kRepeatForever && t->timesExecuted > t->repeat;
    if (last) {
      t->removed = true;
      dirty_ = true;
      dropEntry(t->target);
    }
    RefPtr<Ref> hold(t->keepAlive);
    SchedulerFunc fn = t->fn;  // the timer may be dropped by its own callback
    fn(handed);
  }
  --updating_;
  compact();
}

}  // namespace eng
