#pragma once
// Touches and their dispatch.
//
// Two kinds of handler:
// - targeted handlers see one touch at a time; the began handler returns true to
//   claim the touch, and from then on that handler alone of the targeted ones gets
//   its moved, ended and cancelled events; a swallowing handler that claims a touch
//   hides it from every handler after it;
// - standard handlers get the set of touches of each event that no swallowing
//   targeted handler has claimed (sets are never empty).
// Order: targeted handlers before standard ones, each kind by ascending priority;
// among equal priorities the handler registered last comes first (what is put on
// top later usually registers later). Menus use -128 (kMenuHandlerPriority); table
// and scroll views -129, ahead of menus.
//
// A handler whose owner node is hidden (itself or an ancestor) is skipped when a
// touch begins, so invisible nodes take no touches; a touch it already claimed still
// gets its later events. Handlers added or removed during a dispatch take effect at
// once for removal (a removed handler gets no more events) and after the dispatch
// for addition.
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace eng {

class Node;

inline constexpr int kMenuHandlerPriority = -128;
inline constexpr int kScrollHandlerPriority = -129;

class Touch : public Ref {
 public:
  static Touch* create(int id, const Point& location);
  int getID() const { return id_; }
  // Design coordinates, origin bottom left.
  const Point& getLocation() const { return location_; }
  const Point& getPreviousLocation() const { return previous_; }
  const Point& getStartLocation() const { return start_; }
  Point getDelta() const { return location_ - previous_; }
  // Design units with the origin at the top left, y down (as the screen reports).
  Point getLocationInView() const;
  void setLocation(const Point& p);

 private:
  Touch() = default;
  int id_ = 0;
  Point location_, previous_, start_;
};

using TouchSet = std::vector<Touch*>;

class TargetedTouchDelegate {
 public:
  virtual ~TargetedTouchDelegate() = default;
  // Return true to claim the touch.
  virtual bool onTouchBegan(Touch* touch) = 0;
  virtual void onTouchMoved(Touch*) {}
  virtual void onTouchEnded(Touch*) {}
  virtual void onTouchCancelled(Touch*) {}
};

class StandardTouchDelegate {
 public:
  virtual ~StandardTouchDelegate() = default;
  virtual void onTouchesBegan(const TouchSet&) {}
  virtual void onTouchesMoved(const TouchSet&) {}
  virtual void onTouchesEnded(const TouchSet&) {}
  virtual void onTouchesCancelled(const TouchSet&) {}
};

class TouchDispatcher {
 public:
  enum class Phase { kBegan, kMoved, kEnded, kCancelled };

  TouchDispatcher();
  ~TouchDispatcher();
  TouchDispatcher(const TouchDispatcher&) = delete;
  TouchDispatcher& operator=(const TouchDispatcher&) = delete;

  // `owner` (optional) is the node the handler belongs to: it is retained while the
  // handler is registered and its visibility gates new touches. Adding a delegate
  // that is already registered (of that kind) does nothing.
  void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallows,
                           Node* owner = nullptr);
  void addStandardDelegate(StandardTouchDelegate* delegate, int priority, Node* owner = nullptr);
  void removeDelegate(TargetedTouchDelegate* delegate) { remove(delegate, nullptr); }
  void removeDelegate(StandardTouchDelegate* delegate) { remove(nullptr, delegate); }
  void removeAllDelegates();
  void setPriority(TargetedTouchDelegate* delegate, int priority) {
    changePriority(delegate, nullptr, priority);
  }
  void setPriority(StandardTouchDelegate* delegate, int priority) {
    changePriority(nullptr, delegate, priority);
  }
  bool isRegistered(const TargetedTouchDelegate* delegate) const { return find(delegate, nullptr); }
  bool isRegistered(const StandardTouchDelegate* delegate) const { return find(nullptr, delegate); }
  int handlerCount() const;

  // Switched off, events are dropped.
  void setDispatchEvents(bool on) { enabled_ = on; }
  bool isDispatchEvents() const { return enabled_; }

  void touches(const TouchSet& touches, Phase phase);
  // `by` takes the touch for itself: every other targeted handler that claimed it
  // gets it cancelled and sees no more of it (a scroll view that starts dragging
  // takes the touch from the buttons under the finger).
  void claimTouch(TargetedTouchDelegate* by, Touch* touch);

 private:
  struct Handler;
  void remove(const TargetedTouchDelegate* t, const StandardTouchDelegate* s);
  void changePriority(const TargetedTouchDelegate* t, const StandardTouchDelegate* s, int priority);
  bool find(const TargetedTouchDelegate* t, const StandardTouchDelegate* s) const;
  void insert(std::vector<Handler*>& list, Handler* h);
  void add(TargetedTouchDelegate* t, StandardTouchDelegate* s, int priority, bool swallows, Node* owner);
  void flushPending();

  std::vector<Handler*> targeted_;
  std::vector<Handler*> standard_;
  std::vector<Handler*> pending_;  // added during a dispatch
  std::vector<Handler*> graveyard_;
  int dispatching_ = 0;
  bool enabled_ = true;
};

}  // namespace eng
