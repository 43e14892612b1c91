#pragma once
// Table views: a clipped, scrollable list of cells from a data source.
//
// The data source gives the number of cells, each cell's size (per index, or one
// size for all) and the cell for an index, which it takes from dequeueCell() (the
// reuse queue of cells scrolled out of view) or makes new. Only the cells in view
// exist in the view; one that leaves it goes back to the queue.
//
// Space: the view is a layer of the view size, placed by its bottom-left corner.
// Its container holds the cells; the content offset is the container's position,
// so (0, 0) puts the content's bottom-left corner at the view's bottom-left corner.
// Vertical lists "filled from the top down" put cell 0 at the top of the content
// (offset (0, 0) then shows the last cells); bottom-up lists put it at the bottom.
// Offsets stay between minContainerOffset() = view size - content size and
// maxContainerOffset() = (0, 0); content smaller than the view sits at the top of
// a top-down list and at the start of the others. Reloading rebuilds the cells in
// view and returns to the first cell.
//
// Touches: targeted at kScrollHandlerPriority (-129, before menus), swallowing,
// claimed only when they begin inside the view. Pressing a cell highlights it; a
// drag of more than kDragThreshold scrolls (and unhighlights); lifting the finger
// on the pressed cell without a drag unhighlights it and then calls the
// delegate's tableCellTouched. A released drag keeps its speed and slows down,
// and content dragged past its bounds springs back.
#include <climits>
#include <vector>

#include "engine/layer.h"
#include "engine/ref.h"

namespace eng {

class TableView;

class TableViewCell : public Node {
 public:
  static constexpr unsigned kInvalidIndex = UINT_MAX;
  static TableViewCell* create();
  TableViewCell() = default;  // for create
  unsigned getIdx() const { return idx_; }
  void setIdx(unsigned idx) { idx_ = idx; }
  // Forgets the index (the cell is in the reuse queue).
  void reset() { idx_ = kInvalidIndex; }

 private:
  unsigned idx_ = kInvalidIndex;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  // One size for every cell (used unless the per-index size is overridden).
  virtual Size cellSizeForTable(TableView*) { return Size(); }
  virtual Size tableCellSizeForIndex(TableView* table, unsigned) { return cellSizeForTable(table); }
  virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
  virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
  virtual void tableCellHighlight(TableView*, TableViewCell*) {}
  virtual void tableCellUnhighlight(TableView*, TableViewCell*) {}
  // The cell is about to go to the reuse queue.
  virtual void tableCellWillRecycle(TableView*, TableViewCell*) {}
  virtual void scrollViewDidScroll(TableView*) {}
};

enum class ScrollDirection { kHorizontal, kVertical };
enum class VerticalFillOrder { kTopDown, kBottomUp };

class TableView : public Layer {
 public:
  static constexpr float kDragThreshold = 8;  // design units
  static constexpr float kAnimatedScrollTime = 0.15f;

  // The data source and delegate are not retained. The view is vertical, filled
  // from the bottom up (set the fill order for lists that read from the top).
  static TableView* create(TableViewDataSource* dataSource, const Size& viewSize);
  TableView();  // for create
  ~TableView() override;
  bool initWithViewSize(TableViewDataSource* dataSource, const Size& viewSize);

  void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
  TableViewDataSource* getDataSource() const { return dataSource_; }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  TableViewDelegate* getDelegate() const { return delegate_; }
  void setDirection(ScrollDirection direction);
  ScrollDirection getDirection() const { return direction_; }
  void setVerticalFillOrder(VerticalFillOrder order);
  VerticalFillOrder getVerticalFillOrder() const { return fillOrder_; }

  // Rebuilds the cells in view from the data source and returns to the first cell.
  void reloadData();
  // A cell from the reuse queue (autoreleased), or null when it is empty.
  TableViewCell* dequeueCell();
  // The cell in view at that index, or null.
  TableViewCell* cellAtIndex(unsigned idx) const;
  // Asks the data source again for the cell at that index (when in view).
  void updateCellAtIndex(unsigned idx);

  const Size& getViewSize() const { return contentSize_; }
  void setViewSize(const Size& size);
  // The size of all cells laid end to end.
  const Size& getContentSizeOfCells() const { return container_->getContentSize(); }
  Node* getContainer() const { return container_; }
  Point getContentOffset() const { return container_->getPosition(); }
  // Moved within the bounds; animated over kAnimatedScrollTime when asked.
  void setContentOffset(const Point& offset, bool animated = false);
  Point minContainerOffset() const;
  Point maxContainerOffset() const { return Point(0, 0); }
  bool isDragging() const { return dragging_; }
  bool isTouchMoved() const { return touchMoved_; }
  void setBounceable(bool bounce) { bounceable_ = bounce; }
  bool isBounceable() const { return bounceable_; }
  // Cells now in view (tests, debugging).
  std::vector<unsigned> indicesInView() const;

  void registerWithTouchDispatcher() override;
  bool onTouchBegan(Touch* touch) override;
  void onTouchMoved(Touch* touch) override;
  void onTouchEnded(Touch* touch) override;
  void onTouchCancelled(Touch* touch) override;
  void update(float dt) override;
  void visit(Renderer& renderer) override;
  void onEnter() override;
  void onExit() override;

 private:
  Size cellSize(unsigned idx);
  unsigned cellCount();
  void computePositions();
  Point positionOf(unsigned idx) const;
  // The index of the cell at a container point along the scroll axis.
  long indexAt(float along) const;
  Point clampOffset(const Point& offset) const;
  void setOffsetNow(const Point& offset);
  void layoutVisibleCells();
  void recycle(TableViewCell* cell);
  TableViewCell* cellAtTouch(Touch* touch) const;
  bool insideView(Touch* touch) const;
  void stopScrolling();
  void unhighlightTouched();

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  ScrollDirection direction_ = ScrollDirection::kVertical;
  VerticalFillOrder fillOrder_ = VerticalFillOrder::kBottomUp;
  Node* container_ = nullptr;  // child
  std::vector<float> starts_;  // along the axis, from cell 0; one more than the cells
  std::vector<Size> sizes_;
  std::vector<TableViewCell*> used_;          // in view, children of the container
  std::vector<RefPtr<TableViewCell>> freed_;  // reuse queue
  bool bounceable_ = true;

  Touch* touch_ = nullptr;
  TableViewCell* touchedCell_ = nullptr;  // kept by used_ while in view
  bool dragging_ = false;
  bool touchMoved_ = false;
  Point velocity_;
  double lastMoveTime_ = 0;
  enum class Motion { kNone, kDecelerate, kAnimate } motion_ = Motion::kNone;
  Point animFrom_, animTo_;
  float animTime_ = 0, animDuration_ = 0;
};

}  // namespace eng
