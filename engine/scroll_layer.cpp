/*
 * Turns sideways finger drags into movement of one holder node whose x gives the page shown, and
 * draws the page dots above it. A touch drags the holder once it passes the slide length; its
 * release picks a page and passes it to settle, which sets up a glide. update advances the glide
 * every frame until arrived tells the delegate. current_ changes when the glide starts, so the
 * dots switch before the pages come to rest. Glides advance only between onEnter and onExit, which
 * schedule and unschedule the update.
 */
#include "engine/scroll_layer.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/texture.h"
#include "engine/touch.h"

namespace eng {

namespace {
constexpr float kDotSize = 12;
constexpr float kDotSpacing = 24;
constexpr int kDotPixels = 32;
}  // namespace

ScrollLayer::ScrollLayer() = default;

ScrollLayer::~ScrollLayer() {
  for (Layer* p : pages_) p->release();
}

ScrollLayer* ScrollLayer::create(const std::vector<Layer*>& pages, float widthOffset) {
  return createWith(&ScrollLayer::initWithLayers, pages, widthOffset);
}

bool ScrollLayer::initWithLayers(const std::vector<Layer*>& pages, float widthOffset) {
  if (!Layer::init()) return false;
  const Size win = Director::getInstance()->getWinSize();
  pageWidth_ = std::max(1.0f, win.width - widthOffset);
  dotsPosition_ = Point(win.width / 2, 20);
  holder_ = Node::create();
  addChild(holder_);
  // Has to follow the setting of pageWidth_ and holder_, because addPage uses both to place a
  // page.
  for (Layer* p : pages) addPage(p);
  dot_.reset(Texture2D::create(kDotTextureKey, kDotPixels, kDotPixels));
  touchMode_ = TouchMode::kOneByOne;
  touchPriority_ = kScrollHandlerPriority;
  swallowsTouches_ = false;
  setTouchEnabled(true);
  return true;
}

void ScrollLayer::addPage(Layer* page) {
  if (!page || page->getParent()) return;
  page->retain();
  // Before the push_back, size() is the new page's index: with pages 860 wide, the third goes to x
  // 1720.
  page->setPosition(Point(static_cast<float>(pages_.size()) * pageWidth_, 0));
  pages_.push_back(page);
  holder_->addChild(page);
}

void ScrollLayer::moveToPageImmediately(int page) {
  if (pages_.empty()) return;
  page = std::clamp(page, 0, getTotalScreens() - 1);
  // Drops a glide in progress; otherwise the next update would pull the holder off this page.
  moving_ = false;
  holder_->setPositionX(-static_cast<float>(page) * pageWidth_);
  const bool changed = page != current_;
  current_ = page;
  if (changed) pictureChanged();  // the page dots
  if (changed && delegate_) delegate_->scrollLayerScrolledToPageNumber(this, current_);
}

void ScrollLayer::moveToPage(int page) {
  if (pages_.empty()) return;
  settle(std::clamp(page, 0, getTotalScreens() - 1));
}

void ScrollLayer::settle(int page) {
  if (page != current_) pictureChanged();  // the page dots
  current_ = page;
  moving_ = true;
  moveFrom_ = holder_->getPositionX();
  moveTo_ = -static_cast<float>(page) * pageWidth_;
  moveTime_ = 0;
  // Already in place, so arrival is reported at once instead of after a glide of no length.
  if (std::fabs(moveTo_ - moveFrom_) < 0.01f) {
    holder_->setPositionX(moveTo_);
    arrived();
  }
}

void ScrollLayer::arrived() {
  // Cleared before the delegate is called, so that a move started inside the callback is kept.
  moving_ = false;
  if (delegate_) delegate_->scrollLayerScrolledToPageNumber(this, current_);
}

void ScrollLayer::update(float dt) {
  if (!moving_ || dt <= 0) return;
  moveTime_ += dt;
  float t = std::min(1.0f, moveTime_ / kPageMoveTime);
  // At 0.15 s of 0.3 s, t is 0.5 and eased 0.75, so a move from 0 to -860 stands at -645.
  float eased = 1 - (1 - t) * (1 - t);  // ease out: quick start, soft landing
  holder_->setPositionX(moveFrom_ + (moveTo_ - moveFrom_) * eased);
  if (t >= 1) arrived();
}

void ScrollLayer::onEnter() {
  Layer::onEnter();
  scheduleUpdate();
}

void ScrollLayer::onExit() {
  unscheduleUpdate();
  // onTouchBegan refuses a new touch while one is held, so a touch kept past the exit would block
  // the layer on its return.
  touch_ = nullptr;
  sliding_ = false;
  Layer::onExit();
}

void ScrollLayer::registerWithTouchDispatcher() {
  Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, touchPriority_, swallowsTouches_,
                                                                     this);
}

