#pragma once
// The online framework's one lock: a process-wide recursive mutex, taken by scope.
#include <mutex>

class AutoLock {
 public:
  AutoLock();
  ~AutoLock();
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

  // The mutex itself, for code that must wait on it with a condition (the discovery hand-off).
  static std::recursive_mutex& mutex();
};
