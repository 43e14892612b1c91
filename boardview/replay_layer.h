#pragma once
// A game shown again on the board view: its own marbles, names and footprints, a
// move at a time (next, previous, first, last, play and pause, and the arrow,
// Home, End and Space keys), with the move number and the seat that made it.
// It covers whatever screen it is put over and takes that screen's touches and
// keys while it is there; back takes it away again, so the player is where they
// came from.
#include <array>
#include <functional>
#include <string>

#include "board/game_replay.h"
#include "boardview/common_delegate.h"
#include "boardview/common_layer.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"

class ReplayLayer : public eng::Layer, public CommonDelegate {
 public:
  // Tags of its items, for lookups.
  enum ItemTag {
    kTagReplay = 9000,  // the layer itself, on the screen it covers
    kTagBack,
    kTagFirst,
    kTagPrevious,
    kTagPlay,
    kTagNext,
    kTagLast,
    kTagMoveLabel,
    kTagSeatLabel,
    kTagSeatMarble,
  };
  static constexpr int kZOver = 1000;
  static constexpr float kPlayWait = 0.4f;  // between two moves while playing

  // Names by seat number (entry 0 unused), as the board's plates show them.
  using Names = std::array<std::string, 7>;

  static ReplayLayer* create(GameReplay replay, const Names& names);
  // Puts a replay over `screen` (on top of its children); back removes it and then
  // calls `afterBack` (may be empty). Null when it could not be made.
  static ReplayLayer* showOver(eng::Node* screen, GameReplay replay, const Names& names,
                               std::function<void()> afterBack = {});

  // ---- stepping (a step by hand stops the play) ----
  void next();
  void previous();
  void first();
  void last();
  void togglePlay();
  bool isPlaying() const { return playing_; }
  // Removes the replay from the screen it covers.
  void back();

  const GameReplay& replay() const { return replay_; }
  CommonLayer* boardLayer() const { return board_; }
  eng::Label* moveLabel() const { return moveLabel_; }
  eng::Label* seatLabel() const { return seatLabel_; }

  // ---- keys and touches ----
  bool keyBackClicked() override;
  bool keyStepClicked(eng::StepKey key) override;

  // ---- CommonDelegate ----
  bool isOnlineGame() override { return false; }
  bool alwaysShowsFootprints() override { return true; }
  int getCurTurnSeat() override { return 0; }
  const proto::CheckersBoard& getBoard() override;
  void finishMoveMarbleEvent() override;
  bool getPlayerName(int seat, std::string& name) override;

  ReplayLayer(GameReplay replay, const Names& names) : replay_(std::move(replay)), names_(names) {}

 private:
  bool initReplay();
  void stepAnimated();
  void playOn();
  // The screen at once as the cursor stands: marbles, footprints, texts.
  void showPosition();
  void stopMoving();
  void setPlaying(bool on);
  void showTexts();
  void finishBack();

  GameReplay replay_;
  Names names_;
  proto::CheckersBoard shown_{};
  CommonLayer* board_ = nullptr;  // a child
  eng::Menu* menu_ = nullptr;
  eng::MenuItemToggle* playToggle_ = nullptr;
  eng::Label* moveLabel_ = nullptr;
  eng::Label* seatLabel_ = nullptr;
  eng::Sprite* seatMarble_ = nullptr;
  bool moving_ = false;   // a move's hops are on screen
  bool playing_ = false;
  bool leaving_ = false;
  std::function<void()> afterBack_;
};
