#pragma once
// The table view of the current room: pages of tables with their seats, one avatar and name
// for every seated user, the ready hand and the bouncing indicator at the own table. Each table
// is a cell, which also keeps the table's game panel while the user plays or looks on there.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/node.h"
#include "engine/scroll_layer.h"
#include "engine/sprite.h"
#include "table/game_user.h"
#include "hall/ref_map.h"

class TQCanvasView;
class TQGameController;
class TQGamePanel;

// Tag of the menu of each page layer.
constexpr int kCanvasPageMenuTag = 48800;

class TQCanvasItem : public eng::Sprite {
 public:
  enum Kind { kTable = 2, kAvatar = 3 };
  virtual int rtti() const { return 4000; }
  int kind = 0;
  uint32_t value = 0;
};

class TQCanvasTable : public TQCanvasItem {
 public:
  static TQCanvasTable* create(const std::string& picture, uint8_t tableNumber);
  void onEnter() override;

 private:
  eng::LabelAtlas* number_ = nullptr;  // added on the first frame
};

class TQCanvasAvatar : public TQCanvasItem {
 public:
  static TQCanvasAvatar* create(const std::string& picture, TQGameUser* user,
                                const std::string& readyPicture);
  virtual TQGameUser* getUser() const { return user_.get(); }
  virtual eng::Sprite* getReady() const { return ready_; }

 private:
  eng::RefPtr<TQGameUser> user_;
  eng::Sprite* ready_ = nullptr;  // a child
};

class TQCell : public eng::Node {
 public:
  static TQCell* create(TQCanvasView* view, uint8_t tableNumber, const std::string& tablePicture,
                        const std::vector<std::string>& seatPictures, const std::string& playingPicture);
  ~TQCell() override;

  virtual eng::Array* getSeatItems() const { return seatItems_.get(); }
  virtual void setSeatItems(eng::Array* items) { seatItems_.reset(items); }
  virtual eng::Array* getOrderedUsers() const { return orderedUsers_.get(); }
  virtual void setOrderedUsers(eng::Array* users) { orderedUsers_.reset(users); }
  virtual TQGamePanel* getGamePanel() const { return panel_.get(); }

  uint8_t getTableNumber() const { return tableNumber_; }
  TQCanvasTable* getTableItem() const { return tableItem_; }
  eng::Sprite* getPlayingMark() const { return playingMark_; }
  bool isPlaying() const { return playingMark_ && playingMark_->isVisible(); }

  void addUser(TQGameUser* user);
  void removeUser(TQGameUser* user);
  TQGameUser* userAtSeat(unsigned seat) const;
  void seatClicked(eng::Ref* sender);
  void setStatus(bool playing);
  void synchronize(bool playing, const std::vector<TQGameUser*>& users);
  void synchronize(bool playing) { synchronize(playing, {}); }
  // Entry 0 the own user id, entry s the user at seat s (0 when empty), for the cell's seats.
  std::vector<uint32_t> panelUserIds() const;
  eng::MenuItem* findOneEmptySeat() const;
  void setGamePanel(TQGamePanel* panel);
  void deleteGamePanel();
  void detachView() { view_ = nullptr; }

 private:
  TQCanvasView* view_ = nullptr;  // not owned: the view owns the cell
  uint8_t tableNumber_ = 0;
  eng::RefPtr<eng::Array> seatItems_;
  eng::RefPtr<eng::Array> orderedUsers_;
  eng::RefPtr<TQGamePanel> panel_;
  TQCanvasTable* tableItem_ = nullptr;  // a child
  eng::Sprite* playingMark_ = nullptr;  // a child
};

class TQPlayer : public eng::Node {
 public:
  static TQPlayer* create(TQGameUser* user, const std::string& readyPicture);
  void onEnter() override;
  void reload();
  void updatePlayer();
  void adjustToPage(int page, TQCanvasView* view);
  TQCanvasAvatar* getAvatar() const { return avatar_; }
  eng::Label* getNameLabel() const { return name_; }
  TQGameUser* getUser() const { return user_; }

 private:
  TQCanvasAvatar* avatar_ = nullptr;  // a child
  eng::Label* name_ = nullptr;        // a child
  TQGameUser* user_ = nullptr;        // kept by the avatar
  bool reloaded_ = false;
};

class TQCanvasView : public eng::Node, public TQUserCanvas {
 public:
  using Points = std::vector<eng::Point>;

  static TQCanvasView* create(TQGameController* controller);
  ~TQCanvasView() override;

  virtual eng::Array* getCells() const { return cells_.get(); }
  virtual void setCells(eng::Array* cells) { cells_.reset(cells); }
  virtual const hall::RefMap<uint32_t, TQPlayer>& getPlayers() const { return players_; }
  // Keeps the players of `players` and lets the old ones go.
  virtual void setPlayers(const hall::RefMap<uint32_t, TQPlayer>& players) { players_.assign(players); }
  virtual eng::ScrollLayer* getScrollLayers() const { return scroll_; }
  virtual eng::Sprite* getIndicator() const { return indicator_; }
  virtual eng::MenuItem* getSelfReadyItem() const { return selfReady_; }

  TQGameController* getController() const { return controller_; }
  void detachController();
  eng::Menu* getMenu() const { return menu_; }
  const Points& getSeatOffsets() const { return seatOffsets_; }
  // How wide a name over an avatar may be: the space between neighbouring seat columns, in a
  // table and across to the next; 0 for no limit.
  float getNameWidth() const { return nameWidth_; }
  int tablesPerPage() const;
  int pageCount() const;

  void initialize(unsigned tableCount, const std::string& tablePicture,
                  const std::vector<std::string>& seatPictures, const std::string& selfReadyPicture,
                  const std::string& playingPicture, const eng::Size& cellSize, const Points& seatOffsets,
                  const Points& avatarOffsets);
  void clearAllItems();
  // The cell of table index + 1, or null past the end.
  TQCell* cell(size_t index) const;
  void addUser(TQGameUser* user, const std::string& readyPicture);
  void reloadUser(TQGameUser* user) override;
  void removeUser(TQGameUser* user);
  void changeContents(TQGameUser* user, uint8_t oldTable, uint8_t oldSeat, uint8_t oldStatus) override;
  std::vector<TQGamePanel*> allPanels() const;
  std::vector<uint8_t> allPanelTables() const;
  void readyItemClicked(eng::Ref* sender);
  void autoMatchClicked(eng::Ref* sender);

 private:
  TQPlayer* playerFor(TQGameUser* user);

  Points seatOffsets_;
  float nameWidth_ = 0;
  Points avatarOffsets_;
  eng::RefPtr<eng::Array> cells_;
  hall::RefMap<uint32_t, TQPlayer> players_;
  TQGameController* controller_ = nullptr;  // not owned
  eng::Menu* menu_ = nullptr;               // a child
  eng::MenuItem* selfReady_ = nullptr;      // in the menu or a page's menu
  eng::Sprite* indicator_ = nullptr;        // a child or in a page
  eng::ScrollLayer* scroll_ = nullptr;      // a child
};

// Moves a node to a new parent without stopping its actions.
void changeNode(eng::Node* node, eng::Node* newParent, int z);
// The first table view among the node's parents, or null.
TQCanvasView* findCanvasParent(eng::Node* node);
