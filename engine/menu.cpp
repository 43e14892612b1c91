/*
 * Turns touches on a menu into selecting and activating its items, and supplies items drawn as
 * node faces, labels or a cycle of sub-items. Menu looks up the item under the finger, remembers
 * it in selectedItem_ while tracking, and calls selected, unselected and activate on it. The item
 * classes override these three to change their look, and MenuItem::activate ends in the callback.
 * A callback can change or remove the menu that is calling it, so the menu's state is put in order
 * before activation.
 */
#include "engine/menu.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/sprite.h"

namespace eng {

// ---- Menu ----

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
  return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
  auto* m = new Menu();
  return autoreleasedIf(m, m->initWithArray(items));
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
  Layer::init();
  // The fields are set directly, as a new menu is not registered yet; onEnter registers it because
  // touchEnabled_ is true.
  touchEnabled_ = true;
  touchMode_ = TouchMode::kOneByOne;
  touchPriority_ = kMenuHandlerPriority;
  swallowsTouches_ = true;
  Size win = Director::getInstance()->getWinSize();
  setPosition(Point(win.width / 2, win.height / 2));
  setAnchorPoint(Point(0.5f, 0.5f));
  int z = 0;
  for (MenuItem* item : items) {
    // Later items get a higher z and so lie on top. Null entries are skipped without using up a
    // number.
    if (item) addChild(item, z++);
  }
  return true;
}

// Adds a targeted handler whatever touchMode_ says, since the tracking below depends on claiming a
// touch in onTouchBegan.
void Menu::registerWithTouchDispatcher() {
  Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, touchPriority_, swallowsTouches_,
                                                                     this);
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
  // Drawn last is on top: look from the end.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    // Children that are not menu items may sit in the menu; they are passed over and block
    // nothing.
    auto* item = dynamic_cast<MenuItem*>(*it);
    if (!item || !item->isVisible() || !item->isEnabled()) continue;
    // The touch is brought into the item's own space, so the plain content size can be tested even
    // if the item is scaled or moved.
    Point local = item->convertTouchToNodeSpace(touch);
    const Size& s = item->getContentSize();
    if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
  }
  return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
  // While one touch is tracked, a second finger is refused, so there is only one selected item at
  // a time.
  if (state_ != State::kWaiting || !enabled_ || !isVisibleOnScreen()) return false;
  MenuItem* item = itemForTouch(touch);
  if (!item) return false;
  selectedItem_ = item;
  selectedItem_->selected();
  state_ = State::kTracking;
  return true;
}

void Menu::onTouchMoved(Touch* touch) {
  if (state_ != State::kTracking) return;
  MenuItem* item = itemForTouch(touch);
  if (item == selectedItem_) return;
  if (selectedItem_) selectedItem_->unselected();
  // Null when the finger is off every item. Tracking goes on, so sliding back onto an item selects
  // it again.
  selectedItem_ = item;
  if (selectedItem_) selectedItem_->selected();
}

void Menu::onTouchEnded(Touch* touch) {
  if (state_ != State::kTracking) return;
  // State and selection are cleared before the callback can run, so an onExit caused by it finds
  // nothing left to unselect.
  state_ = State::kWaiting;
  MenuItem* item = selectedItem_;
  selectedItem_ = nullptr;
  if (!item) return;
  // The callback may remove the menu, the item or the whole scene.
  RefPtr<Menu> holdMenu(this);
  RefPtr<MenuItem> holdItem(item);
  // Must come before activate: a toggle changes its shown sub-item there, and a later unselect
  // would reach the new one instead of the one that was pressed.
  item->unselected();
  // The finger may lift elsewhere than where it last moved.
  if (itemForTouch(touch) == item) item->activate();
}

void Menu::onTouchCancelled(Touch*) {
  if (state_ != State::kTracking) return;
  state_ = State::kWaiting;
  if (selectedItem_) selectedItem_->unselected();
  selectedItem_ = nullptr;
}

