/*
 * Keeps one entry per node with that node's running actions and steps them once per update.
 * Actions come in through addAction, which starts them at once, and leave by finishing in update
 * or through the remove methods. Leaving only marks a record as removed; compact later erases it
 * and gives up the references. That split lets action code add or remove actions while update is
 * walking the same vectors.
 */
#include "engine/action_manager.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/node.h"

namespace eng {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

// An entry marked not live counts as absent, so queries treat its node as having no actions.
ActionManager::Entry* ActionManager::find(const Node* target) const {
  auto it = entries_.find(target);
  return it == entries_.end() || !it->second->live ? nullptr : it->second.get();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  Entry* e = find(target);
  if (!e) {
    auto it = entries_.find(target);
    if (it != entries_.end()) {
      // Emptied during this frame and not yet compacted: bring it back.
      e = it->second.get();
      // The revived entry still holds its reference to the node and its place in order_, so
      // neither is added again.
      e->live = true;
      e->paused = paused;
    } else {
      auto fresh = std::make_unique<Entry>();
      fresh->target = target;
      fresh->paused = paused;
      // One reference per entry, however many actions the node has; compact gives it back when the
      // entry goes.
      target->retain();
      e = fresh.get();
      entries_.emplace(target, std::move(fresh));
      order_.push_back(target);
    }
  }
  for (const Record& r : e->actions) {
    if (!r.removed && r.action == action) return;  // already running
  }
  action->retain();
  e->actions.push_back(Record{action});
  action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  // The entry is found through the action's own original target, so an action without one matches
  // nothing: addAction never stores a null node.
  Node* target = action->getOriginalTarget();
  Entry* e = find(target);
  if (!e) return;
  for (Record& r : e->actions) {
    if (!r.removed && r.action == action) {
      r.removed = true;
      action->cancel();
      break;
    }
  }
  compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  Entry* e = find(target);
  if (!e) return;
  for (Record& r : e->actions) {
    if (!r.removed && r.action->getTag() == tag) {
      r.removed = true;
      r.action->cancel();
      // Stops at the first match, so other actions sharing the tag keep running.
      break;
    }
  }
  compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  Entry* e = find(target);
  if (!e) return;
  for (Record& r : e->actions) {
    // Records already marked are not cancelled again, since they may have finished normally.
    if (!r.removed) r.action->cancel();
    r.removed = true;
  }
  compact();
}

void ActionManager::removeAllActions() {
  for (auto& [t, e] : entries_) {
    for (Record& r : e->actions) {
      if (!r.removed) r.action->cancel();
      r.removed = true;
    }
  }
  compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Entry* e = find(target);
  if (!e) return nullptr;
  for (const Record& r : e->actions) {
    if (!r.removed && r.action->getTag() == tag) return r.action;
  }
  return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  Entry* e = find(target);
  if (!e) return 0;
  return static_cast<std::size_t>(
      std::count_if(e->actions.begin(), e->actions.end(), [](const Record& r) { return !r.removed; }));
}

void ActionManager::pauseTarget(Node* target) {
  if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (Entry* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
  Entry* e = find(target);
  return e && e->paused;
}

void ActionManager::compact() {
  // Erasing now would shift the indexes update is using, so the work waits until the outermost
  // update has ended.
  if (updating_ > 0) return;
  std::vector<Ref*> toRelease;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& e = *it->second;
    for (Record& r : e.actions) {
      // Pointers are collected before the erase drops them. A node whose two actions are both
      // removed yields three releases: the two actions, then the node.
      if (r.removed) toRelease.push_back(r.action);
    }
    std::erase_if(e.actions, [](const Record& r) { return r.removed; });
    if (e.actions.empty()) {
      toRelease.push_back(e.target);
      std::erase(order_, e.target);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Last: releasing may destroy nodes, whose destructors call back here.
  for (Ref* r : toRelease) r->release();
}

void ActionManager::update(float dt) {
  ++updating_;
  for (auto& [t, e] : entries_) {
    for (Record& r : e->actions) r.fresh = false;
  }
  // A copy, because a step may start an action on a new node and grow order_. The pointers stay
  // valid, as compact releases no node while updating_ is above 0.
  std::vector<Node*> targets = order_;
  for (Node* target : targets) {
    Entry* e = find(target);
    if (!e || e->paused) continue;
    for (std::size_t i = 0; i < e->actions.size(); ++i) {
      // Copied and reached by index, since an action added during the step can reallocate the
      // vector.
      Record rec = e->actions[i];
      if (rec.removed || rec.fresh) continue;
      RefPtr<Action> hold(rec.action);
      rec.action->step(dt);
      // The step may have stopped actions, added some (appended, fresh) or
      // removed the node; the record at i is still this action.
      e = find(target);
      if (!e) break;
      Record& now = e->actions[i];
      if (!now.removed && now.action->isDone()) {
        now.action->stop();
        now.removed = true;
      }
      if (e->paused) break;
    }
  }
  for (auto& [t, e] : entries_) {
    if (std::all_of(e->actions.begin(), e->actions.end(), [](const Record& r) { return r.removed; }))
      e->live = false;
  }
  --updating_;
  compact();
}

}  // namespace eng
