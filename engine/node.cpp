/*
 * Keeps a tree of reference-counted nodes and drives their enter and exit hooks, transforms,
 * actions, selectors and drawing. The running flag ties these together: it is set as a subtree
 * enters, it decides whether new actions and selectors start paused, and without it no redraw is
 * requested. Parents retain their children, while a child's parent pointer is a plain back link
 * that is cleared on removal. Hooks may change the tree while it is being walked, so the
 * life-cycle walks use retained copies of the child list and check membership again before each
 * step.
 */
#include "engine/node.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "engine/action.h"
#include "engine/action_manager.h"
#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/touch.h"

namespace eng {

Node::Node() = default;

// The new node belongs to the autorelease pool, so a caller that wants to keep it must retain it
// or add it to a parent.
Node* Node::create() {
  auto* n = new Node();
  n->autorelease();
  return n;
}

Node::~Node() {
  // Actions hold their node, so none are left here; selectors may be.
  if (Director::hasInstance()) {
    // Selector callbacks capture a bare pointer to the node, so they have to be gone before its
    // memory is.
    getScheduler()->unscheduleAllForTarget(this);
    getActionManager()->removeAllActionsFromTarget(this);
  }
  // A child that someone else still retains outlives this node, so its back link is cleared before
  // the release.
  for (Node* c : children_) {
    c->parent_ = nullptr;
    c->release();
  }
}

Scheduler* Node::getScheduler() const { return Director::getInstance()->getScheduler(); }

ActionManager* Node::getActionManager() const { return Director::getInstance()->getActionManager(); }

// ---- children ----

void Node::insertChild(Node* child, int zOrder) {
  child->zOrder_ = zOrder;
  // Finds the first sibling with a greater z-order, so equal ones keep their order of arrival:
  // adding z 0 to children at 0, 0 and 1 puts the new one at index 2.
  auto pos = std::upper_bound(children_.begin(), children_.end(), zOrder,
                              [](int z, const Node* n) { return z < n->zOrder_; });
  children_.insert(pos, child);
}

void Node::addChild(Node* child) {
  if (child) addChild(child, child->zOrder_, child->tag_);
}

void Node::addChild(Node* child, int zOrder) {
  if (child) addChild(child, zOrder, child->tag_);
}

// The child must be listed, tagged and linked to its parent before it enters, because its enter
// hooks may look at any of these. The redraw request comes last since it has no effect on a node
// that is not yet running.
void Node::addChild(Node* child, int zOrder, int tag) {
  if (!child || child->parent_ || child == this) return;
  child->retain();
  insertChild(child, zOrder);
  child->tag_ = tag;
  child->parent_ = this;
  if (running_) child->enterTree();
  child->pictureChanged();
}

Node* Node::getChildByTag(int tag) const {
  for (Node* c : children_) {
    if (c->tag_ == tag) return c;
  }
  return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

// The index must still be current, so the erase comes before any hook runs. The parent link stays
// set through the exit and cleanup steps, so hooks can still reach the parent.
void Node::detachChild(Node* child, std::size_t index, bool doCleanup) {
  // Keep the child alive through its exit steps.
  RefPtr<Node> hold(child);
  // Asked for while the child is still running and linked; after the exit the request would be
  // ignored and the old picture would stay on screen.
  child->pictureChanged();
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  if (running_ && child->running_) child->exitTree();
  if (doCleanup) child->cleanup();
  child->parent_ = nullptr;
  child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child) return;
  // A node that is not a direct child is ignored, as is one already removed.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  detachChild(child, static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  // In child order, like removing them one by one; hooks may not add children back.
  std::vector<Node*> kids;
  // The list is emptied before any hook runs, so a hook that tries to remove a sibling finds
  // nothing and cannot release it twice.
  kids.swap(children_);
  if (!kids.empty()) pictureChanged();
  for (Node* c : kids) {
    if (running_ && c->running_) c->exitTree();
    if (cleanup) c->cleanup();
    c->parent_ = nullptr;
    c->release();
  }
}

// Only the place in the list changes: the parent's retain carries over and no enter or exit hook
// runs. With an unchanged z-order the child still moves behind its equals, and so is drawn after
// them.
void Node::reorderChild(Node* child, int zOrder) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  insertChild(child, zOrder);
  child->pictureChanged();
}

void Node::setZOrder(int z) {
  // With a parent the change must go through the sorted list, since visit and insertChild both
  // rely on that order.
  if (parent_) {
    parent_->reorderChild(this, z);
  } else {
    zOrder_ = z;
  }
}

// ---- attributes ----

