/*
 * Connects layers to the director's touch and keypad dispatchers for as long as they are in the
 * running scene, and sets up colour layers and scenes. The enabled flags hold what is wanted, and
 * registered_ tells whether a touch handler is in place. The setters store a value at any time but
 * reach the dispatchers only for a running or registered layer; otherwise onEnter applies the
 * stored values. onExit takes the handlers out and keeps the flags, so a layer that enters again
 * is registered again.
 */
#include "engine/layer.h"

#include "engine/director.h"
#include "engine/keypad.h"
#include "engine/renderer.h"
#include "engine/scene.h"

namespace eng {

Layer::Layer() {
  ignoreAnchor_ = true;
  anchorPoint_ = Point(0.5f, 0.5f);
}

// The keypad dispatcher holds plain pointers, so a layer must not be destroyed while still listed.
// The director is asked for only if one exists, as a layer may be destroyed when there is none.
Layer::~Layer() {
  if (keypadEnabled_ && Director::hasInstance()) Director::getInstance()->getKeypadDispatcher()->remove(this);
  if (registered_ && Director::hasInstance()) {
    TouchDispatcher* d = Director::getInstance()->getTouchDispatcher();
    d->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
    d->removeDelegate(static_cast<StandardTouchDelegate*>(this));
  }
}

Layer* Layer::create() {
  auto* l = new Layer();
  return autoreleasedIf(l, l->init());
}

bool Layer::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

// Leaves registered_ alone: the callers set it afterwards, so an override only has to add its
// handler.
void Layer::registerWithTouchDispatcher() {
  TouchDispatcher* d = Director::getInstance()->getTouchDispatcher();
  if (touchMode_ == TouchMode::kAllAtOnce) {
    d->addStandardDelegate(this, touchPriority_, this);
  } else {
    d->addTargetedDelegate(this, touchPriority_, swallowsTouches_, this);
  }
}

void Layer::unregisterWithTouchDispatcher() {
  if (!registered_) return;
  registered_ = false;
  TouchDispatcher* d = Director::getInstance()->getTouchDispatcher();
  // Both roles are removed whatever the mode, because setTouchMode stores the new mode before
  // reregister gets here, and touchMode_ may no longer tell how the layer was added.
  d->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
  d->removeDelegate(static_cast<StandardTouchDelegate*>(this));
}

void Layer::reregister() {
  // An unregistered layer has nothing to replace; it uses the new settings when it next registers.
  if (!registered_) return;
  unregisterWithTouchDispatcher();
  registerWithTouchDispatcher();
  registered_ = true;
}

void Layer::setTouchEnabled(bool enabled) {
  if (touchEnabled_ == enabled) return;
  touchEnabled_ = enabled;
  // Outside the running scene the stored flag is enough, as onEnter reads it.
  if (!running_) return;
  if (enabled) {
    registerWithTouchDispatcher();
    registered_ = true;
  } else {
    unregisterWithTouchDispatcher();
  }
}

void Layer::setKeypadEnabled(bool enabled) {
  if (keypadEnabled_ == enabled) return;
  keypadEnabled_ = enabled;
  if (!running_) return;
  KeypadDispatcher* k = Director::getInstance()->getKeypadDispatcher();
  if (enabled) {
    k->add(this);
  } else {
    k->remove(this);
  }
}

void Layer::setTouchMode(TouchMode mode) {
  if (touchMode_ == mode) return;
  touchMode_ = mode;
  reregister();
}

void Layer::setTouchPriority(int priority) {
  if (touchPriority_ == priority) return;
  touchPriority_ = priority;
  reregister();
}

void Layer::setSwallowsTouches(bool swallows) {
  if (swallowsTouches_ == swallows) return;
  swallowsTouches_ = swallows;
  reregister();
}

// The mode, priority and swallowing are set before touches are switched on, so a layer that had
// them off registers once, with its final settings. On a registered layer each changed setting
// registers it anew.
void Layer::takeTouchesBelow(int priority) {
  modal_ = true;
  setTouchMode(TouchMode::kOneByOne);
  setTouchPriority(priority);
  setSwallowsTouches(true);
  setTouchEnabled(true);
  setKeypadEnabled(true);
}

void Layer::onEnter() {
  Node::onEnter();
  // The test of registered_ keeps a layer whose handler is already in place from being added
  // twice.
  if (touchEnabled_ && !registered_) {
    registerWithTouchDispatcher();
    registered_ = true;
  }
  if (keypadEnabled_) Director::getInstance()->getKeypadDispatcher()->add(this);
}

void Layer::onExit() {
  if (keypadEnabled_) Director::getInstance()->getKeypadDispatcher()->remove(this);
  // touchEnabled_ stays as it is; only the handler goes.
  unregisterWithTouchDispatcher();
  Node::onExit();
}

LayerColor* LayerColor::create(const Color4B& colour) {
  Size win = Director::getInstance()->getWinSize();
  return create(colour, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& colour, float width, float height) {
  auto* l = new LayerColor();
  return autoreleasedIf(l, l->initWithColor(colour, width, height));
}

bool LayerColor::initWithColor(const Color4B& colour, float width, float height) {
  Layer::init();
  // Must come after Layer::init, which sets the size to the window's.
  setContentSize(Size(width, height));
  color_ = Color3B{colour.r, colour.g, colour.b};
  opacity_ = colour.a;
  return true;
}

void LayerColor::draw(Renderer& renderer) {
  ColorRectCommand cmd;
  cmd.transform = renderer.currentTransform();
  cmd.size = contentSize_;
  cmd.color = color_;
  cmd.opacity = opacity_;
  cmd.node = this;
  renderer.drawColorRect(cmd);
}

// As with Layer, the position places the bottom-left corner although the anchor is the centre.
Scene::Scene() {
  ignoreAnchor_ = true;
  anchorPoint_ = Point(0.5f, 0.5f);
}

Scene* Scene::create() {
  auto* s = new Scene();
  return autoreleasedIf(s, s->init());
}

bool Scene::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

}  // namespace eng
