#pragma once
// A horizontally paged scroll layer: pages side by side, each one page width
// (the window width less the width offset) apart. A horizontal swipe longer than
// the change threshold, or a quick fling, moves one page that way and settles;
// anything shorter settles back. Code can move to any page, animated or at once.
// Page dots are drawn at a given point of the layer, one per page, in the normal
// colour and the current page's in its own.
//
// Touches: targeted at kScrollHandlerPriority (-129), not swallowing, so the
// menus on the pages still see taps; the pages follow the finger once it has
// moved the slide threshold sideways.
#include <vector>

#include "engine/layer.h"

namespace eng {

class ScrollLayer;
class Texture2D;

class ScrollLayerDelegate {
 public:
  virtual ~ScrollLayerDelegate() = default;
  virtual void scrollLayerScrollingStarted(ScrollLayer*) {}
  virtual void scrollLayerScrolledToPageNumber(ScrollLayer*, int) {}
};

class ScrollLayer : public Layer {
 public:
  static constexpr float kPageMoveTime = 0.3f;
  static constexpr float kFlingSpeed = 800;  // design units per second
  // The dot texture's key; a drawing backend draws it as a white disc.
  static constexpr const char* kDotTextureKey = "eng.builtin.circle";

  // The pages are retained; null entries are skipped.
  static ScrollLayer* create(const std::vector<Layer*>& pages, float widthOffset = 0);
  ScrollLayer();  // for create
  ~ScrollLayer() override;
  bool initWithLayers(const std::vector<Layer*>& pages, float widthOffset);

  void addPage(Layer* page);
  const std::vector<Layer*>& getPages() const { return pages_; }
  int getTotalScreens() const { return static_cast<int>(pages_.size()); }
  int getCurrentScreen() const { return current_; }
  float getPageWidth() const { return pageWidth_; }
  // The pages' holder; its x is -page x page width when settled.
  Node* getPagesNode() const { return holder_; }

  // Out-of-range pages are clamped.
  void moveToPage(int page);
  void moveToPageImmediately(int page);

  void setDelegate(ScrollLayerDelegate* d) { delegate_ = d; }
  void setMinimumTouchLengthToSlide(float length) { slideLength_ = length; }
  void setMinimumTouchLengthToChangePage(float length) { changeLength_ = length; }
  float getMinimumTouchLengthToChangePage() const { return changeLength_; }

  void setShowPagesIndicator(bool show) {
    showDots_ = show;
    pictureChanged();
  }
  void setPagesIndicatorPosition(const Point& p) {
    dotsPosition_ = p;
    pictureChanged();
  }
  const Point& getPagesIndicatorPosition() const { return dotsPosition_; }
  void setPagesIndicatorNormalColor(const Color4B& c) {
    dotNormal_ = c;
    pictureChanged();
  }
  void setPagesIndicatorSelectedColor(const Color4B& c) {
    dotSelected_ = c;
    pictureChanged();
  }
  // Centres of the dots in the layer's space.
  std::vector<Point> dotCentres() const;
  // The page whose dot is at a point of the layer's space (within half the
  // spacing of the dots), or -1; always -1 while no dots are drawn.
  int dotAt(const Point& point) const;

  bool isSliding() const { return sliding_; }

  void registerWithTouchDispatcher() override;
  bool onTouchBegan(Touch* touch) override;
  void onTouchMoved(Touch* touch) override;
  void onTouchEnded(Touch* touch) override;
  void onTouchCancelled(Touch* touch) override;
  void update(float dt) override;
  void onEnter() override;
  void onExit() override;
  void visit(Renderer& renderer) override;

 private:
  void settle(int page);
  void arrived();

  std::vector<Layer*> pages_;  // retained (also children of the holder)
  Node* holder_ = nullptr;
  ScrollLayerDelegate* delegate_ = nullptr;
  float pageWidth_ = 0;
  int current_ = 0;
  float slideLength_ = 10;
  float changeLength_ = 0;  // 0 until set: an eighth of a page
  bool showDots_ = true;
  Point dotsPosition_;
  Color4B dotNormal_{150, 150, 150, 255};
  Color4B dotSelected_{255, 255, 255, 255};
  RefPtr<Texture2D> dot_;

  Touch* touch_ = nullptr;
  bool sliding_ = false;
  float startX_ = 0;  // the holder's x when the touch began
  double startTime_ = 0;
  bool moving_ = false;
  float moveFrom_ = 0, moveTo_ = 0, moveTime_ = 0;
};

}  // namespace eng
