#pragma once
// Sprite frames (a rectangle of a texture) and the cache of named frames that
// sprite sheets fill.
//
// A sheet is an XML property list whose root dict has "frames" (frame name -> dict
// with "frame" = "{{x,y},{w,h}}", "offset" = "{x,y}", "rotated" = bool, "sourceSize"
// = "{w,h}") and "metadata" (dict with "textureFileName", the picture beside the
// sheet, "size" = "{w,h}" and "format" = 2). Frames whose entry is malformed or lies
// outside the picture are skipped; a sheet that cannot be read adds nothing.
#include <map>
#include <set>
#include <string>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace eng {

class Texture2D;

class SpriteFrame : public Ref {
 public:
  // The whole rectangle of a picture file (through the texture cache); null when
  // the file cannot be read.
  static SpriteFrame* create(const std::string& fileName, const Rect& rect);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                        const Point& offset, const Size& originalSize);
  ~SpriteFrame() override;

  Texture2D* getTexture() const { return texture_; }
  // In texture pixels, y down from the picture's top left; for a rotated frame the
  // size is as drawn (the sheet holds it turned).
  const Rect& getRect() const { return rect_; }
  bool isRotated() const { return rotated_; }
  // Centre of the trimmed rectangle relative to the centre of the original.
  const Point& getOffset() const { return offset_; }
  // The untrimmed size: a sprite's content size.
  const Size& getOriginalSize() const { return originalSize_; }

 private:
  SpriteFrame() = default;
  Texture2D* texture_ = nullptr;
  Rect rect_;
  bool rotated_ = false;
  Point offset_;
  Size originalSize_;
};

class SpriteFrameCache {
 public:
  static SpriteFrameCache* getInstance();
  static void destroyInstance();

  // Loads a sheet found through the search paths; loading it again does nothing.
  // Returns the number of frames added (0 on failure).
  int addSpriteFramesWithFile(const std::string& plist);
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  // Null when there is no such frame.
  SpriteFrame* spriteFrameByName(const std::string& name) const;
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFrames();
  // Drops the frames nothing else retains.
  void removeUnusedSpriteFrames();
  void removeSpriteFramesFromFile(const std::string& plist);
  std::size_t count() const { return frames_.size(); }
  bool isSheetLoaded(const std::string& plist) const;

  ~SpriteFrameCache();

 private:
  SpriteFrameCache() = default;
  std::map<std::string, SpriteFrame*> frames_;           // retained
  std::map<std::string, std::set<std::string>> sheets_;  // full path -> frame names
};

}  // namespace eng
