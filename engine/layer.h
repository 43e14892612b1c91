#pragma once
// Layers: window-sized nodes that can take touches, and colour layers.
//
// A layer fills the window (content size = the design size) and its position is its
// bottom-left corner. With touches on it registers its handlers when it enters the
// running scene and removes them when it exits; switching touches off removes them
// at once. Touch modes: all-at-once (standard handler, the default, priority 0) or
// one-by-one (targeted handler at the layer's priority, swallowing by default).
// With the keypad on it hears the back key (keypad.h) on the same terms: while it is
// in the running scene.
#include "engine/keypad.h"
#include "engine/node.h"
#include "engine/touch.h"

namespace eng {

class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate {
 public:
  enum class TouchMode { kAllAtOnce, kOneByOne };

  static Layer* create();
  ~Layer() override;
  bool init() override;

  bool isTouchEnabled() const { return touchEnabled_; }
  void setTouchEnabled(bool enabled);
  TouchMode getTouchMode() const { return touchMode_; }
  void setTouchMode(TouchMode mode);
  int getTouchPriority() const { return touchPriority_; }
  void setTouchPriority(int priority);
  bool isSwallowsTouches() const { return swallowsTouches_; }
  void setSwallowsTouches(bool swallows);

  bool isKeypadEnabled() const { return keypadEnabled_; }
  void setKeypadEnabled(bool enabled);

  // Makes this layer modal: one-by-one at `priority`, swallowing, claiming every
  // touch that reaches it, with touches and the back key on. What lies below takes
  // no touches through it; its own menus and views go first by registering at a
  // lower number. Switching touches off later ends the claiming with the handler.
  void takeTouchesBelow(int priority);

  // The back key; true when handled. The default handles nothing.
  virtual bool keyBackClicked() { return false; }
  // A letter key of a desktop keyboard, 'a'..'z'; true when handled.
  virtual bool keyLetterClicked(char) { return false; }
  // Left, Right, Home, End or Space of a desktop keyboard; true when handled.
  virtual bool keyStepClicked(StepKey) { return false; }

  // Registers this layer's handler with the director's dispatcher; override to
  // register differently (menus, scroll views).
  virtual void registerWithTouchDispatcher();
  void unregisterWithTouchDispatcher();

  void onEnter() override;
  void onExit() override;

  // Targeted handlers (one-by-one mode). The default claims a touch only when modal.
  bool onTouchBegan(Touch*) override { return modal_; }
  // Standard handlers (all-at-once mode) keep the defaults that do nothing.

 protected:
  Layer();
  void reregister();

  bool touchEnabled_ = false;
  TouchMode touchMode_ = TouchMode::kAllAtOnce;
  int touchPriority_ = 0;
  bool swallowsTouches_ = true;
  bool registered_ = false;
  bool keypadEnabled_ = false;
  bool modal_ = false;
};

// A layer filled with one colour (opacity from the colour's alpha).
class LayerColor : public Layer {
 public:
  // Window-sized.
  static LayerColor* create(const Color4B& colour);
  static LayerColor* create(const Color4B& colour, float width, float height);
  bool initWithColor(const Color4B& colour, float width, float height);
  void draw(Renderer& renderer) override;

 protected:
  LayerColor() = default;
};

}  // namespace eng