void Menu::onExit() {
  // Without this a menu that leaves in mid-touch would stay in kTracking, and onTouchBegan would
  // refuse every touch once it is shown again.
  if (state_ == State::kTracking) {
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
    state_ = State::kWaiting;
  }
  Layer::onExit();
}

void Menu::removeChild(Node* child, bool cleanup) {
  // The selected item is not retained by selectedItem_, so the pointer must go before the child
  // does. Tracking may go on with a null selection, which the touch handlers allow for.
  if (child && child == selectedItem_) selectedItem_ = nullptr;
  Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup) {
  selectedItem_ = nullptr;
  Layer::removeAllChildrenWithCleanup(cleanup);
}

void Menu::alignItemsVertically(float padding) {
  // Starts at minus one padding because the loop adds one per child, while n children have n - 1
  // gaps. Two items 40 high with padding 5 give 85, so the first is centred at 22.5 and the second
  // at -22.5. The positions are centres, which suits the items' default anchor.
  float height = -padding;
  for (Node* c : children_) height += c->getContentSize().height * c->getScaleY() + padding;
  float y = height / 2;
  for (Node* c : children_) {
    float h = c->getContentSize().height * c->getScaleY();
    c->setPosition(Point(0, y - h / 2));
    y -= h + padding;
  }
}

void Menu::alignItemsHorizontally(float padding) {
  // The same sum along x, from left to right: widths 100 and 60 with padding 10 give 170, so the
  // row starts at -85 and the centres are at -35 and 55.
  float width = -padding;
  for (Node* c : children_) width += c->getContentSize().width * c->getScaleX() + padding;
  float x = -width / 2;
  for (Node* c : children_) {
    float w = c->getContentSize().width * c->getScaleX();
    c->setPosition(Point(x + w / 2, 0));
    x += w + padding;
  }
}

// ---- MenuItem ----

MenuItem::MenuItem() { anchorPoint_ = Point(0.5f, 0.5f); }

MenuItem* MenuItem::create(MenuCallback callback) {
  auto* item = new MenuItem();
  item->callback_ = std::move(callback);
  return autoreleasedIf(item, true);
}

void MenuItem::activate() {
  // An empty std::function throws when called, so an item without a callback stops here.
  if (!enabled_ || !callback_) return;
  // The callback may drop the last other reference to this item, which must live until the call
  // returns.
  RefPtr<MenuItem> hold(this);
  MenuCallback cb = callback_;  // the callback may replace itself
  cb(this);
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, MenuCallback callback) {
  return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
  auto* item = new MenuItemSprite();
  return autoreleasedIf(item, item->initWithNormalSprite(normal, selected, disabled, std::move(callback)));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          MenuCallback callback) {
  // The normal face is the one that is required, as it gives the item its size. The other two may
  // be null.
  if (!normal) return false;
  callback_ = std::move(callback);
  setNormalImage(normal);
  setSelectedImage(selected);
  setDisabledImage(disabled);
  return true;
}

// Puts a new face in one slot and removes the old one from the item. An image that already has a
// parent is refused and the slot stays null: if one node is passed as both normal and selected,
// the second use is dropped and the normal face serves for both.
void MenuItemSprite::replaceFace(Node*& slot, Node* image, int tag) {
  if (slot == image) return;
  if (slot) removeChild(slot, true);
  slot = nullptr;
  if (image && !image->getParent()) {
    addChild(image, 0, tag);
    // With anchor and position at 0 the face starts at the item's bottom-left corner, so the
    // normal face covers exactly the area that reacts to touches.
    image->setAnchorPoint(Point(0, 0));
    image->setPosition(Point(0, 0));
    slot = image;
  }
}

