/*
 * Delivers touch events to registered handlers: targeted ones first, touch by touch, then standard
 * ones with the set of touches left over. Handlers sit in two lists sorted by priority, and each
 * delivery walks a copy of a list, because callbacks may add, remove or reprioritise handlers.
 * While dispatching_ is above zero, additions wait in pending_ and removals only set a flag;
 * flushPending applies both once the outermost dispatch is over. So a Handler pointer in a copied
 * list stays valid until the walk ends.
 */
#include "engine/touch.h"

#include <algorithm>

#include "engine/director.h"
#include "engine/node.h"

namespace eng {

Touch* Touch::create(int id, const Point& location) {
  auto* t = new Touch();
  t->id_ = id;
  t->location_ = t->previous_ = t->start_ = location;
  t->autorelease();
  return t;
}

void Touch::setLocation(const Point& p) {
  previous_ = location_;
  location_ = p;
}

Point Touch::getLocationInView() const {
  // Flips the axis: with a window 960 high, a y of 100 becomes 860.
  return {location_.x, Director::getInstance()->getWinSize().height - location_.y};
}

// One registration, with either targeted or standard set. Once removed is true the object may
// linger for a running dispatch, but owner is already null and no further callback goes to it.
struct TouchDispatcher::Handler {
  TargetedTouchDelegate* targeted = nullptr;
  StandardTouchDelegate* standard = nullptr;
  Node* owner = nullptr;
  int priority = 0;
  bool swallows = false;
  bool removed = false;
  std::vector<Touch*> claimed;  // targeted only; not retained (the director keeps touches)
};

TouchDispatcher::TouchDispatcher() = default;

TouchDispatcher::~TouchDispatcher() {
  removeAllDelegates();
  for (Handler* h : graveyard_) delete h;
}

void TouchDispatcher::insert(std::vector<Handler*>& list, Handler* h) {
  // Before every handler of equal or higher priority number.
  auto pos = std::find_if(list.begin(), list.end(), [h](Handler* o) { return o->priority >= h->priority; });
  // With priorities -129, -128 and 0 in the list, a new -128 goes in at index 1, ahead of the
  // older one.
  list.insert(pos, h);
}

bool TouchDispatcher::find(const TargetedTouchDelegate* t, const StandardTouchDelegate* s) const {
  // Handlers marked removed do not count, so a delegate taken out during a dispatch can be
  // registered anew in the same dispatch.
  auto match = [t, s](Handler* h) { return !h->removed && (t ? h->targeted == t : h->standard == s); };
  return std::any_of(targeted_.begin(), targeted_.end(), match) ||
         std::any_of(standard_.begin(), standard_.end(), match) ||
         std::any_of(pending_.begin(), pending_.end(), match);
}

int TouchDispatcher::handlerCount() const {
  int n = 0;
  for (auto* list : {&targeted_, &standard_, &pending_}) {
    n += static_cast<int>(std::count_if(list->begin(), list->end(), [](Handler* h) { return !h->removed; }));
  }
  return n;
}

void TouchDispatcher::add(TargetedTouchDelegate* t, StandardTouchDelegate* s, int priority, bool swallows,
                          Node* owner) {
  if ((!t && !s) || find(t, s)) return;
  auto* h = new Handler();
  h->targeted = t;
  h->standard = s;
  h->owner = owner;
  h->priority = priority;
  h->swallows = swallows;
  if (owner) owner->retain();
  if (dispatching_) {
    pending_.push_back(h);
  } else {
    insert(t ? targeted_ : standard_, h);
  }
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallows,
                                          Node* owner) {
  add(delegate, nullptr, priority, swallows, owner);
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* delegate, int priority, Node* owner) {
  add(nullptr, delegate, priority, false, owner);
}

void TouchDispatcher::remove(const TargetedTouchDelegate* t, const StandardTouchDelegate* s) {
  if (!t && !s) return;
  std::vector<Node*> owners;
  for (auto* list : {&targeted_, &standard_, &pending_}) {
    for (Handler* h : *list) {
      if (!h->removed && (t ? h->targeted == t : h->standard == s)) {
        h->removed = true;
        if (h->owner) owners.push_back(std::exchange(h->owner, nullptr));
      }
    }
  }
  flushPending();
  // Last: releasing an owner may destroy it, and its destructor may call back here.
  for (Node* o : owners) o->release();
}

void TouchDispatcher::removeAllDelegates() {
  std::vector<Node*> owners;
  for (auto* list : {&targeted_, &standard_, &pending_}) {
    for (Handler* h : *list) {
      if (!h->removed) {
        h->removed = true;
        if (h->owner) owners.push_back(std::exchange(h->owner, nullptr));
      }
    }
  }
  flushPending();
  for (Node* o : owners) o->release();
}

void TouchDispatcher::changePriority(const TargetedTouchDelegate* t, const StandardTouchDelegate* s,
                                     int priority) {
  if (!t && !s) return;
  for (auto* list : {&targeted_, &standard_}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      Handler* h = (*list)[i];
      if (h->removed || !(t ? h->targeted == t : h->standard == s) || h->priority == priority) continue;
      if (dispatching_) {
        h->priority = priority;  // resorted after the dispatch
      } else {
        // Taken out and put back to keep the list sorted; it lands ahead of others with the same
        // priority.
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
        h->priority = priority;
        insert(*list, h);
      }
      break;
    }
  }
}

