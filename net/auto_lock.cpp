#include "net/auto_lock.h"

std::recursive_mutex& AutoLock::mutex() {
  // Recursive because reply procedures run inside the read pass that already holds it.
  static std::recursive_mutex lock;
  return lock;
}

AutoLock::AutoLock() { mutex().lock(); }

AutoLock::~AutoLock() { mutex().unlock(); }