bool Node::isShownOnScreen() const {
  if (!running_) return false;
  for (const Node* n = this; n; n = n->parent_) {
    if (!n->visible_) return false;
  }
  // A picture of its own and nothing below it: shown when it reaches into the
  // window (an animation parked outside costs nothing). Anything with children
  // may carry them into view, so it counts as shown.
  if (!children_.empty() || contentSize_.width <= 0 || contentSize_.height <= 0) return true;
  const Rect box = nodeToWorldTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
  const Size win = Director::getInstance()->getWinSize();
  // A margin for strokes and shadows drawn beside the content.
  constexpr float kMargin = 16;
  // In a window 480 wide, a box starting at x 490 still counts as shown because 490 is below 496,
  // while one starting at 500 does not.
  return box.getMaxX() > -kMargin && box.getMinX() < win.width + kMargin && box.getMaxY() > -kMargin &&
         box.getMinY() < win.height + kMargin;
}

void Node::pictureChanged() const {
  if (!running_) return;  // (and then there may be no director)
  Director* d = Director::getInstance();
  // The cheap flag is tested first, so once a frame is due, further changes skip the walk up the
  // ancestors.
  if (!d->needsDraw() && isShownOnScreen()) d->setNeedsDraw();
}

// Both calls are needed because either state alone may be off screen: hiding a node is noticed by
// the first call, showing it by the second. An equal value returns early and causes no redraw.
template <class T>
void Node::assignShown(T& field, const T& value) {
  if (field == value) return;
  pictureChanged();  // where it was
  field = value;
  pictureChanged();  // where it is
}

void Node::setPosition(const Point& p) { assignShown(position_, p); }

void Node::setAnchorPoint(const Point& p) { assignShown(anchorPoint_, p); }

void Node::ignoreAnchorPointForPosition(bool ignore) { assignShown(ignoreAnchor_, ignore); }

void Node::setContentSize(const Size& s) { assignShown(contentSize_, s); }

// Two fields change together here, so the before and after requests are written out instead of
// using assignShown for each.
void Node::setScale(float sx, float sy) {
  if (sx == scaleX_ && sy == scaleY_) return;
  pictureChanged();
  scaleX_ = sx;
  scaleY_ = sy;
  pictureChanged();
}

void Node::setRotation(float degrees) { assignShown(rotation_, degrees); }

void Node::setVisible(bool v) { assignShown(visible_, v); }

void Node::setOpacity(std::uint8_t o) { assignShown(opacity_, o); }

void Node::setColor(const Color3B& c) { assignShown(color_, c); }

void Node::setFlipX(bool f) { assignShown(flipX_, f); }

void Node::setFlipY(bool f) { assignShown(flipY_, f); }

