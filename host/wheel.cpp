/*
 * Wheel notches, page turns and clicks on page dots become movement of a scrolling node found in
 * the scene tree. Two searches walk the visible nodes in drawing order: one wants a table view or
 * paged layer under the pointer, the other takes the last paged layer wherever the pointer is.
 * False tells the caller that nothing took the input.
 */
#include "host/wheel.h"

#include "engine/node.h"
#include "engine/scroll_layer.h"
#include "engine/table_view.h"

namespace host {

namespace {

bool under(const eng::Node* n, const eng::Point& p) {
  eng::Point local = n->convertToNodeSpace(p);
  const eng::Size& s = n->getContentSize();
  return eng::Rect(0, 0, s.width, s.height).containsPoint(local);
}

// The last one drawn (the topmost) that is under the point, depth first in
// drawing order.
eng::Node* topmost(eng::Node* n, const eng::Point& p) {
  if (!n || !n->isVisible()) return nullptr;
  eng::Node* found = nullptr;
  if ((dynamic_cast<eng::TableView*>(n) || dynamic_cast<eng::ScrollLayer*>(n)) && under(n, p)) found = n;
  for (eng::Node* c : n->getChildren()) {
    // A child's hit replaces its parent's and a later sibling's replaces an earlier one's, so a
    // list inside a paged layer scrolls instead of turning the page.
    if (eng::Node* inner = topmost(c, p)) found = inner;
  }
  return found;
}

// The last visible paged scroll layer in drawing order.
eng::ScrollLayer* topmostPages(eng::Node* n) {
  if (!n || !n->isVisible()) return nullptr;
  eng::ScrollLayer* found = dynamic_cast<eng::ScrollLayer*>(n);
  for (eng::Node* c : n->getChildren()) {
    if (eng::ScrollLayer* inner = topmostPages(c)) found = inner;
  }
  return found;
}

}  // namespace

bool turnPage(eng::Node* root, int towards) {
  eng::ScrollLayer* pages = topmostPages(root);
  if (!pages || towards == 0) return false;
  pages->moveToPage(pages->getCurrentScreen() + (towards > 0 ? 1 : -1));
  return true;
}

bool clickPageDot(eng::Node* root, const eng::Point& down, const eng::Point& up) {
  eng::ScrollLayer* pages = topmostPages(root);
  if (!pages) return false;
  const int page = pages->dotAt(pages->convertToNodeSpace(down));
  if (page < 0 || pages->dotAt(pages->convertToNodeSpace(up)) != page) return false;
  pages->moveToPage(page);
  return true;
}

bool scrollUnder(eng::Node* root, const eng::Point& point, float notchesX, float notchesY) {
  eng::Node* target = topmost(root, point);
  if (!target || (notchesX == 0 && notchesY == 0)) return false;
  if (auto* table = dynamic_cast<eng::TableView*>(target)) {
    eng::Point offset = table->getContentOffset();
    if (table->getDirection() == eng::ScrollDirection::kVertical) {
      // Away from the user shows what is above: the content moves down.
      offset.y -= notchesY * kWheelStep;
    } else {
      // A wheel with one axis moves sideways lists too: a notch towards the user (y = -1) counts
      // as +1 and takes 60 off x.
      offset.x -= (notchesX != 0 ? notchesX : -notchesY) * kWheelStep;
    }
    table->setContentOffset(offset, false);
    return true;
  }
  auto* pages = static_cast<eng::ScrollLayer*>(target);
  float towards = notchesX != 0 ? notchesX : -notchesY;
  // Only the sign counts: 3 notches in one call still turn one page.
  pages->moveToPage(pages->getCurrentScreen() + (towards > 0 ? 1 : -1));
  return true;
}

}  // namespace host
