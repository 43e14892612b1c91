#pragma once
// The screen of a local game: two to six seats on one device, humans and
// computer players, on the shared board layer. The turn order, the computer
// moves and the finishing records come from LocalTurns, the same logic the
// command-line self-play runs.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "board/game_record.h"
#include "board/turns.h"
#include "boardview/common_delegate.h"
#include "boardview/common_layer.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "shell/title_routes.h"

class GameScene : public eng::Layer, public CommonDelegate {
 public:
  // A new scene holding one new GameScene: what the set-up menu starts. The
  // seats are read from the stored preferences.
  static eng::Scene* scene(const TitleRoutes& routes);
  static GameScene* create();
  bool init() override;
  // The game kept in progress, resumed where it stood; a new game when none can be.
  static eng::Scene* resumeScene(const TitleRoutes& routes);
  // Null when the record is not a local game that can go on.
  static GameScene* createResumed(const GameRecord& record);
  void onEnter() override;

  // "Back" and "start" lead, through the splash, to the routes' set-up menu
  // (none: the title).
  void setRoutes(const TitleRoutes& routes) { routes_ = routes; }
  const TitleRoutes& routes() const { return routes_; }

  // ---- turn loop ----
  void board_init();
  void preCheck(eng::Node* sender);
  void turnDone(eng::Node* sender);
  void OneStep();
  void gameOver();
  void repaintPlayersInfo();

  // ---- CommonDelegate ----
  bool isOnlineGame() override { return false; }
  int getCurTurnSeat() override { return currentSeatIndex + 1; }
  const proto::CheckersBoard& getBoard() override;
  bool isSelfSeat(int seat) override;
  void finishDropMarbleEvent() override;
  void selectedMoveEvent() override;
  void finishMoveMarbleEvent() override;
  bool addWinEvent(int seat) override;
  void clickBackEvent() override;
  void clickStartEvent() override;
  // The finished game again, over this screen; back comes back to its results.
  bool canReplay() override { return record_.finished() && !record_.moves.empty(); }
  void clickReplayEvent() override;
  // While the pause panel is up no turn goes on and no marble moves.
  void gamePausedEvent(bool paused) override;
  bool getPlayerName(int seat, std::string& name) override;

  // ---- hint ----
  // While a person may move: "Expert"'s move for that seat, outlined as the
  // board outlines moves (marble and target); nothing is played. False when
  // it is not a person's turn or no move is found.
  bool showHint();
  // The move last shown as a hint (not valid when none is shown).
  LocalMove hintShown() const { return hint_; }
  eng::MenuItemSprite* hintButton() const { return hintButton_; }
  // H on a desktop keyboard asks for a hint.
  bool keyLetterClicked(char letter) override;

  CommonLayer* layer() const { return layer_; }
  const LocalTurns& turns() const { return *turns_; }
  // The game so far: kept in the state folder after every move, and among the
  // finished games once it is over.
  const GameRecord& record() const { return record_; }
  // Plays on from `position` (seat numbers by hole), on the board and on screen.
  void setUpPosition(const std::array<int, kHoleCount>& position);

  int playerCount = 0;
  int currentSeatIndex = -1;
  std::array<int, 6> seatKinds{};

  GameScene() = default;

 private:
  TitleRoutes routes_;
  bool initWith(const std::array<int, 6>& kinds, bool emptyJump);
  bool initResumed(const GameRecord& record);
  void newTurns();
  void after(float delay, void (GameScene::*step)());
  void leaveToMenu();

  CommonLayer* layer_ = nullptr;  // a child
  eng::MenuItemSprite* hintButton_ = nullptr;  // in the layer's menu
  LocalMove hint_;
  bool paused_ = false;
  std::unique_ptr<LocalTurns> turns_;
  // The turns' board in bytes, made again on every read: the turns keep the game's board.
  proto::CheckersBoard shown_{};
  GameRecord record_;
  bool resumed_ = false;  // until the first turn after the resume
};
