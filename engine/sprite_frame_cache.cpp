/*
 * Builds reference-counted sprite frames and keeps them by name, mostly filled from plist sheets.
 * Loading a sheet reads its plist, gets its texture, makes a frame for each usable entry and
 * records the names under the plist's full path. That record stops a second load and tells which
 * frames to remove with the sheet. The cache holds one reference to each stored frame, so taking a
 * frame out goes with a release.
 */
#include "engine/sprite_frame_cache.h"

#include "engine/file_utils.h"
#include "engine/plist.h"
#include "engine/texture.h"

namespace eng {

namespace {
SpriteFrameCache* g_frameCache = nullptr;

std::string dirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string replaceExtension(const std::string& path, const std::string& ext) {
  auto dot = path.find_last_of('.');
  auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "a.d/b" becomes "a.d/b.png", while
  // "a/b.plist" becomes "a/b.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}
}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& fileName, const Rect& rect) {
  return createWithTexture(TextureCache::getInstance()->addImage(fileName), rect);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
  return createWithTexture(texture, rect, false, Point(), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Point& offset, const Size& originalSize) {
  if (!texture) return nullptr;
  auto* f = new SpriteFrame();
  // The frame holds its own reference to the texture, given back in the destructor.
  texture->retain();
  f->texture_ = texture;
  f->rect_ = rect;
  f->rotated_ = rotated;
  f->offset_ = offset;
  f->originalSize_ = originalSize;
  // The caller gets no reference of its own and must retain the frame to keep it.
  f->autorelease();
  return f;
}

SpriteFrame::~SpriteFrame() {
  if (texture_) texture_->release();
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
  if (!g_frameCache) g_frameCache = new SpriteFrameCache();
  return g_frameCache;
}

void SpriteFrameCache::destroyInstance() {
  delete g_frameCache;
  g_frameCache = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
  return sheets_.count(FileUtils::shared().fullPathForFilename(plist)) != 0;
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  const std::string full = FileUtils::shared().fullPathForFilename(plist);
  // Zero also means the sheet is already loaded. The early returns below record nothing, so a
  // sheet that failed can be tried again.
  if (sheets_.count(full)) return 0;
  const PlistValue::Dict root = readPlistDict(full);
  auto framesIt = root.find("frames");
  if (framesIt == root.end() || !framesIt->second.isDict()) return 0;

  std::string textureName;
  if (auto meta = root.find("metadata"); meta != root.end())
    textureName = meta->second["textureFileName"].asString();
  std::string texturePath;
  if (!textureName.empty()) {
    // The texture name is taken relative to the plist's own directory.
    texturePath = joinPath(dirOf(full), textureName);
  } else {
    texturePath = replaceExtension(full, ".png");
  }
  Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
  if (!texture) return 0;

  const Rect bounds(0, 0, static_cast<float>(texture->getPixelsWide()),
                    static_cast<float>(texture->getPixelsHigh()));
  std::set<std::string> names;
  for (const auto& [name, entry] : framesIt->second.dict()) {
    if (!entry.isDict() || name.empty()) continue;
    auto r = parsePlistRect(entry["frame"].asString());
    if (!r || r->width <= 0 || r->height <= 0) continue;
    bool rotated = entry["rotated"].asBool(false);
    // A rotated frame is stored turned: its rectangle in the picture is h x w.
    float storedW = rotated ? r->height : r->width;
    // A 30 x 50 frame stored turned at (10, 0) covers 50 x 30, so it fits a 64 x 40 picture,
    // though upright it would be too tall.
    float storedH = rotated ? r->width : r->height;
    if (r->x < 0 || r->y < 0 || r->x + storedW > bounds.size.width || r->y + storedH > bounds.size.height)
      continue;
    Point offset;
    if (auto o = parsePlistPoint(entry["offset"].asString())) offset = Point(o->x, o->y);
    Size original(r->width, r->height);
    // Without a positive source size the frame counts as untrimmed, with its own size as the
    // original.
    if (auto s = parsePlistPoint(entry["sourceSize"].asString()); s && s->x > 0 && s->y > 0)
      original = Size(s->x, s->y);
    SpriteFrame* f = SpriteFrame::createWithTexture(texture, Rect(r->x, r->y, r->width, r->height), rotated,
                                                    offset, original);
    addSpriteFrame(f, name);
    names.insert(name);
  }
  int added = static_cast<int>(names.size());
  // Recorded even when no entry was usable, so the next call returns early.
  sheets_[full] = std::move(names);
  return added;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
  if (!frame) return;
  // Retained before the old frame is released: if both are the same object, releasing first could
  // destroy it.
  frame->retain();
  auto [it, inserted] = frames_.try_emplace(name, frame);
  if (!inserted) {
    SpriteFrame* old = it->second;
    it->second = frame;
    old->release();
  }
}

// The frame stays the cache's; a caller that needs it beyond its removal must retain it.
SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
  auto it = frames_.find(name);
  if (it == frames_.end()) return;
  SpriteFrame* f = it->second;
  frames_.erase(it);
  f->release();
}

void SpriteFrameCache::removeSpriteFrames() {
  // The map is emptied before the releases, so nothing run by them finds a frame about to go.
  // Forgetting the sheets lets them load again.
  auto all = std::move(frames_);
  frames_.clear();
  sheets_.clear();
  for (auto& [n, f] : all) f->release();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
  bool removed = false;
  for (auto it = frames_.begin(); it != frames_.end();) {
    // A count of one means only the cache still holds the frame.
    if (it->second->retainCount() == 1) {
      it->second->release();
      it = frames_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // A sheet with frames gone must load again when asked.
  if (removed) {
    for (auto it = sheets_.begin(); it != sheets_.end();) {
      bool complete = true;
      // One missing name is enough to forget a sheet. If one of ten frames went, the next load
      // makes all ten anew and replaces the nine still cached.
      for (const auto& n : it->second) complete = complete && frames_.count(n);
      it = complete ? std::next(it) : sheets_.erase(it);
    }
  }
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  auto it = sheets_.find(FileUtils::shared().fullPathForFilename(plist));
  if (it == sheets_.end()) return;
  // Names already removed are passed over. The loop changes only the frame map, so the set it
  // walks stays valid until the sheet is erased afterwards.
  for (const auto& n : it->second) removeSpriteFrameByName(n);
  sheets_.erase(it);
}

}  // namespace eng
