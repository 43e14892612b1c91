#include "engine/ref.h"

#include <algorithm>
#include <atomic>

namespace eng {

namespace {
std::atomic<std::uint32_t> g_nextId{1};
std::atomic<std::size_t> g_live{0};

// Per thread: the base pool and the stack of open scoped pools.
struct ThreadPools {
  std::vector<AutoreleasePool*> stack;
};
thread_local ThreadPools t_pools;
}  // namespace

Ref::Ref() : id_(g_nextId.fetch_add(1, std::memory_order_relaxed)) {
  g_live.fetch_add(1, std::memory_order_relaxed);
}

Ref::~Ref() { g_live.fetch_sub(1, std::memory_order_relaxed); }

std::size_t Ref::liveObjects() { return g_live.load(std::memory_order_relaxed); }

void Ref::retain() { ++refCount_; }

void Ref::release() {
  if (refCount_ == 0) return;  // already being destroyed
  if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::current().add(this);
  return this;
}

AutoreleasePool::AutoreleasePool() { t_pools.stack.push_back(this); }

AutoreleasePool::AutoreleasePool(BaseTag) : isBase_(true) {}

AutoreleasePool::~AutoreleasePool() {
  drain();
  if (!isBase_) {
    auto& s = t_pools.stack;
    auto it = std::find(s.begin(), s.end(), this);
    if (it != s.end()) s.erase(it);
  }
}

void AutoreleasePool::add(Ref* object) {
  if (object) objects_.push_back(object);
}

void AutoreleasePool::drain() {
  // Destructors may autorelease more objects into this pool; keep going until empty.
  while (!objects_.empty()) {
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* o : batch) o->release();
  }
}

bool AutoreleasePool::contains(const Ref* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

AutoreleasePool& AutoreleasePool::base() {
  // The pool stack must outlive the base pool (its drain at thread exit may
  // autorelease more): touch it first so it is built first and destroyed last.
  (void)t_pools.stack.empty();
  thread_local AutoreleasePool pool{BaseTag{}};
  return pool;
}

AutoreleasePool& AutoreleasePool::current() {
  if (!t_pools.stack.empty()) return *t_pools.stack.back();
  return base();
}

}  // namespace eng
