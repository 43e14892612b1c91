/*
 * Shows a sprite frame as a node: the frame supplies the texture, rectangle, rotation and trim,
 * and the node adds colour, opacity and flips. The factories given a picture go through
 * initWithSpriteFrame to setDisplayFrame, where the frame and the content size change together.
 * Drawing reads the current frame each time and hands the renderer one command; without a frame
 * nothing is drawn.
 */
#include "engine/sprite.h"

#include "engine/renderer.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"

namespace eng {

namespace {
// getTextureRect returns a reference, so a sprite without a frame needs a rectangle that outlives
// the call.
const Rect kNoRect;
}  // namespace

Sprite::Sprite() { anchorPoint_ = Point(0.5f, 0.5f); }

Sprite::~Sprite() = default;

bool Sprite::init() { return true; }

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  if (!frame) return false;
  setDisplayFrame(frame);
  return true;
}

Sprite* Sprite::create() {
  auto* s = new Sprite();
  return autoreleasedIf(s, s->init());
}

Sprite* Sprite::create(const std::string& fileName) {
  return createWithTexture(TextureCache::getInstance()->addImage(fileName));
}

Sprite* Sprite::create(const std::string& fileName, const Rect& rect) {
  return createWithTexture(TextureCache::getInstance()->addImage(fileName), rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  if (!texture) return nullptr;
  return createWithTexture(texture, Rect(Point(), texture->getContentSize()));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
  return createWithSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  auto* s = new Sprite();
  return autoreleasedIf(s, s->initWithSpriteFrame(frame));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
  return createWithSpriteFrame(SpriteFrameCache::getInstance()->spriteFrameByName(name));
}

void Sprite::setDisplayFrame(SpriteFrame* frame) {
  if (!frame || frame == frame_) return;
  // Called on both sides of the swap: once with the old frame and size still in place, once with
  // the new ones.
  pictureChanged();
  frame_.reset(frame);
  setContentSize(frame->getOriginalSize());
  pictureChanged();
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
  if (!frame || !frame_) return false;
  // Separate frame objects count as the same picture when texture and rectangle match, as with
  // frames made by setTextureRect.
  return frame == frame_ ||
         (frame->getTexture() == frame_->getTexture() && frame->getRect() == frame_->getRect());
}

void Sprite::setTextureRect(const Rect& rect) {
  if (!frame_) return;
  // The new frame is unrotated and untrimmed, so the content size becomes that of the rectangle.
  setDisplayFrame(SpriteFrame::createWithTexture(frame_->getTexture(), rect));
}

Texture2D* Sprite::getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

const Rect& Sprite::getTextureRect() const { return frame_ ? frame_->getRect() : kNoRect; }

void Sprite::draw(Renderer& renderer) {
  if (!frame_) return;
  SpriteCommand cmd;
  cmd.transform = renderer.currentTransform();
  cmd.node = this;
  cmd.color = color_;
  cmd.opacity = opacity_;
  cmd.texture = frame_->getTexture();
  cmd.textureRect = frame_->getRect();
  cmd.rotated = frame_->isRotated();
  // A trimmed frame sits at its offset from the centre of the original size.
  const Size& orig = frame_->getOriginalSize();
  const Size& trimmed = frame_->getRect().size;
  // With an original of 100 x 80, a trimmed size of 60 x 40 and an offset of (5, -10), the quad
  // starts at (25, 10).
  float ox = (orig.width - trimmed.width) / 2 + frame_->getOffset().x;
  float oy = (orig.height - trimmed.height) / 2 + frame_->getOffset().y;
  cmd.quad = Rect(ox, oy, trimmed.width, trimmed.height);
  cmd.flipX = flipX_;
  cmd.flipY = flipY_;
  renderer.drawSprite(cmd);
}

}  // namespace eng
