#pragma once
// The drawing seam. The engine draws nothing itself: the director visits the running
// scene with a Renderer, and every node hands over what a backend needs to draw its
// own picture. Transforms map the node's content space (origin at the bottom left of
// its content, design units, y up) to design coordinates of the window; the backend
// maps design coordinates to its frame with FrameInfo (show-all scale and letterbox
// offset; frame y grows downward).
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace eng {

class Node;
class Texture2D;

struct FrameInfo {
  Size frameSize;   // pixels
  Size designSize;  // design units
  float scale = 1;  // pixels per design unit
  Point offset;     // pixels from the frame's top-left corner to the design area's
  // A design point in frame pixels (origin top left, y down).
  Point designToFrame(const Point& p) const {
    return {offset.x + p.x * scale, offset.y + (designSize.height - p.y) * scale};
  }
};

struct DrawCommon {
  AffineTransform transform;  // content space -> design space
  const Node* node = nullptr;
  Color3B color;
  std::uint8_t opacity = 255;
};

struct SpriteCommand : DrawCommon {
  Texture2D* texture = nullptr;
  Rect textureRect;      // in texture pixels, y down from the picture's top left
  bool rotated = false;  // stored turned 90 degrees clockwise in the sheet
  Rect quad;             // where the picture goes in content space
  bool flipX = false;
  bool flipY = false;
};

struct TextStyle {
  std::string fontName;
  float fontSize = 12;
  Size dimensions;  // 0 x 0: one line as wide as the text; else wrap to this box
  enum class HAlign { kLeft, kCenter, kRight } hAlign = HAlign::kCenter;
  enum class VAlign { kTop, kCenter, kBottom } vAlign = VAlign::kTop;
  bool stroke = false;
  Color3B strokeColor;
  float strokeSize = 0;
  bool shadow = false;
  Size shadowOffset;
  float shadowOpacity = 1;  // 0..1
  float shadowBlur = 0;
  bool operator==(const TextStyle&) const = default;
};

struct LabelCommand : DrawCommon {
  std::string text;  // UTF-8
  TextStyle style;
  Size contentSize;
};

struct AtlasCommand : DrawCommon {
  struct Quad {
    Rect source;  // texture pixels, y down
    Rect dest;    // content space
  };
  Texture2D* texture = nullptr;
  std::vector<Quad> quads;
};

struct ColorRectCommand : DrawCommon {
  Size size;
};

class Renderer {
 public:
  Renderer();
  virtual ~Renderer();

  virtual void beginFrame(const FrameInfo&) {}
  virtual void endFrame() {}
  virtual void drawSprite(const SpriteCommand& cmd) = 0;
  virtual void drawLabel(const LabelCommand& cmd) = 0;
  virtual void drawAtlas(const AtlasCommand& cmd) = 0;
  virtual void drawColorRect(const ColorRectCommand& cmd) = 0;
  // Clipping to a rectangle in the current node's content space (scroll views).
  virtual void pushClip(const Rect&) {}
  virtual void popClip() {}
  // The running scene changed: what only the scenes gone drew may be let go
  // once the new one has drawn.
  virtual void sceneChanged() {}
  // Time passed, every frame whether it drew or not: a backend may tidy what it
  // holds. True when it changed what it draws with, so the next frame draws.
  virtual bool tick(float /*dt*/) { return false; }

  // The transform stack nodes are visited with.
  void pushTransform(const AffineTransform& nodeToParent);
  void popTransform();
  const AffineTransform& currentTransform() const { return stack_.back(); }
  void resetTransform();

 private:
  std::vector<AffineTransform> stack_;
};

}  // namespace eng
