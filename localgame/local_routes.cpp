/*
 * Stores functions in the title's route table; no scene is built and no saved game is read until a
 * route is called.
 */
#include "localgame/local_routes.h"

#include "localgame/game_scene.h"
#include "localgame/game_store.h"
#include "localgame/last_games.h"
#include "localgame/menu_scene.h"

void addLocalGameRoutes(TitleRoutes& routes) {
  routes.menu = &MenuScene::scene;
  routes.game = &GameScene::scene;
  routes.saved = {&LocalGameStore::hasCurrent, &GameScene::resumeScene, &LocalGameStore::discardCurrent};
  routes.lastGames = []() -> eng::Layer* { return LastGamesLayer::create(); };
}
