#pragma once
// Reference-counted containers and boxed values: a retaining list, retaining maps
// that keep their keys in insertion order, and boxed integers and strings.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/ref.h"

namespace eng {

// A list that retains what it holds. Null entries are refused.
class Array : public Ref {
 public:
  static Array* create();
  static Array* createWithCapacity(std::size_t capacity);
  ~Array() override;

  std::size_t count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Null when the index is out of range.
  Ref* objectAtIndex(std::size_t index) const;
  Ref* lastObject() const;
  bool containsObject(const Ref* object) const;
  // npos when absent.
  std::size_t indexOfObject(const Ref* object) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  void addObject(Ref* object);
  // Appends at the end when index > count.
  void insertObject(Ref* object, std::size_t index);
  // Removes the first occurrence.
  void removeObject(Ref* object);
  void removeObjectAtIndex(std::size_t index);
  void removeLastObject();
  void removeAllObjects();
  void exchangeObjectsAtIndex(std::size_t i, std::size_t j);

  const std::vector<Ref*>& data() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  template <class T>
  T* at(std::size_t index) const {
    return dynamic_cast<T*>(objectAtIndex(index));
  }

 private:
  Array() = default;
  std::vector<Ref*> items_;
};

// A map that retains its values; keys are listed in insertion order.
template <class K>
class RefMap : public Ref {
 public:
  static RefMap* create() {
    auto* m = new RefMap();
    m->autorelease();
    return m;
  }
  ~RefMap() override { removeAllObjects(); }

  std::size_t count() const { return keys_.size(); }
  Ref* objectForKey(const K& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : it->second;
  }
  template <class T>
  T* get(const K& key) const {
    return dynamic_cast<T*>(objectForKey(key));
  }
  // Replacing keeps the key's place in the order. A null object removes the key.
  void setObject(Ref* object, const K& key) {
    if (!object) {
      removeObjectForKey(key);
      return;
    }
    object->retain();
    auto it = values_.find(key);
    if (it != values_.end()) {
      Ref* old = it->second;
      it->second = object;
      old->release();
    } else {
      values_.emplace(key, object);
      keys_.push_back(key);
    }
  }
  void removeObjectForKey(const K& key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    Ref* old = it->second;
    values_.erase(it);
    keys_.erase(std::find(keys_.begin(), keys_.end(), key));
    old->release();
  }
  void removeAllObjects() {
    auto values = std::move(values_);
    values_.clear();
    keys_.clear();
    for (auto& [k, v] : values) v->release();
  }
  const std::vector<K>& allKeys() const { return keys_; }

 private:
  RefMap() = default;
  std::map<K, Ref*> values_;
  std::vector<K> keys_;
};

using Dictionary = RefMap<std::string>;
using IntDictionary = RefMap<std::intptr_t>;

class Integer : public Ref {
 public:
  static Integer* create(long long value);
  long long getValue() const { return value_; }
  void setValue(long long v) { value_ = v; }

 private:
  explicit Integer(long long v) : value_(v) {}
  long long value_;
};

class String : public Ref {
 public:
  static String* create(std::string value);
  const std::string& getString() const { return value_; }
  void setString(std::string v) { value_ = std::move(v); }

 private:
  explicit String(std::string v) : value_(std::move(v)) {}
  std::string value_;
};

}  // namespace eng
