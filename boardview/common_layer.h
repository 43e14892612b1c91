#pragma once
// The board screen shared by the local game and the online table: the board
// picture, marbles, avatars and names, the touch pointer, outlines and
// footprints; it turns a human's touches into a chosen move, animates moves
// hop by hop, notices finished seats, and opens the pause, game-over and
// player-information panels. Everything about the game it learns from, or
// reports to, its CommonDelegate.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/byte_rules.h"
#include "board/geometry.h"
#include "board/move_path.h"
#include "board/turns.h"
#include "boardview/common_delegate.h"
#include "engine/containers.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"

// Node tags of the panels and avatar buttons.
inline constexpr int kTagPausePanel = 8704;
inline constexpr int kTagOverPanel = 8720;
inline constexpr int kTagAvatarBase = 8736;      // + seat
inline constexpr int kTagPlayerInfoBase = 8752;  // + seat
inline constexpr int kTagReplayButton = 8721;     // in the game-over panel's menu

// The game-over panel lists at most this many lines of a result list.
inline constexpr size_t kGameOverEntryMax = 6;

class CommonLayer : public eng::Layer {
 public:
  static CommonLayer* createWithDelegate(CommonDelegate* delegate);
  ~CommonLayer() override;
  bool initWithDelegate(CommonDelegate* delegate);

  // ---- game state ----
  void roundStart();
  void roundEnd();
  // Drops the marbles of the owner's board onto the screen; works only while
  // gameStarted is 1.
  void initBoard();
  void formatBoard2Uint8(int* boardArray) const;
  void repaintMoveCount();
  void resetPlayersInfo();
  void repaintPlayerInfo(int seat);

  // ---- moves ----
  void outlineMoves(bool show);
  // Outlines just these two holes (a suggested move) in the same way; the next
  // outlining or a pick clears them.
  void outlineHint(int from, int to);
  void findTheShortestPath(int from, int to);
  // spriteSlot: the marbleSprites slot of the origin hole (movePath[0]). The
  // path is found on the board before the move; the owner plays the move on
  // its board, before isDone reads it.
  void moveMarble(int spriteSlot, int seat);
  void checkMarble(int spriteSlot, int seat);
  void DropMarble(int spriteSlot, int seat, const eng::Point& point, float delay);
  // Records the seat's place when it has just finished on this board (the
  // online table, whose board is the server's), then addWinner.
  void isDone(int seat, int playerCount);
  // The owner's finishing record, shown: `seat` has just finished in it.
  void showFinisher(const FinishOrder& order, int seat);
  void addWinner(int seat);
  // The finishing badge of a seat that has finished, without the banner and sound
  // (a game resumed with seats already through).
  void showPlaceBadge(int seat);
  // The marbles on screen become those of the owner's board.
  void showBoard();
  // The seat's footprints become those of `route` (none for an empty one), when
  // footprints are shown.
  void showFootprints(int seat, const std::vector<int>& route);
  size_t footprintCount(int seat) const;
  void finishMoveMarble(eng::Node* sender);
  void finishDropMarble();
  void playEffectSound(eng::Node* sender, const char* name);
  // Holds (or lets go on) what moves on the board: marbles in flight or dropping
  // and the end of the drop. Panels, banners and the pointer go on.
  void holdMoves(bool hold);

  // ---- touches ----
  void startHandle(const eng::Point& layerPoint);
  void updatePointerPos(const eng::Point& boardPoint);
  void touchedAt(const eng::Point& boardPoint);
  void endHandle();
  void restoreBoardPos();
  void onTouchesBegan(const eng::TouchSet& touches) override;
  void onTouchesMoved(const eng::TouchSet& touches) override;
  void onTouchesEnded(const eng::TouchSet& touches) override;
  void onTouchesCancelled(const eng::TouchSet& touches) override;