bool ScrollLayer::onTouchBegan(Touch* touch) {
  if (touch_ || pages_.empty()) return false;
  touch_ = touch;
  sliding_ = false;
  moving_ = false;  // the finger catches a page in flight
  startX_ = holder_->getPositionX();
  startTime_ = Director::getInstance()->getTotalTime();
  return true;
}

void ScrollLayer::onTouchMoved(Touch* touch) {
  if (touch != touch_) return;
  const float dx = touch->getLocation().x - touch->getStartLocation().x;
  if (!sliding_) {
    if (std::fabs(dx) < slideLength_) return;
    sliding_ = true;
    Director::getInstance()->getTouchDispatcher()->claimTouch(this, touch);
    if (delegate_) delegate_->scrollLayerScrollingStarted(this);
  }
  // Past the first and last pages the pages follow at a third of the pace.
  float x = startX_ + dx;
  const float minX = -static_cast<float>(getTotalScreens() - 1) * pageWidth_;
  // From rest on the first page, a drag of 90 to the right moves the holder only 30.
  if (x > 0) x /= 3;
  if (x < minX) x = minX + (x - minX) / 3;
  holder_->setPositionX(x);
}

void ScrollLayer::onTouchEnded(Touch* touch) {
  if (touch != touch_) return;
  touch_ = nullptr;
  if (!sliding_) {
    // A tap may have stopped a glide; the holder is then off its resting x and is sent on to
    // current_.
    if (std::fabs(holder_->getPositionX() + static_cast<float>(current_) * pageWidth_) > 0.01f)
      settle(current_);
    return;
  }
  sliding_ = false;
  const float dx = touch->getLocation().x - touch->getStartLocation().x;
  // The floor of a sixtieth of a second avoids dividing by zero when a touch begins and ends in
  // one frame.
  const double elapsed = std::max(Director::getInstance()->getTotalTime() - startTime_, 1.0 / 60);
  const float speed = std::fabs(dx) / static_cast<float>(elapsed);
  const float threshold = changeLength_ > 0 ? changeLength_ : pageWidth_ / 8;
  int page = current_;
  // With pages 860 wide the default threshold is 107.5; a swipe of 60 in 0.05 s is shorter but
  // runs at 1200 units per second, so it still turns the page.
  if (std::fabs(dx) >= threshold || speed >= kFlingSpeed) page += dx < 0 ? 1 : -1;
  settle(std::clamp(page, 0, getTotalScreens() - 1));
}

void ScrollLayer::onTouchCancelled(Touch* touch) {
  if (touch != touch_) return;
  touch_ = nullptr;
  sliding_ = false;
  settle(current_);
}

std::vector<Point> ScrollLayer::dotCentres() const {
  std::vector<Point> out;
  const int n = getTotalScreens();
  // Centres the row on dotsPosition_: three dots around x 480 stand at 456, 480 and 504.
  const float first = dotsPosition_.x - kDotSpacing * static_cast<float>(n - 1) / 2;
  for (int i = 0; i < n; ++i) out.emplace_back(first + kDotSpacing * static_cast<float>(i), dotsPosition_.y);
  return out;
}

int ScrollLayer::dotAt(const Point& point) const {
  if (!showDots_ || pages_.size() < 2) return -1;
  const auto centres = dotCentres();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    if (std::fabs(point.x - centres[i].x) <= kDotSpacing / 2 &&
        std::fabs(point.y - centres[i].y) <= kDotSpacing / 2)
      return static_cast<int>(i);
  }
  return -1;
}

void ScrollLayer::visit(Renderer& renderer) {
  if (!visible_) return;
  Layer::visit(renderer);
  if (!showDots_ || !dot_ || pages_.size() < 2) return;
  // The dots stay put while the pages move.
  renderer.pushTransform(nodeToParentTransform());
  const auto centres = dotCentres();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const Color4B& c = static_cast<int>(i) == current_ ? dotSelected_ : dotNormal_;
    SpriteCommand cmd;
    cmd.transform = renderer.currentTransform();
    cmd.node = this;
    cmd.color = Color3B{c.r, c.g, c.b};
    cmd.opacity = c.a;
    cmd.texture = dot_.get();
    cmd.textureRect = Rect(0, 0, kDotPixels, kDotPixels);
    cmd.quad = Rect(centres[i].x - kDotSize / 2, centres[i].y - kDotSize / 2, kDotSize, kDotSize);
    renderer.drawSprite(cmd);
  }
  renderer.popTransform();
}

}  // namespace eng
