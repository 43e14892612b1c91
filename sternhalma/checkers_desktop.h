#pragma once
// The play area of an online Sternhalma table: the board view of the local game, driven by the
// server's game messages instead of a local turn loop. It sends the user's moves and auto-play
// requests as traces, shows the start, trust and chat buttons, the me marker, the trust badge
// and the clock with a pointer per seat, and applies the results of a finished game.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/game_record.h"
#include "boardview/common_delegate.h"
#include "boardview/common_layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "protocol/game_records.h"
#include "table/game_desktop.h"


// Hears what the server says of the game at a table, as the desktop takes it in (for tools and
// scripts that play through the real desktop).
class CNCheckersWatcher {
 public:
  virtual void gameStarted(const std::vector<int>& /*seats*/) {}
  virtual void moved(int /*seat*/, int /*from*/, int /*to*/) {}
  virtual void roundChanged(int /*round*/) {}
  virtual void trustChanged(int /*seat*/, bool /*on*/) {}
  virtual void gameEnded(const proto::GameOver& /*record*/) {}

 protected:
  ~CNCheckersWatcher() = default;
};

class CNCheckersDesktop : public TQGameDesktop, public CommonDelegate {
 public:
  // Auto-play of the user's seat; also the trust toggle's face.
  enum TrustState : uint8_t { kTrustOff = 0, kTrustOn = 1, kTrustUnavailable = 2 };
  // Statuses of a game wait besides the start.
  static constexpr uint8_t kStatusIgnored = 3;
  static constexpr uint8_t kStatusMove = 4;
  static constexpr uint8_t kStatusWaitSeat = 5;
  // A turn's clock, whatever the server says.
  static constexpr uint16_t kTurnSeconds = 30;
  static constexpr const char* kLeaderboard = "grp.com.quorvatek.pellomar.online";

  static CNCheckersDesktop* create(TQGamePanel* panel, uint32_t a, uint32_t b);
  ~CNCheckersDesktop() override;

  // ---- TQGameDesktop ----
  void PlayerStarted() override;
  void setClockTimeout(uint16_t mask, uint16_t seconds) override;
  void gameInfo(const proto::CheckersGameInfo& info) override;
  void gameWait(uint16_t mask, uint8_t status, uint16_t seconds) override;
  void gameTrace(const proto::TraceHead& trace) override;
  // Past moves go onto the board at once, without animation.
  void caughtUp(const proto::CheckersBoard& board) override;
  void moveRefused() override { SetTurn2MoveACLStatus(true); }
  void gameOver(const proto::GameOver& record) override;
  void StaticInitDesktop() override;
  // The shortest path of a move the board follows, for its animation.
  void StaticGameTrace(const proto::TraceHead& trace);
  void RepaintCurrentStatus() override;
  void repaintPlayer(int seat, bool flag) override;
  bool isCloseable() override;

  // ---- CommonDelegate ----
  bool isOnlineGame() override { return true; }
  int getCurTurnSeat() override { return selfSeat(); }
  const proto::CheckersBoard& getBoard() override { return position_; }
  bool isSelfSeat(int seat) override { return isValidSeat(seat) && seat == selfSeat(); }
  void finishDropMarbleEvent() override;
  void selectedMoveEvent() override;
  bool addWinEvent(int seat) override;
  void clickBackEvent() override { backToHall(nullptr); }
  void clickStartEvent() override { ClickStart(nullptr); }
  // The game as this table showed it, from its start or from when the user came in.
  bool canReplay() override { return !seenMoves_.empty(); }
  void clickReplayEvent() override;
  bool getPlayerName(int seat, std::string& name) override;
  bool getPlayerInfoData(int seat, std::vector<std::string>& lines) override;
  void addPlayerFriend(eng::Menu* menu, const eng::Point& point) override;

  // ---- own operations ----
  void makeClock();
  void initStartInterface();
  // Makes the screen match the board record before a new move.
  void adjustBoard();
  void clickTrust(eng::Ref* sender);
  void setTrustEnabled();
  void SetTurn2MoveACLStatus(bool flag);
  void showChatBox(eng::Ref* sender);
  void hideChatBox(eng::Ref* sender);
  void toggleChatBox(eng::Ref* sender);
  void onEnter() override;
  void onExit() override;

  // Not owned; null for none.
  void setWatcher(CNCheckersWatcher* watcher) { watcher_ = watcher; }
  CommonLayer* getBoardLayer() const { return board_; }
  const proto::CheckersGameInfo& getGameInformation() const { return info_; }
  bool isNotInGame() const { return notInGame_; }
  uint8_t getTrustState() const { return trustState_; }
  eng::MenuItemToggle* getTrustToggle() const { return trustToggle_; }
  eng::MenuItem* getChatButton() const { return chatButton_; }
  eng::Sprite* getMeMarker() const { return meMarker_; }
  eng::Sprite* getTrustBadge() const { return trustBadge_; }
  // Seats of the current game (at most 6, each 1..6).
  const std::vector<int>& gameSeats() const { return seats_; }
  // The moves of the game that this table played on its board, in order.
  const std::vector<GameRecord::Move>& seenMoves() const { return seenMoves_; }

 private:
  CNCheckersDesktop() = default;
  bool initDesktop(TQGamePanel* panel, uint32_t a, uint32_t b);
  void placeTrustBadge();
  void showTrust(uint8_t state, bool enabled);
  bool seatPlays(int seat) const;
  int gameSeatCount() const { return int(seats_.size()); }
  // A move trace the board can follow: the origin holds a marble of the seat, the target is a hole.
  bool followsBoard(const proto::TraceHead& trace) const;

  proto::CheckersGameInfo info_{};
  std::vector<int> seats_;
  // The game's board, as the server's move traces have played it.
  proto::CheckersBoard position_{};
  // The board the game started from on this table, and the moves played on it since.
  proto::CheckersBoard seenFrom_{};
  std::vector<GameRecord::Move> seenMoves_;
  CommonLayer* board_ = nullptr;  // a child
  float W_ = 0, H_ = 0;
  bool notInGame_ = false;
  uint8_t trustState_ = kTrustUnavailable;
  eng::MenuItemToggle* trustToggle_ = nullptr;  // in the board view's menu
  eng::MenuItem* chatButton_ = nullptr;
  eng::Sprite* meMarker_ = nullptr;   // on the board picture
  eng::Sprite* trustBadge_ = nullptr;  // on the board picture
  CNCheckersWatcher* watcher_ = nullptr;
};

