#pragma once
// Small builders over the sprite-frame cache. A missing frame gives an empty
// sprite rather than no node, so a lacking picture never breaks a screen.
#include <string>

#include "engine/menu.h"
#include "engine/sprite.h"

namespace lg {

eng::Sprite* frameSprite(const std::string& name);
// Normal and pressed faces from frames.
eng::MenuItemSprite* frameItem(const std::string& normal, const std::string& pressed,
                               eng::MenuCallback callback = {});
// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lg
