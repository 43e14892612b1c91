#pragma once
// Reference-counted base object and the autorelease pools.
//
// A new object has a count of 1 owned by whoever made it; `create()` factories hand
// that reference to the current thread's autorelease pool, which the director drains
// after every frame. Whatever keeps an object (a parent node, a retaining setter, a
// container) retains it and releases it when done.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void retain();
  // Destroys the object when the count reaches 0.
  void release();
  // Gives one reference to the current thread's innermost pool; returns this.
  Ref* autorelease();
  unsigned int retainCount() const { return refCount_; }
  // A number unique to this object for the run, handy as a key.
  std::uint32_t getID() const { return id_; }
  // Objects made and not yet destroyed, on every thread: what a finished screen
  // left behind shows here.
  static std::size_t liveObjects();

 protected:
  Ref();
  virtual ~Ref();

 private:
  unsigned int refCount_ = 1;
  std::uint32_t id_;
};

// Scoped pool: objects autoreleased while it is the innermost pool of this thread
// are released when it is drained or destroyed. Each thread has a base pool of its
// own that is created on first use; the director drains the main thread's after
// every frame, and a worker thread's base pool is drained when the thread ends.
// A worker thread that wants its objects freed earlier opens a pool of its own.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  void add(Ref* object);
  // Releases every object added so far (objects autoreleased by their destructors
  // during the drain are released too).
  void drain();
  bool contains(const Ref* object) const;
  std::size_t size() const { return objects_.size(); }

  // The innermost pool of the calling thread (its base pool when none is open).
  static AutoreleasePool& current();
  // The base pool of the calling thread.
  static AutoreleasePool& base();

 private:
  struct BaseTag {};
  explicit AutoreleasePool(BaseTag);
  std::vector<Ref*> objects_;
  bool isBase_ = false;
};

// Owning smart pointer: retains what it holds, releases on reset or destruction.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) {  // NOLINT: implicit on purpose
    if (p_) p_->retain();
  }
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~RefPtr() {
    if (p_) p_->release();
  }
  RefPtr& operator=(RefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset(T* p = nullptr) { *this = RefPtr(p); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const RefPtr& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }

 private:
  T* p_ = nullptr;
};

// Retaining assignment for raw members: retains the new value, releases the old.
template <class T>
void assignRetained(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->retain();
  T* old = slot;
  slot = value;
  if (old) old->release();
}

// The usual factory body: new, init, autorelease; null (and freed) when init fails.
// A freshly made object, autoreleased; or, when its set-up failed, freed and nothing.
template <class T>
T* autoreleasedIf(T* object, bool ok) {
  if (!ok) {
    object->release();
    return nullptr;
  }
  object->autorelease();
  return object;
}

template <class T, class... Args>
T* createWith(bool (T::*init)(Args...), std::type_identity_t<Args>... args) {
  T* object = new T();
  if (!(object->*init)(std::forward<Args>(args)...)) {
    object->release();
    return nullptr;
  }
  object->autorelease();
  return object;
}

}  // namespace eng