Point Node::getAnchorPointInPoints() const {
  return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

// Looks at the visible flags alone; unlike isShownOnScreen it also answers true for a node that is
// not running or lies outside the window.
bool Node::isVisibleOnScreen() const {
  for (const Node* n = this; n; n = n->parent_) {
    if (!n->visible_) return false;
  }
  return true;
}

// ---- space ----

AffineTransform Node::nodeToParentTransform() const {
  // With position (100, 50), content 40 by 20 and anchor (0.5, 0.5), the anchor is (20, 10) in
  // points, so the content's corner lands at (80, 40). At scale 2 the corner lies (40, 20) from
  // the anchor and lands at (60, 30).
  const Point anchor = getAnchorPointInPoints();
  Point place = position_;
  // Adding the anchor back cancels the first translation at scale 1 without rotation, so the
  // corner itself sits at the position.
  if (ignoreAnchor_) place += anchor;
  // Content space -> about the anchor -> scaled -> rotated -> placed.
  AffineTransform t = AffineTransform::translation(-anchor.x, -anchor.y);
  t = concat(t, AffineTransform::scaling(scaleX_, scaleY_));
  if (rotation_ != 0) t = concat(t, AffineTransform::rotationDegrees(rotation_));
  return concat(t, AffineTransform::translation(place.x, place.y));
}

AffineTransform Node::nodeToWorldTransform() const {
  AffineTransform t = nodeToParentTransform();
  // Works outwards from the node: its own transform applies first, then each ancestor's up to the
  // root. Nothing is cached, so the cost grows with depth.
  for (const Node* p = parent_; p; p = p->parent_) t = concat(t, p->nodeToParentTransform());
  return t;
}

Point Node::convertToNodeSpace(const Point& worldPoint) const {
  return worldToNodeTransform().apply(worldPoint);
}

Point Node::convertToWorldSpace(const Point& nodePoint) const {
  return nodeToWorldTransform().apply(nodePoint);
}

Point Node::convertToNodeSpaceAR(const Point& worldPoint) const {
  return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Point Node::convertToWorldSpaceAR(const Point& nodePoint) const {
  return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Point Node::convertTouchToNodeSpace(const Touch* touch) const {
  // A null touch gives the default point, which cannot be told apart from a real touch there.
  return touch ? convertToNodeSpace(touch->getLocation()) : Point();
}

Point Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
  return touch ? convertToNodeSpaceAR(touch->getLocation()) : Point();
}

Rect Node::boundingBox() const {
  return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// ---- life cycle ----

void Node::enterTree() {
  if (running_) return;
  // A hook may drop the last outside reference, so the node is held until both passes are over.
  RefPtr<Node> hold(this);
  // Every node's enter step runs, parents first, before any node's did-finish step.
  enterSteps();
  // An enter hook may have taken this node out again, in which case the did-finish pass is
  // skipped.
  if (running_) enterFinishedSteps();
}

void Node::enterSteps() {
  if (running_) return;
  // Set before the hook, so that children added in onEnter enter at once and actions started there
  // are not paused.
  running_ = true;
  resumeSchedulerAndActions();
  onEnter();
  // A hook may change the children; walk a retained copy.
  std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
  for (auto& c : kids) {
    // Skips children that a hook has moved away, and stops descending if this node was taken out.
    // A child that already entered through addChild returns at once from its own call.
    if (c->parent_ == this && running_) c->enterSteps();
  }
}

void Node::enterFinishedSteps() {
  // A child added by an enter step has already run its own.
  if (enterFinished_) return;
  enterFinished_ = true;
  onEnterTransitionDidFinish();
  std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
  for (auto& c : kids) {
    if (c->parent_ == this && running_ && c->running_) c->enterFinishedSteps();
  }
}

void Node::exitTree() {
  if (!running_) return;
  RefPtr<Node> hold(this);
  // The whole subtree hears that the exit is starting before any node in it gets onExit.
  exitStartingSteps();
  exitSteps();
}

void Node::exitStartingSteps() {
  onExitTransitionDidStart();
  std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
  for (auto& c : kids) {
    if (c->parent_ == this && c->running_) c->exitStartingSteps();
  }
}

// The node still counts as running during its own onExit and its children's exits. The pause
// follows them, so actions or selectors started by those hooks on this node are paused too.
void Node::exitSteps() {
  if (!running_) return;
  onExit();
  std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
  for (auto& c : kids) {
    if (c->parent_ == this) c->exitSteps();
  }
  pauseSchedulerAndActions();
  running_ = false;
  // Cleared so that the did-finish hook runs again the next time the node enters.
  enterFinished_ = false;
}

// Works whether or not the node is running, and descends through every child because stopping a
// target affects that node alone.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllSelectors();
  std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
  for (auto& c : kids) c->cleanup();
}

// ---- actions ----

Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  // An action given to a node outside a running tree is added paused; enterSteps resumes it when
  // the node enters.
  getActionManager()->addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { getActionManager()->removeAction(action); }

void Node::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return getActionManager()->getActionByTag(tag, this); }

std::size_t Node::numberOfRunningActions() const {
  return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- selectors ----

void Node::schedule(SchedulerFunc fn, const std::string& key, float interval, unsigned int repeat,
                    float delay) {
  // Follows the same rule as runAction: a selector scheduled before the node enters waits, paused,
  // until then.
  getScheduler()->schedule(std::move(fn), this, key, interval, repeat, delay, !running_, this);
}

void Node::unschedule(const std::string& key) { getScheduler()->unschedule(this, key); }

bool Node::isScheduled(const std::string& key) const { return getScheduler()->isScheduled(this, key); }

void Node::scheduleUpdateWithPriority(int priority) {
  getScheduler()->scheduleUpdate(
      this, priority, [this](float dt) { update(dt); }, !running_, this);
}

void Node::unscheduleUpdate() { getScheduler()->unscheduleUpdate(this); }

void Node::unscheduleAllSelectors() { getScheduler()->unscheduleAllForTarget(this); }

void Node::pauseSchedulerAndActions() {
  getScheduler()->pauseTarget(this);
  getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
  getScheduler()->resumeTarget(this);
  getActionManager()->resumeTarget(this);
}

// ---- drawing ----

void Node::visit(Renderer& renderer) {
  if (!visible_) return;
  // Pushed before the children are visited so their transforms build on this one; the matching pop
  // must be reached, so no return may be added in between.
  renderer.pushTransform(nodeToParentTransform());
  // One index serves both loops, relying on the sorted list: with z-orders -2, -1, 0 and 3 the
  // first loop stops at index 2, this node draws, and the second loop goes on from there.
  std::size_t i = 0;
  for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(renderer);
  draw(renderer);
  for (; i < children_.size(); ++i) children_[i]->visit(renderer);
  renderer.popTransform();
}

std::string Node::describe() const {
  char buf[160];
  // The type name comes from the compiler and may be mangled, so its spelling differs between
  // platforms. Text beyond the buffer is cut off, still terminated.
  std::snprintf(buf, sizeof buf, "%s tag=%d pos=(%g,%g)", typeid(*this).name(), tag_, position_.x,
                position_.y);
  return buf;
}

}  // namespace eng
