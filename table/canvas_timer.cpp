/*
 * Shows the seconds left and the pointers of the seats in turn. init() builds the digits, the
 * pointers and a one-second tick that runs from then on; setTimeout() only resets the count and
 * the pointers, and tick() writes the digits.
 */
#include "table/canvas_timer.h"

#include <cstdio>

#include "engine/sprite_frame_cache.h"
#include "shell/screen_parts.h"

namespace {
constexpr int kZDigits = 2;
constexpr int kZPointer = 1;
}  // namespace

TQCanvasTimer* TQCanvasTimer::create() {
  auto* clock = new TQCanvasTimer();
  return eng::autoreleasedIf(clock, clock->init());
}

TQCanvasTimer::~TQCanvasTimer() { unschedule(&TQCanvasTimer::tick); }

bool TQCanvasTimer::init() {
  // Without the cached picture the clock is a blank sprite of no size, but it still counts.
  eng::SpriteFrame* face = eng::SpriteFrameCache::getInstance()->spriteFrameByName("clock_panel.png");
  if (!(face ? initWithSpriteFrame(face) : eng::Sprite::init())) return false;
  const eng::Size size = getContentSize();
  const eng::Point centre(0.5f * size.width, 0.5f * size.height);

  digits_ = eng::LabelAtlas::create("00", "numbers.png", 18, 46, '0');
  if (!digits_) return false;
  digits_->setColor(eng::Color3B(255, 0, 0));
  digits_->setAnchorPoint(eng::Point(0.5f, 0.5f));
  digits_->setPosition(centre);
  addChild(digits_, kZDigits);

  directions_.reset(eng::Array::create());
  directions_->addObject(eng::Node::create());
  // Below, left of, above and right of the centre.
  const eng::Point offsets[4] = {
      {0, -kPointerDistance}, {-kPointerDistance, 0}, {0, kPointerDistance}, {kPointerDistance, 0}};
  // Pointer i becomes direction i + 1, because the empty node already holds index 0.
  for (int i = 0; i < 4; ++i) {
    eng::Sprite* pointer = frameSpriteOrBlank("indicator.png");
    pointer->setVisible(false);
    pointer->setRotation(90.0f * float(i + 1));
    pointer->setPosition(centre + offsets[i]);
    addChild(pointer, kZPointer);
    directions_->addObject(pointer);
  }
  schedule(&TQCanvasTimer::tick, 1.0f);
  return true;
}

// The sign is tested before the cast, since a negative index would turn into a huge size_t.
eng::Node* TQCanvasTimer::direction(int index) const {
  return index >= 0 && directions_ ? directions_->at<eng::Node>(size_t(index)) : nullptr;
}

// The digits keep their old text until the next tick, which counts down before it writes: after
// setTimeout(30, ...) the first number shown is 29.
void TQCanvasTimer::setTimeout(int seconds, const std::vector<int>& directions) {
  remaining_ = seconds;
  if (directions_) {
    for (eng::Ref* r : directions_->data())
      if (auto* node = dynamic_cast<eng::Node*>(r)) node->setVisible(false);
  }
  for (int index : directions)
    if (eng::Node* node = direction(index)) node->setVisible(true);
  setVisible(true);
}

void TQCanvasTimer::tick(float) {
  // Stops at 0, so the face stays at "00" until a new timeout.
  if (remaining_ > 0) --remaining_;
  char text[16];
  std::snprintf(text, sizeof text, "%02d", remaining_);
  digits_->setString(text);
}