void MenuItemSprite::setNormalImage(Node* image) {
  replaceFace(normal_, image, 1);
  // The other faces do not affect the size. Setting a null normal image leaves the earlier size in
  // place.
  if (normal_) setContentSize(normal_->getContentSize());
  updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
  replaceFace(selectedImage_, image, 2);
  updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
  replaceFace(disabled_, image, 3);
  updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
  Node* shown = normal_;
  // Tested first, so an item disabled while selected does not show its selected face.
  if (!enabled_) {
    if (disabled_) shown = disabled_;
  } else if (selected_ && selectedImage_) {
    shown = selectedImage_;
  }
  for (Node* face : {normal_, selectedImage_, disabled_}) {
    if (face) face->setVisible(face == shown);
  }
}

void MenuItemSprite::selected() {
  // The base call comes first because the faces are chosen from the flag it sets; the two
  // overrides below follow the same order.
  MenuItem::selected();
  updateImagesVisibility();
}

void MenuItemSprite::unselected() {
  MenuItem::unselected();
  updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
  MenuItem::setEnabled(enabled);
  updateImagesVisibility();
}

// ---- MenuItemImage ----

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     MenuCallback callback) {
  return create(normal, selected, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, MenuCallback callback) {
  auto* item = new MenuItemImage();
  Node* n = Sprite::create(normal);
  // An empty name means no such face, and no sprite is asked for.
  Node* s = selected.empty() ? nullptr : Sprite::create(selected);
  Node* d = disabled.empty() ? nullptr : Sprite::create(disabled);
  return autoreleasedIf(item, item->initWithNormalSprite(n, s, d, std::move(callback)));
}

MenuItemImage* MenuItemImage::createWithFrameNames(const std::string& normal, const std::string& selected,
                                                   const std::string& disabled, MenuCallback callback) {
  auto* item = new MenuItemImage();
  Node* n = Sprite::createWithSpriteFrameName(normal);
  Node* s = selected.empty() ? nullptr : Sprite::createWithSpriteFrameName(selected);
  Node* d = disabled.empty() ? nullptr : Sprite::createWithSpriteFrameName(disabled);
  return autoreleasedIf(item, item->initWithNormalSprite(n, s, d, std::move(callback)));
}

// ---- MenuItemLabel ----

MenuItemLabel* MenuItemLabel::create(Node* label, MenuCallback callback) {
  if (!label) return nullptr;
  auto* item = new MenuItemLabel();
  item->callback_ = std::move(callback);
  item->setLabel(label);
  return autoreleasedIf(item, true);
}

void MenuItemLabel::setLabel(Node* label) {
  if (label_) removeChild(label_, true);
  label_ = nullptr;
  // A label that already has a parent is refused. By now the old label is gone, so the item is
  // left without one.
  if (!label || label->getParent()) return;
  addChild(label);
  label->setAnchorPoint(Point(0, 0));
  label->setPosition(Point(0, 0));
  label_ = label;
  colorBackup_ = label->getColor();
  setContentSize(label->getContentSize());
}

void MenuItemLabel::setString(const std::string& text) {
  // Only a Label is handled; for another kind of node, a LabelAtlas included, nothing happens. The
  // size is copied again because touches are tested against the item's content size, not the
  // label's.
  if (auto* l = dynamic_cast<Label*>(label_)) {
    l->setString(text);
    setContentSize(l->getContentSize());
  }
}

void MenuItemLabel::selected() {
  if (!enabled_) return;
  MenuItem::selected();
  // The resting scale is read only when no zoom is under way. If an item resting at 1 is pressed
  // again while shrinking through 1.1, originalScale_ stays 1 and the target is 1.2, not 1.32.
  if (Action* zoom = getActionByTag(kZoomActionTag)) {
    stopAction(zoom);
  } else {
    originalScale_ = getScale();
  }
  Action* a = ScaleTo::create(0.1f, originalScale_ * 1.2f);
  a->setTag(kZoomActionTag);
  runAction(a);
}

void MenuItemLabel::unselected() {
  if (!enabled_) return;
  MenuItem::unselected();
  // The zoom in may still be running and would work against the zoom back.
  stopActionByTag(kZoomActionTag);
  Action* a = ScaleTo::create(0.1f, originalScale_);
  a->setTag(kZoomActionTag);
  runAction(a);
}

void MenuItemLabel::activate() {
  if (!enabled_) return;
  // Stops every action on the item, not just the zoom, and restores the scale at once, so the
  // callback finds the item at its resting size.
  stopAllActions();
  setScale(originalScale_);
  MenuItem::activate();
}

void MenuItemLabel::setEnabled(bool enabled) {
  // Colours are swapped only on a real change. Disabling twice would otherwise save the disabled
  // colour as the backup and lose the label's own.
  if (enabled_ != enabled && label_) {
    if (!enabled) {
      colorBackup_ = label_->getColor();
      label_->setColor(disabledColor_);
    } else {
      label_->setColor(colorBackup_);
    }
  }
  MenuItem::setEnabled(enabled);
}

// ---- MenuItemToggle ----

MenuItemToggle* MenuItemToggle::create(std::initializer_list<MenuItem*> items, MenuCallback callback) {
  return createWithArray(std::vector<MenuItem*>(items), std::move(callback));
}

MenuItemToggle* MenuItemToggle::createWithArray(const std::vector<MenuItem*>& items, MenuCallback callback) {
  auto* t = new MenuItemToggle();
  t->callback_ = std::move(callback);
  for (MenuItem* i : items) t->addSubItem(i);
  // addSubItem drops nulls, so a list holding only nulls ends here too. The toggle is not
  // autoreleased yet and has to be released by hand.
  if (t->items_.empty()) {
    t->release();
    return nullptr;
  }
  t->selectedIndex_ = 0;
  // The index is already 0, so shown_ must be false for setSelectedIndex(0) to get past its early
  // return and add the first sub-item.
  t->shown_ = false;
  t->setSelectedIndex(0);
  t->autorelease();
  return t;
}

MenuItemToggle::~MenuItemToggle() = default;

void MenuItemToggle::addSubItem(MenuItem* item) {
  if (!item) return;
  items_.push_back(item);
}

MenuItem* MenuItemToggle::selectedItem() const {
  return selectedIndex_ < items_.size() ? items_[selectedIndex_].get() : nullptr;
}

void MenuItemToggle::setSelectedIndex(unsigned int index) {
  if (index >= items_.size()) return;
  if (index == selectedIndex_ && shown_) return;
  selectedIndex_ = index;
  // Removed without cleanup, since the sub-item may be shown again; items_ keeps it alive while it
  // is not a child.
  if (Node* current = getChildByTag(kCurrentItemTag)) removeChild(current, false);
  MenuItem* item = items_[index].get();
  addChild(item, 0, kCurrentItemTag);
  const Size& s = item->getContentSize();
  setContentSize(s);
  // Sub-items have a centre anchor by default, so placing one at the middle makes it fill the
  // toggle, which has just taken its size.
  item->setPosition(Point(s.width / 2, s.height / 2));
  shown_ = true;
}

void MenuItemToggle::activate() {
  if (!enabled_) return;
  // With three sub-items, index 2 goes to (2 + 1) % 3 = 0. The enabled test above keeps a disabled
  // toggle from advancing without calling back.
  setSelectedIndex((selectedIndex_ + 1) % static_cast<unsigned int>(items_.size()));
  MenuItem::activate();
}

void MenuItemToggle::selected() {
  MenuItem::selected();
  // Passed on to the shown sub-item, so that it can change its own look while the toggle is
  // pressed.
  if (MenuItem* i = selectedItem()) i->selected();
}

void MenuItemToggle::unselected() {
  MenuItem::unselected();
  if (MenuItem* i = selectedItem()) i->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  MenuItem::setEnabled(enabled);
  // Hidden sub-items are switched too, so one shown later already matches the toggle.
  for (const RefPtr<MenuItem>& i : items_) i->setEnabled(enabled);
}

}  // namespace eng
