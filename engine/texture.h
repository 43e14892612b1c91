#pragma once
// Textures by name. Headless, a texture is its file and its size in pixels (read
// from the PNG header); the drawing backend hangs its own data on it.
#include <map>
#include <memory>
#include <string>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace eng {

class Texture2D : public Ref {
 public:
  // A texture of that size with no file behind it (generated pictures, tests).
  static Texture2D* create(const std::string& key, int pixelsWide, int pixelsHigh);
  const std::string& getKey() const { return key_; }
  // The file it was read from; empty for a texture without a file.
  const std::string& getPath() const { return path_; }
  int getPixelsWide() const { return width_; }
  int getPixelsHigh() const { return height_; }
  Size getContentSize() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }

  // Whatever the drawing backend keeps for this texture (freed with it).
  const std::shared_ptr<void>& getBackendData() const { return backendData_; }
  void setBackendData(std::shared_ptr<void> data) { backendData_ = std::move(data); }

 private:
  friend class TextureCache;
  Texture2D() = default;
  std::string key_;
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  std::shared_ptr<void> backendData_;
};

class TextureCache {
 public:
  static TextureCache* getInstance();
  static void destroyInstance();

  // The texture of a picture file, found through the search paths; cached by full
  // path. Null when the file is missing or is not a readable PNG.
  Texture2D* addImage(const std::string& name);
  // Registers a texture under a key of its own (replacing one there).
  void addTexture(Texture2D* texture);
  // By the name given to addImage, or by key.
  Texture2D* textureForKey(const std::string& name) const;
  // Drops textures nothing else retains.
  void removeUnusedTextures();
  void removeAllTextures();
  void removeTexture(Texture2D* texture);
  std::size_t count() const { return textures_.size(); }

  ~TextureCache();

 private:
  TextureCache() = default;
  std::map<std::string, Texture2D*> textures_;  // retained, by key
};

}  // namespace eng
