#pragma once
// Menus and menu items.
//
// A menu is a layer that takes touches targeted and swallowing at -128. It claims a
// touch that begins on one of its visible, enabled items (the menu itself visible
// and enabled), shows that item selected, follows the finger from item to item while
// it moves, and when the touch ends unselects the item and activates it if the
// finger is still on it. A cancelled touch only unselects. A menu leaving the
// running scene while tracking unselects its item.
//
// A menu starts at the window centre with anchor ignored, as usual for menus; the
// screens place theirs. Items default to anchor (0.5, 0.5).
#include <functional>
#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/layer.h"

namespace eng {

class MenuItem;
using MenuCallback = std::function<void(Ref* sender)>;

class Menu : public Layer {
 public:
  static Menu* create();
  static Menu* create(std::initializer_list<MenuItem*> items);
  static Menu* createWithArray(const std::vector<MenuItem*>& items);
  bool initWithArray(const std::vector<MenuItem*>& items);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // The item being pressed, or null.
  MenuItem* getSelectedItem() const { return selectedItem_; }
  bool isTracking() const { return state_ == State::kTracking; }

  void alignItemsVertically(float padding = 5);
  void alignItemsHorizontally(float padding = 5);

  void registerWithTouchDispatcher() override;
  bool onTouchBegan(Touch* touch) override;
  void onTouchMoved(Touch* touch) override;
  void onTouchEnded(Touch* touch) override;
  void onTouchCancelled(Touch* touch) override;
  void onExit() override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

 protected:
  Menu() = default;
  // The visible, enabled item under the touch, last added first among overlaps.
  MenuItem* itemForTouch(Touch* touch) const;

  enum class State { kWaiting, kTracking };
  State state_ = State::kWaiting;
  MenuItem* selectedItem_ = nullptr;  // a child, not retained separately
  bool enabled_ = true;
};

class MenuItem : public Node {
 public:
  static MenuItem* create(MenuCallback callback = {});
  // Calls back when enabled.
  virtual void activate();
  virtual void selected() { selected_ = true; }
  virtual void unselected() { selected_ = false; }
  bool isSelected() const { return selected_; }
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  void setCallback(MenuCallback callback) { callback_ = std::move(callback); }
  template <class T>
  void setTarget(T* object, void (T::*method)(Ref*)) {
    callback_ = [object, method](Ref* sender) { (object->*method)(sender); };
  }
  // Where the item reacts, in its parent's space.
  Rect rect() const { return boundingBox(); }

 protected:
  MenuItem();
  MenuCallback callback_;
  bool enabled_ = true;
  bool selected_ = false;
};

// An item with node faces: normal, selected and disabled (the last two optional).
// Selected shows the selected face when there is one, else the normal one; disabled
// shows the disabled face when there is one, else the normal one. The content size
// is the normal face's.
class MenuItemSprite : public MenuItem {
 public:
  static MenuItemSprite* create(Node* normal, Node* selected, MenuCallback callback = {});
  static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, MenuCallback callback = {});
  bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, MenuCallback callback);

  Node* getNormalImage() const { return normal_; }
  Node* getSelectedImage() const { return selectedImage_; }
  Node* getDisabledImage() const { return disabled_; }
  void setNormalImage(Node* image);
  void setSelectedImage(Node* image);
  void setDisabledImage(Node* image);

  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  // Shows the face for the current state (used by subclasses after changes).
  void updateImagesVisibility();

 protected:
  MenuItemSprite() = default;
  void replaceFace(Node*& slot, Node* image, int tag);
  Node* normal_ = nullptr;  // children of the item
  Node* selectedImage_ = nullptr;
  Node* disabled_ = nullptr;
};

// Faces from picture files (null when the normal picture cannot be read).
class MenuItemImage : public MenuItemSprite {
 public:
  static MenuItemImage* create(const std::string& normal, const std::string& selected,
                               MenuCallback callback = {});
  static MenuItemImage* create(const std::string& normal, const std::string& selected,
                               const std::string& disabled, MenuCallback callback = {});
  // Faces from sprite frames of the sprite-frame cache.
  static MenuItemImage* createWithFrameNames(const std::string& normal, const std::string& selected,
                                             const std::string& disabled = "", MenuCallback callback = {});

 protected:
  MenuItemImage() = default;
};

// An item showing a label; pressing zooms it to 1.2 times its scale, disabling
// greys it (the disabled colour).
class MenuItemLabel : public MenuItem {
 public:
  static MenuItemLabel* create(Node* label, MenuCallback callback = {});
  Node* getLabel() const { return label_; }
  void setLabel(Node* label);
  // For a Label face.
  void setString(const std::string& text);
  void setDisabledColor(const Color3B& c) { disabledColor_ = c; }
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;
  void activate() override;

 protected:
  MenuItemLabel() = default;
  static constexpr int kZoomActionTag = 0x0c0c5002;
  Node* label_ = nullptr;  // child
  Color3B colorBackup_;
  Color3B disabledColor_{126, 126, 126};
  float originalScale_ = 1;
};

// Shows one of its sub-items. Activation advances to the next sub-item (wrapping)
// first and then calls back, so the callback reads the new selected index.
class MenuItemToggle : public MenuItem {
 public:
  static MenuItemToggle* create(std::initializer_list<MenuItem*> items, MenuCallback callback = {});
  static MenuItemToggle* createWithArray(const std::vector<MenuItem*>& items, MenuCallback callback = {});
  ~MenuItemToggle() override;

  void addSubItem(MenuItem* item);
  const std::vector<RefPtr<MenuItem>>& getSubItems() const { return items_; }
  unsigned int getSelectedIndex() const { return selectedIndex_; }
  // Out-of-range indices are ignored.
  void setSelectedIndex(unsigned int index);
  MenuItem* selectedItem() const;

  void activate() override;
  void selected() override;
  void unselected() override;
  void setEnabled(bool enabled) override;

 protected:
  MenuItemToggle() = default;
  static constexpr int kCurrentItemTag = 0x0c0c5001;
  std::vector<RefPtr<MenuItem>> items_;
  unsigned int selectedIndex_ = 0;
  bool shown_ = false;
};

}  // namespace eng
