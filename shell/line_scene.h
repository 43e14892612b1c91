#pragma once
// The title scene: local game, game hall, help pages, exit, and a drop-down
// panel with the music and sound switches and the two store links.
//
// The screens it leads to live in areas that build on the shell (the set-up
// menu, the login scene, the hall controller), so they reach it through
// settable hooks that those areas install.
#include <functional>

#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "shell/splash_scene.h"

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

  static eng::Scene* scene();
  static LineScene* create();

  // The set-up menu the single-game button leads to.
  static void setMenuScene(SceneFactory factory);
  // The login scene of the game hall (installed by the hall's screens).
  static void setLoginScene(SceneFactory factory);
  // Ends whatever online connection is open (the hall controller's purge).
  static void setHallPurge(void (*purge)());
  // A local game kept from an earlier run (installed by the local game): whether
  // there is one, the scene that resumes it, and how to drop it.
  struct SavedGame {
    bool (*pending)() = nullptr;
    SceneFactory resume = nullptr;
    void (*discard)() = nullptr;
  };
  static void setSavedGame(SavedGame saved);
  // The nickname others see in the hall (installed by the hall's screens): whether one has
  // been chosen, and the box that asks for it over a node, calling back once one is stored.
  struct NickName {
    bool (*chosen)() = nullptr;
    void (*ask)(eng::Node* parent, std::function<void()> then) = nullptr;
  };
  static void setNickName(NickName nick);
  // The list of the last finished local games, shown over the title (installed by
  // the local game); without it the drop-down has no such entry.
  static void setLastGames(eng::Layer* (*make)());

  LineScene() = default;
  bool init() override;
  void onEnter() override;
  // The back key closes the drop-down panel when it is open.
  bool keyBackClicked() override;
  // Asks "Continue the last game?"; the answer 0 resumes it, anything else drops it.
  void offerSavedGame();
  void answerSavedGame(int result);

  eng::Menu* titleMenu() const { return titleMenu_; }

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
  eng::Menu* titleMenu_ = nullptr;  // a child
  // Receives the answer to the offer while the title is there (held by it alone).
  eng::RefPtr<eng::Ref> offer_;
};
