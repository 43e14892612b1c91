#pragma once
// The scene of one table of an online game: its seats and lookers, the play area, and the
// table's requests, made through the controller's game session.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "table/game_room.h"
#include "protocol/frame.h"
#include "board/byte_rules.h"
#include "protocol/game_records.h"

class TQGameController;
class TQGameDesktop;
class TQGamePlayerItem;
class TQGameRoom;
class TQGameUser;

namespace online {
class GameSession;
}

class TQGamePanel : public eng::Scene {
 public:
  // Pushes itself onto the scene stack as the running scene. Autoreleased.
  static TQGamePanel* create(TQGameController* controller, TQGameRoom* room,
                             const std::vector<uint32_t>& tableUserIds, uint8_t tableId, uint8_t selfSeatId);
  ~TQGamePanel() override;

  virtual TQGameController* getGameController() const { return controller_; }
  virtual void setGameController(TQGameController* c);
  virtual TQGameRoom* getGameRoom() const { return room_.get(); }
  virtual void setGameRoom(TQGameRoom* room) { room_.reset(room); }
  virtual const std::vector<uint32_t>& getTableUserIds() const { return tableUserIds_; }
  virtual void setTableUserIds(const std::vector<uint32_t>& ids) { tableUserIds_ = ids; }
  virtual const std::vector<int>& getSectionIds() const { return sectionIds_; }
  virtual void setSectionIds(const std::vector<int>& ids) { sectionIds_ = ids; }
  virtual const std::vector<std::string>& getSectionNames() const { return sectionNames_; }
  virtual void setSectionNames(const std::vector<std::string>& names) { sectionNames_ = names; }
  virtual uint8_t getTableId() const { return tableId_; }
  virtual void setTableId(uint8_t id) { tableId_ = id; }
  virtual uint8_t getSelfSeatId() const { return selfSeatId_; }
  virtual void setSelfSeatId(uint8_t seat) { selfSeatId_ = seat; }

  virtual void lookerIn(uint32_t userId, bool arrived);
  virtual void userArrived(uint32_t userId, uint8_t seat);
  virtual void gameInfo(const proto::CheckersGameInfo& info);
  virtual void gameWait(uint16_t mask, uint8_t status, uint16_t seconds);
  virtual void gameTrace(const proto::TraceHead& trace);
  // The board as it stands after what was played before the user came (looking on, back
  // after a drop): shown at once.
  virtual void caughtUp(const proto::CheckersBoard& board);
  // The server refused the user's move.
  virtual void moveRefused();
  virtual void gameOver(const proto::GameOver& record);
  virtual void bonusCondition(const uint8_t*) {}
  virtual void bonusFulfilled(const uint8_t*) {}
  virtual int addPlayerItem(uint32_t /*userId*/, bool /*flag*/) { return 0; }
  virtual std::string playerItemNameSuffix(TQGameUser* user);
  virtual void repaintAllPlayerItems();
  virtual void createPlayerItemHeader() { playerItemHeaderSections(sectionIds_, sectionNames_); }
  virtual void playerItemHeaderSections(std::vector<int>&, std::vector<std::string>&) {}
  virtual TQGamePlayerItem* createPlayerItem(TQGameUser* user);
  // Asks to leave the table; true when the panel may close.
  virtual bool closeEvent();

  TQGameDesktop* getGameDesktop() const { return desktop_; }
  void setGameDesktop(TQGameDesktop* desktop) { desktop_ = desktop; }

  // Seats of the table (the room's seat count).
  unsigned seatCount() const;
  // Entry `seat` of the table user ids for 0..seats (0: the user's own id), else 0.
  uint32_t userIdOfSeat(unsigned seat) const;
  void setUserIdOfSeat(unsigned seat, uint32_t id);
  TQGameUser* userAtSeat(unsigned seat) const;
  TQGameUser* gameUser(uint32_t id) const;

  // The table's requests, through the controller's session.
  void requestStart();
  void requestMove(int from, int to);
  void requestTrust(bool on);
  // Any other trace of the desktop.
  void requestTrace(uint8_t type, ByteSpan data);
  void requestLeave();
  online::GameSession* session() const;
  void resetPlayers(const std::vector<uint32_t>& newIds);
  TQGamePlayerItem* playerItem(uint32_t) { return nullptr; }
  void removePlayerItem(uint32_t userId) { (void)playerItem(userId); }
  void insertText2Editor(const std::string&) {}
  void insertText2Browser(const std::string&) {}

 protected:
  TQGamePanel() = default;
  bool initPanel(TQGameController* controller, TQGameRoom* room, const std::vector<uint32_t>& tableUserIds,
                 uint8_t tableId, uint8_t selfSeatId);

 private:
  TQGameDesktop* desktop_ = nullptr;        // a child of the scene
  TQGameController* controller_ = nullptr;  // not owned
  eng::RefPtr<TQGameRoom> room_;            // kept: the room list may replace the room while the table lasts
  std::vector<uint32_t> tableUserIds_;
  std::vector<int> sectionIds_;
  std::vector<std::string> sectionNames_;
  uint8_t tableId_ = 0;
  uint8_t selfSeatId_ = 0;
};
