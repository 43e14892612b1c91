/*
 * Builds sprites, two-faced menu items and short formatted strings; frameItem takes both faces
 * through frameSprite and so shares its fallback.
 */
#include "localgame/frames.h"

#include <cstdarg>
#include <cstdio>

#include "engine/sprite_frame_cache.h"

namespace lg {

eng::Sprite* frameSprite(const std::string& name) {
  eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(name);
  return sprite ? sprite : eng::Sprite::create();
}

eng::MenuItemSprite* frameItem(const std::string& normal, const std::string& pressed,
                               eng::MenuCallback callback) {
  return eng::MenuItemSprite::create(frameSprite(normal), frameSprite(pressed), std::move(callback));
}

std::string format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return "";
  // vsnprintf returns the untruncated length, so a 300-character result is cut to the 255 that fit
  // before the terminator.
  return std::string(buffer,
                     static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

}  // namespace lg
