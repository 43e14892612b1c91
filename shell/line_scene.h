#pragma once
// The title scene: local game, game hall, help pages, exit, and a drop-down
// panel with the music and sound switches and the two store links.
//
// The screens it leads to live in areas that build on the shell (the set-up
// menu, the login scene, the hall controller), so it reaches them through the
// routes it is made with.
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "shell/splash_scene.h"
#include "shell/title_routes.h"

class LineScene : public eng::Layer {
 public:
  // The drop-down panel, only while it is open or opening.
  static constexpr int kDropsTag = 4097;
  // Tags of the title's own items (for lookups; the panel keeps 4097).
  enum ItemTag {
    kTagBackground = 1,
    kTagTitle,
    kTagMenu,
    kTagGameHall,
    kTagGameSingle,
    kTagExit,
    kTagDrop,
    kTagHelp,
    kTagHelpLayer,
    kTagDropsMenu,
    kTagMusic,
    kTagSound,
    kTagMoreGames,
    kTagRank,
    kTagNick,
    kTagLastGames,
    kTagLastGamesLayer,
  };
  static constexpr const char* kMusic = "back.mp3";
  static constexpr float kDropTurnTime = 0.35f;
  static constexpr float kDropScaleTime = 0.4f;
  static constexpr float kOfferDelay = 0.2f;  // from entering to "Continue the last game?"
  // Entries of the drop-down panel: the first this far below its top edge, then one a step.
  static constexpr float kDropFirst = 60;
  static constexpr float kDropStep = 94;

  static eng::Scene* scene(const TitleRoutes& routes);
  static LineScene* create(const TitleRoutes& routes);

  LineScene() = default;
  bool initWithRoutes(const TitleRoutes& routes);
  void onEnter() override;
  // The back key closes the drop-down panel when it is open.
  bool keyBackClicked() override;
  // Asks "Continue the last game?"; the answer 0 resumes it, anything else drops it.
  void offerSavedGame();
  void answerSavedGame(int result);

  eng::Menu* titleMenu() const { return titleMenu_; }
  const TitleRoutes& routes() const { return routes_; }

  // The drop-down panel.
  void attachDrops(const eng::Point& point);
  void detachDrops();
  void showDrops(eng::Ref* sender);

  // Button handlers.
  void clickGameHall(eng::Ref* sender);
  void clickGameSingle(eng::Ref* sender);
  void exitGame(eng::Ref* sender);
  void do_exitGame();
  void showHelp(eng::Ref* sender);
  void toggleMusic(eng::Ref* sender);
  void toggleSound(eng::Ref* sender);
  void showGames(eng::Ref* sender);
  void showRank(eng::Ref* sender);
  void changeNick(eng::Ref* sender);
  // Closes the drop-down panel and shows the list of the last local games.
  void showLastGames(eng::Ref* sender);

 private:
  TitleRoutes routes_;
  eng::Menu* titleMenu_ = nullptr;  // a child
  // Receives the answer to the offer while the title is there (held by it alone).
  eng::RefPtr<eng::Ref> offer_;
};
