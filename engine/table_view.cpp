/*
 * Shows a long list of cells while keeping nodes just for those in view. reloadData() measures the
 * cells into starts_ and sizes_; after that, drags, throws and animated scrolls all move the
 * container through setOffsetNow(), which recycles the cells that left the window, asks the data
 * source for those that entered and then tells the delegate. Throws and animations advance in
 * update(), scheduled between onEnter() and onExit(). A cell in view is held by used_ with a
 * hand-counted reference, a spare one by the queue freed_. Until the first reloadData() starts_ is
 * empty and no cell appears.
 */
#include "engine/table_view.h"

#include <algorithm>
#include <cmath>

#include "engine/director.h"
#include "engine/renderer.h"
#include "engine/touch.h"

namespace eng {

TableViewCell* TableViewCell::create() {
  auto* c = new TableViewCell();
  c->autorelease();
  return c;
}

TableView::TableView() = default;

// used_ holds plain pointers with one reference each, so they are released by hand; the RefPtrs in
// freed_ let go by themselves. The delegate is not called from here.
TableView::~TableView() {
  for (TableViewCell* c : used_) c->release();
  used_.clear();
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize) {
  return createWith(&TableView::initWithViewSize, dataSource, viewSize);
}

bool TableView::initWithViewSize(TableViewDataSource* dataSource, const Size& viewSize) {
  if (!Layer::init()) return false;
  dataSource_ = dataSource;
  container_ = Node::create();
  addChild(container_);
  setContentSize(viewSize);
  touchMode_ = TouchMode::kOneByOne;
  touchPriority_ = kScrollHandlerPriority;
  swallowsTouches_ = true;
  setTouchEnabled(true);
  return true;
}

void TableView::setDirection(ScrollDirection direction) {
  if (direction_ == direction) return;
  direction_ = direction;
  // An empty starts_ means nothing has been loaded yet. A list loaded with no cells still has the
  // single entry 0, so it does reload.
  if (!starts_.empty()) reloadData();
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
  if (fillOrder_ == order) return;
  fillOrder_ = order;
  if (!starts_.empty()) reloadData();
}

// The visible range and the container's size across the scroll axis both depend on the view size,
// so a loaded list is rebuilt and returns to its first cell.
void TableView::setViewSize(const Size& size) {
  setContentSize(size);
  if (!starts_.empty()) reloadData();
}

unsigned TableView::cellCount() { return dataSource_ ? dataSource_->numberOfCellsInTableView(this) : 0; }

Size TableView::cellSize(unsigned idx) {
  Size s = dataSource_ ? dataSource_->tableCellSizeForIndex(this, idx) : Size();
  // A negative or broken size would fold the list onto itself.
  if (!(s.width >= 0)) s.width = 0;
  // The test is negated so that NaN, for which >= is false, becomes 0 as well.
  if (!(s.height >= 0)) s.height = 0;
  return s;
}

// Fills starts_ with running totals: heights 40, 60 and 50 give 0, 40, 100, 150. The extra last
// entry is the total length, so cell i spans starts_[i] to starts_[i + 1]. Sizes are read just
// here, so a changed size or count takes effect with the next reloadData().
void TableView::computePositions() {
  const unsigned n = cellCount();
  starts_.assign(1, 0);
  sizes_.clear();
  float across = 0;
  for (unsigned i = 0; i < n; ++i) {
    Size s = cellSize(i);
    sizes_.push_back(s);
    const float along = direction_ == ScrollDirection::kHorizontal ? s.width : s.height;
    across = std::max(across, direction_ == ScrollDirection::kHorizontal ? s.height : s.width);
    starts_.push_back(starts_.back() + along);
  }
  const float total = starts_.back();
  if (direction_ == ScrollDirection::kHorizontal) {
    container_->setContentSize(Size(total, contentSize_.height));
  } else {
    container_->setContentSize(Size(contentSize_.width, total));
  }
}

// starts_ counts from cell 0, while container y grows upwards, so a top-down list is mirrored.
// With heights 40, 60 and 50, cell 1 sits at 150 - 40 - 60 = 50, its bottom edge.
Point TableView::positionOf(unsigned idx) const {
  if (idx + 1 >= starts_.size()) return Point();
  if (direction_ == ScrollDirection::kHorizontal) return Point(starts_[idx], 0);
  if (fillOrder_ == VerticalFillOrder::kTopDown)
    return Point(0, starts_.back() - starts_[idx] - sizes_[idx].height);
  return Point(0, starts_[idx]);
}

// Takes a distance measured from cell 0, so callers mirror top-down coordinates first. With starts
// 0, 40, 100, 150, a value of 40 finds 100 as the first greater start and gives cell 1: a shared
// edge belongs to the later cell. Values outside the content give the nearest end cell, and -1
// means there are no cells.
long TableView::indexAt(float along) const {
  const long n = static_cast<long>(starts_.size()) - 1;
  if (n <= 0) return -1;
  if (along < 0) return 0;
  if (along >= starts_.back()) return n - 1;
  // The last start at or before `along`.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), along);
  long i = static_cast<long>(it - starts_.begin()) - 1;
  return std::clamp(i, 0L, n - 1);
}

Point TableView::minContainerOffset() const {
  const Size& c = container_->getContentSize();
  return Point(contentSize_.width - c.width, contentSize_.height - c.height);
}

// With a view 100 high, content of 150 may sit at y from -50 to 0. Content of 60 has no range to
// move in: it is fixed at 40 in a top-down list and at 0 in a bottom-up one.
Point TableView::clampOffset(const Point& offset) const {
  const Point lo = minContainerOffset();
  Point p = offset;
  if (lo.x > 0) {
    p.x = 0;  // narrower than the view: at the start
  } else {
    p.x = std::clamp(p.x, lo.x, 0.0f);
  }
  if (lo.y > 0) {
    // Shorter than the view: a top-down list keeps its top at the view's top.
    p.y = direction_ == ScrollDirection::kVertical && fillOrder_ == VerticalFillOrder::kTopDown ? lo.y : 0;
  } else {
    p.y = std::clamp(p.y, lo.y, 0.0f);
  }
  if (direction_ == ScrollDirection::kHorizontal) p.y = 0;
  if (direction_ == ScrollDirection::kVertical) p.x = 0;
  return p;
}

void TableView::reloadData() {
  // The delegate and data source are called below and may release the table; this reference keeps
  // it alive to the end.
  RefPtr<TableView> hold(this);
  stopScrolling();
  // Done before recycling, because recycle() clears touchedCell_ without an unhighlight call.
  unhighlightTouched();
  // Walks a copy, since recycle() erases from used_.
  for (TableViewCell* c : std::vector<TableViewCell*>(used_)) recycle(c);
  used_.clear();
  computePositions();
  Point first;
  if (direction_ == ScrollDirection::kVertical && fillOrder_ == VerticalFillOrder::kTopDown) {
    first = minContainerOffset();
  }
  setOffsetNow(clampOffset(first));
}

// Hands out the cell that has waited longest. The retain and autorelease pair gives the caller a
// reference that outlives the local one.
TableViewCell* TableView::dequeueCell() {
  if (freed_.empty()) return nullptr;
  RefPtr<TableViewCell> cell = freed_.front();
  freed_.erase(freed_.begin());
  cell->retain();
  cell->autorelease();
  return cell.get();
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const {
  for (TableViewCell* c : used_)
    if (c->getIdx() == idx) return c;
  return nullptr;
}

std::vector<unsigned> TableView::indicesInView() const {
  std::vector<unsigned> out;
  for (TableViewCell* c : used_) out.push_back(c->getIdx());
  std::sort(out.begin(), out.end());
  return out;
}

// Moves a cell from used_ to the reuse queue; a cell that is not in used_ is ignored. The delegate
// is called while the cell still has its index and parent. The queue takes its reference before
// the one from used_ is released, so the count cannot reach zero in between.
void TableView::recycle(TableViewCell* cell) {
  auto it = std::find(used_.begin(), used_.end(), cell);
  if (it == used_.end()) return;
  used_.erase(it);
  if (touchedCell_ == cell) touchedCell_ = nullptr;
  if (delegate_) delegate_->tableCellWillRecycle(this, cell);
  freed_.emplace_back(cell);
  cell->release();  // the queue holds it now
  // Kept as it is (actions and all): the data source may take it back at once.
  cell->removeFromParentAndCleanup(false);
  cell->reset();
}

void TableView::updateCellAtIndex(unsigned idx) {
  if (!dataSource_ || idx + 1 >= starts_.size()) return;
  // Recycled before the data source is asked, so the same cell is available to dequeueCell().
  if (TableViewCell* old = cellAtIndex(idx)) recycle(old);
  TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
  // With no cell the place stays empty, and the next layout that covers it asks again.
  if (!cell) return;
  // The data source may hand back a cell that is in view under another index.
  if (std::find(used_.begin(), used_.end(), cell) != used_.end()) recycle(cell);
  // The cell may still be queued, either just recycled above or returned without dequeueCell(). It
  // is taken out so that it cannot be handed out again for another index, and retained first in
  // case the queue held the last reference.
  for (auto it = freed_.begin(); it != freed_.end(); ++it) {
    if (it->get() == cell) {
      cell->retain();
      freed_.erase(it);
      cell->autorelease();
      break;
    }
  }
  cell->setIdx(idx);
  cell->setAnchorPoint(Point(0, 0));
  cell->setPosition(positionOf(idx));
  if (cell->getParent() != container_) {
    if (cell->getParent()) cell->removeFromParentAndCleanup(false);
    container_->addChild(cell);
  }
  // The reference that used_ owns, given back in recycle() or the destructor.
  cell->retain();
  used_.push_back(cell);
}

void TableView::layoutVisibleCells() {
  const long n = static_cast<long>(starts_.size()) - 1;
  if (n <= 0 || !dataSource_) return;
  const Point off = container_->getPosition();
  const bool horizontal = direction_ == ScrollDirection::kHorizontal;
  // The window in container coordinates. At offset y = -50 a view 100 high sees 50 to 150.
  float lo = horizontal ? -off.x : -off.y;
  float hi = lo + (horizontal ? contentSize_.width : contentSize_.height);
  // Mirrored to distances from cell 0: with a total of 150, the window 50 to 150 becomes 0 to 100.
  if (!horizontal && fillOrder_ == VerticalFillOrder::kTopDown) {
    const float total = starts_.back();
    float a = total - hi, b = total - lo;
    lo = a;
    hi = b;
  }
  // This empty range stays when the window misses the content, so all cells are recycled and none
  // are made.
  long first = -1, last = -2;
  if (hi > 0 && lo < starts_.back()) {
    first = indexAt(lo);
    // The far edge is exclusive. With starts 0, 40, 100, 150 and hi = 100, the value just below
    // 100 gives cell 1, where 100 itself would also bring in cell 2.
    last = indexAt(std::nextafter(hi, lo));
  }
  // Leaving cells are recycled before new ones are requested, so they can be reused in the same
  // pass.
  for (TableViewCell* c : std::vector<TableViewCell*>(used_)) {
    long i = static_cast<long>(c->getIdx());
    if (i < first || i > last || i >= n) recycle(c);
  }
  for (long i = std::max(first, 0L); i <= last && i < n; ++i) {
    if (!cellAtIndex(static_cast<unsigned>(i))) updateCellAtIndex(static_cast<unsigned>(i));
  }
}

// Does not clamp, so that a bouncing drag can pass the ends; callers clamp where they need to.
// Cells are laid out before the delegate hears of the scroll.
void TableView::setOffsetNow(const Point& offset) {
  container_->setPosition(offset);
  layoutVisibleCells();
  if (delegate_) delegate_->scrollViewDidScroll(this);
}

void TableView::setContentOffset(const Point& offset, bool animated) {
  Point target = clampOffset(offset);
  stopScrolling();
  if (!animated) {
    setOffsetNow(target);
    return;
  }
  motion_ = Motion::kAnimate;
  animFrom_ = container_->getPosition();
  animTo_ = target;
  animTime_ = 0;
  animDuration_ = kAnimatedScrollTime;
}

void TableView::stopScrolling() {
  motion_ = Motion::kNone;
  velocity_ = Point();
}

void TableView::onEnter() {
  Layer::onEnter();
  scheduleUpdate();
}

void TableView::onExit() {
  unscheduleUpdate();
  unhighlightTouched();
  // Forgetting the touch lets the table claim a new one when it is shown again.
  touch_ = nullptr;
  dragging_ = false;
  Layer::onExit();
}

void TableView::update(float dt) {
  if (motion_ == Motion::kNone || dt <= 0) return;
  if (motion_ == Motion::kAnimate) {
    animTime_ += dt;
    float t = animDuration_ > 0 ? std::min(1.0f, animTime_ / animDuration_) : 1;
    setOffsetNow(animFrom_ + (animTo_ - animFrom_) * t);
    if (t >= 1) motion_ = Motion::kNone;
    return;
  }
  // Deceleration: the speed falls to 5% in a second.
  Point next = container_->getPosition() + velocity_ * dt;
  // Raising to the power dt makes the decay independent of frame length. A throw at 1000 units a
  // second drops below the stopping speed of 5 after about 1.8 seconds.
  velocity_ = velocity_ * std::pow(0.05f, dt);
  Point inside = clampOffset(next);
  const bool out = !(inside == next);
  // A bouncing list takes this one step past the end and is then animated back; otherwise it stops
  // at the end.
  if (out && !bounceable_) next = inside;
  setOffsetNow(next);
  if (out || velocity_.length() < 5) {
    motion_ = Motion::kNone;
    if (out && bounceable_) setContentOffset(inside, true);
  }
}

void TableView::registerWithTouchDispatcher() {
  Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, touchPriority_, swallowsTouches_,
                                                                     this);
}

bool TableView::insideView(Touch* touch) const {
  Point p = convertToNodeSpace(touch->getLocation());
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

TableViewCell* TableView::cellAtTouch(Touch* touch) const {
  if (!insideView(touch)) return nullptr;
  Point p = container_->convertToNodeSpace(touch->getLocation());
  float along = direction_ == ScrollDirection::kHorizontal ? p.x : p.y;
  // Checked before indexAt(), which would turn a touch beyond the content into one on an end cell.
  if (starts_.size() < 2 || along < 0 || along >= starts_.back()) return nullptr;
  if (direction_ == ScrollDirection::kVertical && fillOrder_ == VerticalFillOrder::kTopDown)
    along = starts_.back() - along;
  long i = indexAt(along);
  return i < 0 ? nullptr : cellAtIndex(static_cast<unsigned>(i));
}

void TableView::unhighlightTouched() {
  TableViewCell* cell = touchedCell_;
  // Cleared before the call, so a delegate that calls back into the table does not cause a second
  // unhighlight.
  touchedCell_ = nullptr;
  if (cell && delegate_) delegate_->tableCellUnhighlight(this, cell);
}

bool TableView::onTouchBegan(Touch* touch) {
  // One finger at a time: others are refused while touch_ is set.
  if (touch_ || !isVisibleOnScreen() || !insideView(touch)) return false;
  touch_ = touch;
  dragging_ = true;
  touchMoved_ = false;
  stopScrolling();
  lastMoveTime_ = Director::getInstance()->getTotalTime();
  touchedCell_ = cellAtTouch(touch);
  if (touchedCell_ && delegate_) delegate_->tableCellHighlight(this, touchedCell_);
  return true;
}

void TableView::onTouchMoved(Touch* touch) {
  if (touch != touch_) return;
  RefPtr<TableView> hold(this);
  const bool horizontal = direction_ == ScrollDirection::kHorizontal;
  if (!touchMoved_) {
    Point from = touch->getStartLocation(), to = touch->getLocation();
    // Movement across the scroll axis does not count towards a drag.
    float moved = horizontal ? std::fabs(to.x - from.x) : std::fabs(to.y - from.y);
    if (moved < kDragThreshold) return;
    touchMoved_ = true;
    unhighlightTouched();
  }
  // Deltas in the view's own space (the view may sit in a scaled parent).
  Point a = convertToNodeSpace(touch->getPreviousLocation()), b = convertToNodeSpace(touch->getLocation());
  // Just the latest step is applied, so travel before the threshold is dropped: moves to 5 and
  // then 9 scroll by 4.
  Point delta = horizontal ? Point(b.x - a.x, 0) : Point(0, b.y - a.y);
  Point current = container_->getPosition();
  Point next = current + delta;
  Point inside = clampOffset(next);
  if (!(inside == next)) {
    // Past the ends the content follows at half the pace, or not at all.
    next = bounceable_ ? current + delta * 0.5f : inside;
  }
  setOffsetNow(next);
  double now = Director::getInstance()->getTotalTime();
  // At least a sixtieth of a second, so moves reported at the same moment do not divide by zero. A
  // step of 6 then gives at most 360 units a second.
  float dt = static_cast<float>(std::max(now - lastMoveTime_, 1.0 / 60));
  velocity_ = delta / dt;
  lastMoveTime_ = now;
}

void TableView::onTouchEnded(Touch* touch) {
  if (touch != touch_) return;
  RefPtr<TableView> hold(this);
  touch_ = nullptr;
  dragging_ = false;
  if (!touchMoved_) {
    TableViewCell* cell = touchedCell_;
    // A finger may slide onto a neighbouring cell without reaching the threshold; that is no tap.
    if (cell && cellAtTouch(touch) == cell) {
      // The delegate may reload the table or drop the cell while handling the tap.
      RefPtr<TableViewCell> keep(cell);
      unhighlightTouched();
      if (delegate_) delegate_->tableCellTouched(this, cell);
    } else {
      unhighlightTouched();
    }
    return;
  }
  touchMoved_ = false;
  Point here = container_->getPosition();
  Point inside = clampOffset(here);
  // A finger that stopped before lifting throws nothing.
  const bool fresh = Director::getInstance()->getTotalTime() - lastMoveTime_ < 0.1;
  if (!(inside == here)) {
    setContentOffset(inside, true);
  } else if (fresh && velocity_.length() > 5) {
    motion_ = Motion::kDecelerate;
  } else {
    velocity_ = Point();
  }
}

// Neither taps nor throws, but content left past an end still springs back.
void TableView::onTouchCancelled(Touch* touch) {
  if (touch != touch_) return;
  touch_ = nullptr;
  dragging_ = false;
  touchMoved_ = false;
  unhighlightTouched();
  Point here = container_->getPosition();
  Point inside = clampOffset(here);
  if (!(inside == here)) setContentOffset(inside, true);
}

void TableView::visit(Renderer& renderer) {
  if (!visible_) return;
  renderer.pushTransform(nodeToParentTransform());
  renderer.pushClip(Rect(0, 0, contentSize_.width, contentSize_.height));
  std::size_t i = 0;
  // Children with negative z order go beneath the view's own drawing. The loop stops at the first
  // other child, so it relies on children_ being in z order.
  for (; i < children_.size() && children_[i]->getZOrder() < 0; ++i) children_[i]->visit(renderer);
  draw(renderer);
  for (; i < children_.size(); ++i) children_[i]->visit(renderer);
  renderer.popClip();
  renderer.popTransform();
}

}  // namespace eng