void TouchDispatcher::flushPending() {
  if (dispatching_) return;
  for (auto* list : {&targeted_, &standard_}) {
    for (Handler* h : *list) {
      if (h->removed) graveyard_.push_back(h);
    }
    std::erase_if(*list, [](Handler* h) { return h->removed; });
    // Needed for priorities changed during the dispatch; the sort is stable, so equals keep their
    // order.
    std::stable_sort(list->begin(), list->end(),
                     [](Handler* a, Handler* b) { return a->priority < b->priority; });
  }
  std::vector<Handler*> pending;
  pending.swap(pending_);
  // In order of registration, so that of two equal priorities the later one ends up in front.
  for (Handler* h : pending) {
    if (h->removed) {
      graveyard_.push_back(h);
    } else {
      insert(h->targeted ? targeted_ : standard_, h);
    }
  }
  for (Handler* h : graveyard_) delete h;
  graveyard_.clear();
}

void TouchDispatcher::claimTouch(TargetedTouchDelegate* by, Touch* touch) {
  ++dispatching_;
  std::vector<Handler*> targeted = targeted_;
  for (Handler* h : targeted) {
    if (h->removed || h->targeted == by) continue;
    auto it = std::find(h->claimed.begin(), h->claimed.end(), touch);
    if (it == h->claimed.end()) continue;
    h->claimed.erase(it);
    // Holds the owner through the callback, which may remove the handler and so drop the
    // dispatcher's reference.
    RefPtr<Node> hold(h->owner);
    h->targeted->onTouchCancelled(touch);
  }
  --dispatching_;
  flushPending();
}

void TouchDispatcher::touches(const TouchSet& touchSet, Phase phase) {
  if (!enabled_ || touchSet.empty()) return;
  ++dispatching_;
  TouchSet rest = touchSet;  // what standard handlers will see

  std::vector<Handler*> targeted = targeted_;
  if (!targeted.empty()) {
    for (Touch* touch : touchSet) {
      for (Handler* h : targeted) {
        if (h->removed) continue;
        bool claimedNow = false;
        if (phase == Phase::kBegan) {
          // Visibility is asked only when a touch begins: a node hidden midway still gets the end
          // of a touch it claimed.
          if (h->owner && !h->owner->isVisibleOnScreen()) continue;
          RefPtr<Node> hold(h->owner);
          if (h->targeted->onTouchBegan(touch)) {
            // The callback may have removed its own handler: then no claim is recorded, yet the
            // touch still counts as taken for the swallowing below.
            if (!h->removed) h->claimed.push_back(touch);
            claimedNow = true;
          }
        } else {
          auto it = std::find(h->claimed.begin(), h->claimed.end(), touch);
          if (it == h->claimed.end()) continue;
          claimedNow = true;
          // Dropped before the callback, so a claimTouch made from inside it does not also cancel
          // this touch here.
          if (phase == Phase::kEnded || phase == Phase::kCancelled) h->claimed.erase(it);
          RefPtr<Node> hold(h->owner);
          switch (phase) {
            case Phase::kMoved:
              h->targeted->onTouchMoved(touch);
              break;
            case Phase::kEnded:
              h->targeted->onTouchEnded(touch);
              break;
            case Phase::kCancelled:
              h->targeted->onTouchCancelled(touch);
              break;
            case Phase::kBegan:
              break;
          }
        }
        if (claimedNow && h->swallows) {
          // Of touches A and B, say a swallowing handler claims A: the break keeps A from the
          // targeted handlers after it, and standard handlers get only B. A claim without
          // swallowing lets the walk go on, so several handlers may claim one touch.
          std::erase(rest, touch);
          break;
        }
      }
    }
  }

  if (!rest.empty()) {
    std::vector<Handler*> standard = standard_;
    for (Handler* h : standard) {
      if (h->removed) continue;
      // Standard handlers hold no claims, so visibility is checked in every phase: one whose owner
      // is hidden midway misses the later events too.
      if (h->owner && !h->owner->isVisibleOnScreen()) continue;
      RefPtr<Node> hold(h->owner);
      switch (phase) {
        case Phase::kBegan:
          h->standard->onTouchesBegan(rest);
          break;
        case Phase::kMoved:
          h->standard->onTouchesMoved(rest);
          break;
        case Phase::kEnded:
          h->standard->onTouchesEnded(rest);
          break;
        case Phase::kCancelled:
          h->standard->onTouchesCancelled(rest);
          break;
      }
    }
  }
  --dispatching_;
  flushPending();
}

}  // namespace eng
