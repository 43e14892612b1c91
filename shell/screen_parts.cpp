/*
 * Builds the sprites, buttons, texts and backgrounds the shell's screens share. Buttons go through
 * frameSpriteOrBlank(), so a missing frame still gives a sprite to build on, while a background
 * that cannot be read is left out. The text helpers cut what is too long instead of failing.
 */
#include "shell/screen_parts.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/director.h"
#include "shell/os_native.h"
#include "shell/settings.h"

eng::Sprite* frameSpriteOrBlank(const std::string& name) {
  if (eng::Sprite* s = eng::Sprite::createWithSpriteFrameName(name)) return s;
  return eng::Sprite::create();
}

eng::MenuItemSprite* imageItem(const std::string& normal, const std::string& selected,
                               eng::MenuCallback callback) {
  return eng::MenuItemSprite::create(frameSpriteOrBlank(normal), frameSpriteOrBlank(selected),
                                     std::move(callback));
}

eng::MenuItemSprite* localisedItem(const std::string& name, eng::MenuCallback callback) {
  return imageItem(Settings::getLocalizedFileName(name, "png"),
                   Settings::getLocalizedFileName(name + "_hover", "png"), std::move(callback));
}

eng::Scene* sceneHolding(eng::Layer* layer) {
  eng::Scene* scene = eng::Scene::create();
  if (!scene || !layer) return nullptr;
  scene->addChild(layer);
  return scene;
}

std::string ellipsized(eng::Label* label, const std::string& text, float width) {
  label->setString(text);
  if (label->getContentSize().width <= width) return text;
  // Where each character starts, and the end: the cut falls on one of them.
  std::vector<size_t> ends;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "aéb" gives the starts 0,
  // 1 and 3, and then the end 4.
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  ends.push_back(text.size());
  size_t lo = 0, hi = ends.size() - 1;
  while (lo < hi) {
    // Rounded up so that the search ends: with lo 3 and hi 4, rounding down would try 3 again and
    // leave lo unchanged.
    const size_t mid = (lo + hi + 1) / 2;
    label->setString(text.substr(0, ends[mid]) + "...");
    if (label->getContentSize().width <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  const std::string shown = text.substr(0, ends[lo]) + "...";
  // The last width tried may have been too wide, so the label is set again. With lo still 0 it
  // shows "..." alone, even if that does not fit.
  label->setString(shown);
  return shown;
}

std::string formatString(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  // Returns the length the full text needs, not what was written: for 300 the buffer holds 255
  // characters and the closing zero, hence the limit below.
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  if (n < 0) return "";
  return std::string(buffer,
                     static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

const char* screenBackgroundPicture() {
  if (OSNative::isIPad()) return "Default-Portrait~ipad.png";
  if (OSNative::isIPhone5()) return "Default-568h@2x.png";
  return "Default.png";
}

void addScreenBackground(eng::Node* parent, int tag) {
  if (eng::Sprite* background = eng::Sprite::create(screenBackgroundPicture())) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // Half the window in the parent's own coordinates, so the picture is centred on the screen
    // only if the parent's origin is the window's corner.
    background->setPosition(0.5f * win.width, 0.5f * win.height);
    parent->addChild(background, 0, tag);
  }
}
