#pragma once
// The scene-graph node.
//
// Space: a node's position is where its anchor point sits in its parent's space; the
// anchor point is a fraction of the content size. Transform order: scale about the
// anchor, rotate about the anchor (positive degrees turn clockwise), then place.
// When the anchor is ignored for positioning (layers and scenes) the position is the
// bottom-left corner instead, and scale and rotation still turn about the anchor.
//
// Children are kept sorted by z-order, equal z-orders in the order they were added
// (reordering a child counts as adding it again). Children with a negative z-order
// are drawn behind their parent's own picture, the others in front of it.
//
// Lifetime: a parent retains its children. Entering a running scene runs the enter
// steps on the node, then on its children (parents first); exiting runs the exit
// steps on the node, then on its children. Removing a node with cleanup stops its
// actions and selectors and its children's; without cleanup they are kept and go on
// when it is added somewhere running again.
//
// Opacity (0..255) and colour apply to the node itself only.
//
// Drawing on change: every setter that changes what a node shows tells the
// director (pictureChanged), which then draws the next frame; a frame without
// a change draws nothing, and the host presents nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/scheduler.h"

namespace eng {

class Action;
class ActionManager;
class Renderer;
class Touch;

class Node : public Ref {
 public:
  static constexpr int kInvalidTag = -1;

  static Node* create();
  ~Node() override;

  virtual bool init() { return true; }

