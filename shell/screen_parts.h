#pragma once
// Pieces the title, the help pages, the splash and the set-up menu are built
// from.
#include <string>

#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"

// A sprite of a cached frame; an empty sprite when the frame is missing, so a
// missing picture leaves a blank item instead of no item.
eng::Sprite* frameSpriteOrBlank(const std::string& name);

// A button of the two cached frames.
eng::MenuItemSprite* imageItem(const std::string& normal, const std::string& selected,
                               eng::MenuCallback callback = {});
// A button of the pictures `name` and `name`_hover in the current language.
eng::MenuItemSprite* localisedItem(const std::string& name, eng::MenuCallback callback);

// Sets `label` to the text, or, when that is wider than `width`, to its longest head of whole
// characters that fits with "..." after it; returns what the label shows.
std::string ellipsized(eng::Label* label, const std::string& text, float width);

// printf into a std::string (texts of up to 255 bytes).
std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The background picture for the device kind: tablet, tall phone, other.
const char* screenBackgroundPicture();
// That picture centred in `parent` at z-order 0, with `tag`; nothing when it cannot be read.
void addScreenBackground(eng::Node* parent, int tag = eng::Node::kInvalidTag);

// A new scene holding `layer`; null when either could not be made.
eng::Scene* sceneHolding(eng::Layer* layer);
