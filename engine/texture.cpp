/*
 * Keeps textures in one map by key, so that a picture asked for twice gives the same object. A
 * picture file is keyed by its full path, a generated texture by the key it carries. The map holds
 * one reference to each texture in it, taken on entry and released when the entry is dropped,
 * replaced or cleared.
 */
#include "engine/texture.h"

#include "engine/file_utils.h"
#include "engine/image_info.h"

namespace eng {

namespace {
TextureCache* g_textureCache = nullptr;
}

Texture2D* Texture2D::create(const std::string& key, int pixelsWide, int pixelsHigh) {
  if (pixelsWide <= 0 || pixelsHigh <= 0) return nullptr;
  auto* t = new Texture2D();
  t->key_ = key;
  t->width_ = pixelsWide;
  t->height_ = pixelsHigh;
  t->autorelease();
  return t;
}

TextureCache* TextureCache::getInstance() {
  if (!g_textureCache) g_textureCache = new TextureCache();
  return g_textureCache;
}

void TextureCache::destroyInstance() {
  delete g_textureCache;
  g_textureCache = nullptr;
}

TextureCache::~TextureCache() { removeAllTextures(); }

Texture2D* TextureCache::addImage(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string full = FileUtils::shared().fullPathForFilename(name);
  if (Texture2D* t = textureForKey(full)) return t;
  auto size = pngSizeOfFile(full);
  if (!size) return nullptr;
  auto* t = new Texture2D();
  t->key_ = full;
  t->path_ = full;
  t->width_ = size->width;
  t->height_ = size->height;
  textures_[full] = t;  // the cache keeps the first reference
  return t;
}

void TextureCache::addTexture(Texture2D* texture) {
  if (!texture) return;
  // Retained before the old entry is released, so registering the same object again cannot destroy
  // it; its count ends where it began.
  texture->retain();
  auto [it, inserted] = textures_.try_emplace(texture->getKey(), texture);
  if (!inserted) {
    Texture2D* old = it->second;
    it->second = texture;
    old->release();
  }
}

Texture2D* TextureCache::textureForKey(const std::string& name) const {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  // The key itself did not match: try the name as a file, resolved as addImage does.
  it = textures_.find(FileUtils::shared().fullPathForFilename(name));
  return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeUnusedTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A count of 1 is the map's own reference.
    if (it->second->retainCount() == 1) {
      it->second->release();
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void TextureCache::removeAllTextures() {
  // Moved out first, so the map is already empty while the releases run.
  auto all = std::move(textures_);
  textures_.clear();
  for (auto& [k, t] : all) t->release();
}

void TextureCache::removeTexture(Texture2D* texture) {
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    if (it->second == texture) {
      textures_.erase(it);
      texture->release();
      return;
    }
  }
}

}  // namespace eng
