#pragma once
// A map that keeps (retains) the engine objects it holds and lets them go when replaced,
// erased or dropped with the map. Iteration is in key order.
#include <map>
#include <vector>

namespace hall {

template <class K, class T>
class RefMap {
 public:
  RefMap() = default;
  RefMap(const RefMap&) = delete;
  RefMap& operator=(const RefMap&) = delete;
  ~RefMap() { clear(); }

  T* get(const K& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second;
  }
  bool contains(const K& key) const { return items_.count(key) != 0; }
  void set(const K& key, T* value) {
    if (value) value->retain();
    auto it = items_.find(key);
    if (it != items_.end()) {
      T* old = it->second;
      if (value) {
        it->second = value;
      } else {
        items_.erase(it);
      }
      if (old) old->release();
    } else if (value) {
      items_.emplace(key, value);
    }
  }
  // Holds what `other` holds (the same objects, kept again); safe when they overlap.
  void assign(const RefMap& other) {
    if (&other == this) return;
    std::vector<std::pair<K, T*>> items(other.begin(), other.end());
    for (auto& [k, v] : items) v->retain();
    clear();
    for (auto& [k, v] : items) {
      set(k, v);
      v->release();
    }
  }
  bool erase(const K& key) {
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    T* old = it->second;
    items_.erase(it);
    if (old) old->release();
    return true;
  }
  void clear() {
    std::map<K, T*> gone;
    gone.swap(items_);
    for (auto& [k, v] : gone) v->release();
  }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(items_.size());
    for (auto& [k, v] : items_) out.push_back(k);
    return out;
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  typename std::map<K, T*>::const_iterator begin() const { return items_.begin(); }
  typename std::map<K, T*>::const_iterator end() const { return items_.end(); }

 private:
  std::map<K, T*> items_;
};

}  // namespace hall
