#pragma once
// The set-up menu of a local game: who plays each of the six seats, the three
// game options, start and back. Options are stored at each press; the seat
// kinds live in the seat buttons' tags until start stores them (also when it
// refuses to start), so the menu reopens as it was left.
#include <string>

#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "shell/splash_scene.h"
#include "shell/title_routes.h"

class MenuScene : public eng::Layer {
 public:
  static constexpr int kSeatCount = 6;
  enum ItemTag {
    kTagBackground = 101,
    kTagTitleBar,
    kTagTitle,
    kTagSeatBoard,
    kTagSeatMenu,
    kTagHintBar,
    kTagHint,
    kTagMenu,
    kTagEmptyJump,
    kTagShowTips,
    kTagShowFoots,
    kTagEmptyJumpLabel,
    kTagShowTipsLabel,
    kTagShowFootsLabel,
    kTagStart,
    kTagBack,
  };

  // Start leads to the routes' game, back to the title with the routes.
  static eng::Scene* scene(const TitleRoutes& routes);
  static MenuScene* create();
  void setRoutes(const TitleRoutes& routes) { routes_ = routes; }

  // "None" for -1 (and anything outside -1..6), "Human" for 0, the computer
  // player's name for 1..6.
  static std::string displayName(int kind);
  // The kind after `kind` in the cycle -1, 0, 1, ..., 5, -1.
  static int nextKind(int kind);

  MenuScene() = default;
  bool init() override;

  // Seat index 0..5; null outside.
  eng::MenuItemSprite* seatButton(int seat) const;

  void togglePlayer(eng::Ref* sender);
  void allowEmptyJump(eng::Ref* sender);
  void isShowTips(eng::Ref* sender);
  void isShowFoots(eng::Ref* sender);
  void startGame(eng::Ref* sender);
  void backToLine(eng::Ref* sender);

 private:
  void showKind(eng::MenuItemSprite* button, int kind);
  TitleRoutes routes_;
  eng::MenuItemSprite* seats_[kSeatCount] = {};  // children of the seat menu
};
