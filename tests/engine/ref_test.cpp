/*
 * Checks reference counting by watching a shared instance counter while objects pass through
 * pools, containers, setters and node trees. An object starts with a count of one that the current
 * pool will give back, so stepping a frame leaves it to its real owners alone. Each test zeroes
 * the counter first, because it is static and outlives a single test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/containers.h"
#include "engine/sprite.h"
#include "fixture.h"

namespace eng {
namespace {

// Counts live instances.
class Counted : public Ref {
 public:
  static Counted* create(bool ok = true) {
    auto* c = new Counted();
    if (!c->init(ok)) {
      c->release();
      return nullptr;
    }
    c->autorelease();
    return c;
  }
  bool init(bool ok) { return ok; }
  ~Counted() override { --live; }
  static inline int live = 0;

 private:
  Counted() { ++live; }
};

using RefTest = EngineTest;

TEST_F(RefTest, CreateAutoreleasesAndFailedInitFrees) {
  Counted::live = 0;
  Counted* a = Counted::create();
  EXPECT_EQ(a->retainCount(), 1u);
  // A refused init releases the object at once instead of leaving it to the pool, so only a is
  // counted on the next line.
  EXPECT_EQ(Counted::create(false), nullptr);
  EXPECT_EQ(Counted::live, 1);
  h.stepFrames(1);
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RefTest, ContainersRetainWhatTheyHold) {
  Counted::live = 0;
  Array* list = Array::create();
  list->retain();
  Dictionary* dict = Dictionary::create();
  dict->retain();
  Counted* a = Counted::create();
  Counted* b = Counted::create();
  list->addObject(a);
  list->addObject(b);
  // A null is skipped rather than stored, which is why the count below is 2.
  list->addObject(nullptr);
  dict->setObject(a, "a");
  dict->setObject(b, "b");
  dict->setObject(Counted::create(), "a");  // replaces, keeping the key's place
  h.stepFrames(1);
  // With the pool's share gone, a is held by the list, b by both containers and the replacement by
  // the dictionary.
  EXPECT_EQ(Counted::live, 3);
  EXPECT_EQ(list->count(), 2u);
  EXPECT_EQ(a->retainCount(), 1u);
  EXPECT_EQ(dict->allKeys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list->objectAtIndex(5), nullptr);
  list->removeObject(a);
  EXPECT_EQ(Counted::live, 2);
  dict->removeObjectForKey("b");
  EXPECT_EQ(Counted::live, 2);  // b still in the list
  list->release();
  dict->release();
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RefTest, RetainingSetterAndSmartPointer) {
  Counted::live = 0;
  Counted* slot = nullptr;
  assignRetained(slot, Counted::create());
  Counted* first = slot;
  assignRetained(slot, slot);  // same object: no change
  // One count belongs to the pool and one to the slot; assigning the slot to itself added none.
  EXPECT_EQ(first->retainCount(), 2u);
  h.stepFrames(1);
  RefPtr<Counted> p(slot);
  assignRetained(slot, static_cast<Counted*>(nullptr));
  // The frame took the count to 1, p raised it to 2, and clearing the slot leaves p as the last
  // owner.
  EXPECT_EQ(Counted::live, 1);
  p.reset();
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RefTest, NestedPoolsAndWorkerThreads) {
  Counted::live = 0;
  {
    AutoreleasePool inner;
    Counted::create();
    EXPECT_EQ(&AutoreleasePool::current(), &inner);
    EXPECT_EQ(Counted::live, 1);
  }
  EXPECT_EQ(Counted::live, 0);
  // A worker's objects go to its own base pool, freed when the thread ends.
  std::size_t mainPool = AutoreleasePool::current().size();
  std::thread worker([] {
    Counted::create();
    Counted::create();
  });
  worker.join();
  EXPECT_EQ(AutoreleasePool::current().size(), mainPool);
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(RefTest, ANodeTreeIsFreedWithItsParent) {
  Counted::live = 0;
  struct Holder : Node {
    ~Holder() override { item->release(); }
    Counted* item = nullptr;
  };
  auto* holder = new Holder();
  holder->autorelease();
  holder->item = Counted::create();
  // This count is the one Holder's destructor gives back.
  holder->item->retain();
  Node* parent = addNode();
  parent->addChild(holder);
  parent->runAction(nullptr);
  h.stepFrames(1);
  EXPECT_EQ(Counted::live, 1);
  parent->removeFromParent();
  // No frame is needed: losing its place in the tree frees the parent, then the holder, then the
  // item.
  EXPECT_EQ(Counted::live, 0);
}

}  // namespace
}  // namespace eng