  // ---- children ----
  // A null child, or one that already has a parent, is ignored.
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int zOrder);
  virtual void addChild(Node* child, int zOrder, int tag);
  // The first child with that tag, or null.
  Node* getChildByTag(int tag) const;
  template <class T>
  T* getChildByTag(int tag) const {
    return dynamic_cast<T*>(getChildByTag(tag));
  }
  const std::vector<Node*>& getChildren() const { return children_; }
  std::size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }

  void removeFromParent() { removeFromParentAndCleanup(true); }
  void removeFromParentAndCleanup(bool cleanup);
  virtual void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeAllChildren() { removeAllChildrenWithCleanup(true); }
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  virtual void reorderChild(Node* child, int zOrder);

  // ---- attributes ----
  int getZOrder() const { return zOrder_; }
  // Moves the node among its siblings when it has a parent.
  void setZOrder(int z);
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // One pointer-sized value, never owned: a pointer or an integer.
  void* getUserData() const { return reinterpret_cast<void*>(userData_); }
  void setUserData(void* data) { userData_ = reinterpret_cast<std::intptr_t>(data); }
  std::intptr_t getUserValue() const { return userData_; }
  void setUserValue(std::intptr_t value) { userData_ = value; }

  const Point& getPosition() const { return position_; }
  virtual void setPosition(const Point& p);
  void setPosition(float x, float y) { setPosition(Point(x, y)); }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { setPosition(Point(x, position_.y)); }
  void setPositionY(float y) { setPosition(Point(position_.x, y)); }

  const Point& getAnchorPoint() const { return anchorPoint_; }
  virtual void setAnchorPoint(const Point& p);
  Point getAnchorPointInPoints() const;
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
  void ignoreAnchorPointForPosition(bool ignore);

  const Size& getContentSize() const { return contentSize_; }
  virtual void setContentSize(const Size& s);

  float getScale() const { return scaleX_; }  // meaningful when x and y are equal
  void setScale(float s) { setScale(s, s); }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  void setScaleX(float s) { setScale(s, scaleY_); }
  void setScaleY(float s) { setScale(scaleX_, s); }
  void setScale(float sx, float sy);

  float getRotation() const { return rotation_; }
  void setRotation(float degrees);

  bool isVisible() const { return visible_; }
  virtual void setVisible(bool v);
  // This node and every ancestor visible.
  bool isVisibleOnScreen() const;

  std::uint8_t getOpacity() const { return opacity_; }
  virtual void setOpacity(std::uint8_t o);
  const Color3B& getColor() const { return color_; }
  virtual void setColor(const Color3B& c);

  bool isFlipX() const { return flipX_; }
  bool isFlipY() const { return flipY_; }
  void setFlipX(bool f);
  void setFlipY(bool f);

  // ---- space ----
  AffineTransform nodeToParentTransform() const;
  AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverted(); }
  AffineTransform nodeToWorldTransform() const;
  AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }
  Point convertToNodeSpace(const Point& worldPoint) const;
  Point convertToWorldSpace(const Point& nodePoint) const;
  // The same, with node points measured from the anchor point.
  Point convertToNodeSpaceAR(const Point& worldPoint) const;
  Point convertToWorldSpaceAR(const Point& nodePoint) const;
  Point convertTouchToNodeSpace(const Touch* touch) const;
  Point convertTouchToNodeSpaceAR(const Touch* touch) const;
  // The content rectangle in the parent's space.
  Rect boundingBox() const;
  Rect getBoundingBox() const { return boundingBox(); }

  // ---- life cycle ----
  bool isRunning() const { return running_; }
  // Hooks; the engine calls them in tree order (see above). Overrides call the base.
  virtual void onEnter() {}
  virtual void onEnterTransitionDidFinish() {}
  virtual void onExitTransitionDidStart() {}
  virtual void onExit() {}
  // Stops actions and selectors of this node and its children.
  virtual void cleanup();

  // Drivers of the hooks above for the whole subtree (used by parents and the
  // director).
  void enterTree();
  void exitTree();

  // ---- actions ----
  // Runs the action (null is ignored); returns it.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  std::size_t numberOfRunningActions() const;

  // ---- selectors ----
  template <class T>
  void schedule(void (T::*method)(float), float interval = 0, unsigned int repeat = kRepeatForever,
                float delay = 0) {
    T* self = static_cast<T*>(this);
    schedule([self, method](float dt) { (self->*method)(dt); }, selectorKey(method), interval, repeat, delay);
  }
  template <class T>
  void scheduleOnce(void (T::*method)(float), float delay) {
    schedule(method, 0, 0, delay);
  }
  template <class T>
  void unschedule(void (T::*method)(float)) {
    unschedule(selectorKey(method));
  }
  template <class T>
  bool isScheduled(void (T::*method)(float)) const {
    return isScheduled(selectorKey(method));
  }
  void schedule(SchedulerFunc fn, const std::string& key, float interval = 0,
                unsigned int repeat = kRepeatForever, float delay = 0);
  void scheduleOnce(SchedulerFunc fn, const std::string& key, float delay) {
    schedule(std::move(fn), key, 0, 0, delay);
  }
  void unschedule(const std::string& key);
  bool isScheduled(const std::string& key) const;
  // Calls update(dt) every frame.
  void scheduleUpdate() { scheduleUpdateWithPriority(0); }
  void scheduleUpdateWithPriority(int priority);
  void unscheduleUpdate();
  void unscheduleAllSelectors();
  virtual void update(float) {}

  void pauseSchedulerAndActions();
  void resumeSchedulerAndActions();

  Scheduler* getScheduler() const;
  ActionManager* getActionManager() const;

  // ---- drawing ----
  // Draws the subtree through the renderer: nothing when invisible; negative z
  // children first, then this node's draw(), then the rest.
  virtual void visit(Renderer& renderer);
  // Draws this node's own picture; a plain node has none.
  virtual void draw(Renderer&) {}

  // Text for tests and logs: class-like name, tag, position.
  virtual std::string describe() const;

  // Running, itself and every ancestor visible, and (for a node without
  // children) reaching into the window.
  bool isShownOnScreen() const;
  // Tells the director the picture needs drawing again when this node is shown
  // on screen. Setters call it before and after a change; a node that draws
  // state of its own calls it when that state changes.
  void pictureChanged() const;

 protected:
  Node();
  void insertChild(Node* child, int zOrder);
  void enterSteps();
  void enterFinishedSteps();
  void exitStartingSteps();
  void exitSteps();
  void detachChild(Node* child, std::size_t index, bool cleanup);
  // Sets a field that shows in the picture, telling the director when it was or
  // is on screen.
  template <class T>
  void assignShown(T& field, const T& value);

  std::vector<Node*> children_;
  Node* parent_ = nullptr;
  int zOrder_ = 0;
  int tag_ = kInvalidTag;
  std::intptr_t userData_ = 0;

  Point position_;
  Point anchorPoint_;
  Size contentSize_;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0;
  bool visible_ = true;
  bool ignoreAnchor_ = false;
  std::uint8_t opacity_ = 255;
  Color3B color_;
  bool flipX_ = false, flipY_ = false;
  bool running_ = false;
  bool enterFinished_ = false;  // the did-finish step ran since the node entered
};

}  // namespace eng
