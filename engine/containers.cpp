/*
 * Implements a list that owns one reference for each slot it fills, plus boxed numbers and text.
 * Adding retains and removing releases, so an object added twice needs two removals before the
 * list lets go of it. Whatever the create functions return is left to the autorelease pool, and a
 * caller that needs it longer must retain it or put it in a container.
 */
#include "engine/containers.h"

namespace eng {

Array* Array::create() {
  auto* a = new Array();
  a->autorelease();
  return a;
}

Array* Array::createWithCapacity(std::size_t capacity) {
  Array* a = create();
  a->items_.reserve(capacity);
  return a;
}

Array::~Array() { removeAllObjects(); }

Ref* Array::objectAtIndex(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }

Ref* Array::lastObject() const { return items_.empty() ? nullptr : items_.back(); }

bool Array::containsObject(const Ref* object) const { return indexOfObject(object) != npos; }

std::size_t Array::indexOfObject(const Ref* object) const {
  auto it = std::find(items_.begin(), items_.end(), object);
  return it == items_.end() ? npos : static_cast<std::size_t>(it - items_.begin());
}

void Array::addObject(Ref* object) {
  if (!object) return;
  object->retain();
  items_.push_back(object);
}

void Array::insertObject(Ref* object, std::size_t index) {
  if (!object) return;
  object->retain();
  if (index > items_.size()) index = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), object);
}

// An absent object yields npos, the largest index there is, which the range check in
// removeObjectAtIndex turns into no effect.
void Array::removeObject(Ref* object) { removeObjectAtIndex(indexOfObject(object)); }

void Array::removeObjectAtIndex(std::size_t index) {
  if (index >= items_.size()) return;
  Ref* o = items_[index];
  // The slot goes before the release, because the release may destroy the object and run code that
  // reads this list.
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  o->release();
}

void Array::removeLastObject() {
  if (!items_.empty()) removeObjectAtIndex(items_.size() - 1);
}

void Array::removeAllObjects() {
  // Releasing may run destructors that touch this array; detach the items first.
  std::vector<Ref*> items;
  items.swap(items_);
  for (Ref* o : items) o->release();
}

void Array::exchangeObjectsAtIndex(std::size_t i, std::size_t j) {
  if (i < items_.size() && j < items_.size()) std::swap(items_[i], items_[j]);
}

Integer* Integer::create(long long value) {
  auto* o = new Integer(value);
  o->autorelease();
  return o;
}

String* String::create(std::string value) {
  auto* o = new String(std::move(value));
  o->autorelease();
  return o;
}

}  // namespace eng
