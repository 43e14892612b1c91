#pragma once
// The play area of an online table: what the server last said it waits for and how long, the
// start button and the table clock, and the table's common actions (start, back to the room,
// invite friends, send a game trace). A game derives its own desktop, overrides the message
// handlers and creates the start button and the clock.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/containers.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine/touch.h"
#include "board/byte_rules.h"
#include "protocol/game_records.h"

class TQCanvasTimer;
class TQGamePanel;
class TQGameUser;

class TQGameDesktop : public eng::Layer {
 public:
  static constexpr int kZMenu = 4;
  // Wait status: the players of the mask are to press start.
  static constexpr uint8_t kStatusWaitStart = 1;

  // A bare desktop of the framework (games make their own).
  static TQGameDesktop* create(TQGamePanel* panel, uint32_t a = 0, uint32_t b = 0);
  ~TQGameDesktop() override;
  // Keeps the panel (not retained) and the two values, clears the wait, adds the menu.
  bool init(TQGamePanel* panel, uint32_t a, uint32_t b);
  using eng::Layer::init;

  // ---- virtual operations ----
  virtual void PlayerStarted() {}
  virtual void ClickStart(eng::Ref* sender);
  virtual void setClockTimeout(uint16_t mask, uint16_t seconds);
  virtual void backToHall(eng::Ref* sender);
  virtual void addFriends(eng::Ref* sender);
  virtual void MoveItem(eng::Sprite*, const eng::Point&, const eng::Point&) {}
  virtual void lookerIn(uint32_t /*userId*/, bool /*arrived*/) {}
  virtual void userArrived(uint32_t /*userId*/, uint8_t /*seat*/) { relocateAndRepaintAll(); }
  virtual void gameInfo(const proto::CheckersGameInfo& /*info*/) {}
  virtual void gameWait(uint16_t mask, uint8_t status, uint16_t seconds);
  // A trace the server relayed, with the data its type reads.
  virtual void gameTrace(const proto::TraceHead& /*trace*/) {}
  // The board after what was played before the user came, shown at once.
  virtual void caughtUp(const proto::CheckersBoard& /*board*/) {}
  // The server refused the user's move: he chooses again.
  virtual void moveRefused() {}
  virtual void gameOver(const proto::GameOver& /*record*/) {}
  virtual void bonusFulfilled(const uint8_t* /*fulfil*/) {}
  virtual std::string bonusTarget(const uint8_t* /*bonus*/) { return ""; }
  virtual void StaticInitDesktop() {}
  virtual std::string playerItemNameSuffix(TQGameUser* /*user*/) { return ""; }
  virtual void RepaintCurrentStatus() {}
  virtual unsigned numberOfPlayers();
  virtual std::vector<int> seatsOfPlayers();
  virtual unsigned numberOfSeatUsers();
  // Seat i + 1 for every set bit i, in increasing order.
  virtual std::vector<int> mask2Seat(uint16_t mask);
  // Place of a seat around the table counted from the user's own (1); 0 for none.
  virtual int MapSeat2View(int seat);
  virtual int MapView2Seat(int view);
  virtual int prevSeatId(int seat, bool forward);
  virtual int nextSeatId(int seat, bool forward);
  virtual bool handleItemClicked(eng::Touch*, const eng::Point&, eng::Sprite*) { return false; }
  virtual bool handleItemDoubleClicked(eng::Touch*, const eng::Point&, eng::Sprite*) { return false; }
  virtual void relocateAndRepaintAll();
  virtual void ShowAutoDisappearText(const std::string& text, float seconds);
  virtual void repaintAllPlayers(bool flag);
  virtual void repaintPlayer(int /*seat*/, bool /*flag*/) {}
  virtual void repaintClock() {}
  virtual void repaintHost() {}
  virtual void repaintHostItem(int /*seat*/) {}
  virtual void setHostEnabled(bool /*enabled*/) {}
  virtual void hideHost() {}
  virtual void SetTotalGames(uint16_t n) { totalGames_ = n; }
  virtual uint16_t GetTotalGames() const { return totalGames_; }
  virtual uint8_t GetTableStatus() const { return tableStatus_; }
  virtual bool isCloseable();
  virtual bool isWaittingForMe();
  virtual TQGamePanel* GetGamePanel() const { return panel_; }
  virtual eng::Array* getAllItems() const { return allItems_.get(); }
  virtual void setAllItems(eng::Array* items) { allItems_.reset(items); }

  uint16_t getWaitMask() const { return waitMask_; }
  uint16_t getWaitTimeout() const { return waitTimeout_; }
  eng::Menu* getMenu() const { return menu_; }
  eng::MenuItem* getStartItem() const { return startItem_; }
  TQCanvasTimer* getClock() const { return clock_; }
  // The user's own seat at the table: the panel's seat while the user holds it, else 0.
  int selfSeat() const;
  bool isSeated() const;
  // The seat count of the table's room.
  unsigned seatCount() const;

 protected:
  TQGameDesktop();
  void showStartItem(bool shown);

  eng::RefPtr<eng::Array> allItems_;
  eng::Node* hostItem_ = nullptr;
  eng::Menu* menu_ = nullptr;           // a child
  eng::MenuItem* startItem_ = nullptr;  // made and placed by the game's desktop
  TQCanvasTimer* clock_ = nullptr;      // made and placed by the game's desktop
  TQGamePanel* panel_ = nullptr;        // the owner
  uint32_t valueA_ = 0, valueB_ = 0;
  uint8_t tableStatus_ = 0;
  uint16_t waitMask_ = 0;
  uint16_t waitTimeout_ = 0;
  uint16_t totalGames_ = 0;
};
