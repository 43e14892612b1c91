#pragma once
// Sprites: a node showing a sprite frame. Anchor (0.5, 0.5); the content size is the
// frame's original size.
#include <string>

#include "engine/node.h"

namespace eng {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
 public:
  // An empty sprite (no picture, 0 x 0).
  static Sprite* create();
  // The whole picture of a file; null when it cannot be read.
  static Sprite* create(const std::string& fileName);
  static Sprite* create(const std::string& fileName, const Rect& rect);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  // From the sprite-frame cache; null when there is no such frame.
  static Sprite* createWithSpriteFrameName(const std::string& name);
  ~Sprite() override;

  bool init() override;
  bool initWithSpriteFrame(SpriteFrame* frame);

  // Shows another frame; the content size becomes its original size. Null is ignored.
  void setDisplayFrame(SpriteFrame* frame);
  SpriteFrame* displayFrame() const { return frame_.get(); }
  bool isFrameDisplayed(const SpriteFrame* frame) const;
  // Shows a rectangle (texture pixels) of the current texture.
  void setTextureRect(const Rect& rect);
  Texture2D* getTexture() const;
  const Rect& getTextureRect() const;

  void draw(Renderer& renderer) override;

 protected:
  Sprite();
  RefPtr<SpriteFrame> frame_;
};

}  // namespace eng