  // ---- panels ----
  void showPausePanel(eng::Ref* sender);
  void closePausePanel();
  void clickContinue(eng::Ref* sender);
  void clickBack(eng::Ref* sender);
  void postBack();
  void toggleMusic(eng::Ref* sender);
  void toggleSound(eng::Ref* sender);
  // The result list in its order (at most kGameOverEntryMax lines are shown);
  // scoreKey: message key of the score column's title.
  void showOverPanel(const std::vector<ResultLine>& results, const std::string& scoreKey);
  void closeOverPanel();
  void clickStart(eng::Ref* sender);
  void showPlayerInfo(eng::Ref* sender);
  void removePlayerInfo(eng::Ref* sender);
  // The back key opens the pause panel, and closes it as "continue" does; over
  // the game-over panel it does nothing.
  bool keyBackClicked() override;

  // ---- lists (retaining setters) ----
  virtual eng::Array* getHints() const { return hints_.get(); }
  virtual void setHints(eng::Array* list) { hints_ = list; }
  // Seven lists of footprint sprites, by seat number.
  virtual eng::Array* getFoots() const { return foots_.get(); }
  virtual void setFoots(eng::Array* list) { foots_ = list; }
  virtual eng::Array* getRanks() const { return ranks_.get(); }
  virtual void setRanks(eng::Array* list) { ranks_ = list; }

  void onEnter() override;
  void onExit() override;

  // ---- parts of the screen ----
  eng::Sprite* boardPicture() const { return board_; }
  eng::Menu* layerMenu() const { return layerMenu_; }
  eng::Menu* boardMenu() const { return boardMenu_; }
  eng::Label* movesLabel() const { return movesLabel_; }
  eng::Sprite* pointer() const { return pointer_; }
  eng::MenuItem* avatarButton(int seat) const { return isValidSeat(seat) ? avatars_[seat] : nullptr; }
  eng::Label* nameLabel(int seat) const { return isValidSeat(seat) ? names_[seat] : nullptr; }
  eng::Sprite* turnPlate(int seat) const { return isValidSeat(seat) ? plates_[seat] : nullptr; }
  CommonDelegate* delegate() const { return delegate_; }
  // A hole's centre in world (window) coordinates, for taps.
  eng::Point holeToWorld(int hole) const;

  // The owner's board.
  const proto::CheckersBoard& board() const { return delegate_->getBoard(); }

  // ---- public state, written by the owner too ----
  uint8_t canTouch = 0;
  uint8_t emptyJump = 0;
  // Rounds are kept as int: a long game must not wrap the counter.
  int roundCount = 1;
  // Places, rounds and count of the seats that have finished.
  FinishOrder finishes;
  std::array<uint8_t, 7> seatInGame{};
  int gameStarted = 0;
  MovePath movePath;
  int32_t hintMarks[kHoleCount];
  eng::Sprite* marbleSprites[kHoleCount];

  CommonLayer();

 private:
  bool seatPlays(int seat) const { return isValidSeat(seat) && seatInGame[seat] != 0; }
  void clearFoots(int seat);
  bool footprintsShown() const;
  void addFoot(eng::Array* foots, int seat, int hole);
  void clearList(eng::Array* list);
  void addBanner(int seat, const std::string& name);
  eng::Sprite* slideInPanel(const std::string& frame, int tag, eng::Menu** menu);

  CommonDelegate* delegate_ = nullptr;  // not owned
  eng::Size win_;
  eng::Sprite* board_ = nullptr;
  eng::Menu* layerMenu_ = nullptr;
  eng::Menu* boardMenu_ = nullptr;
  eng::Label* movesLabel_ = nullptr;
  eng::Sprite* pointer_ = nullptr;
  std::array<eng::MenuItem*, 7> avatars_{};
  std::array<eng::Label*, 7> names_{};
  std::array<eng::Sprite*, 7> plates_{};
  eng::RefPtr<eng::Array> hints_;
  eng::RefPtr<eng::Array> foots_;
  eng::RefPtr<eng::Array> ranks_;
};
