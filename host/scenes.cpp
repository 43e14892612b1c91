#include "host/scenes.h"

#include "engine/scene.h"
#include "host/room_replay.h"
#include "localgame/game_scene.h"
#include "localgame/menu_scene.h"
#include "shell/help_layer.h"
#include "shell/line_scene.h"
#include "shell/splash_scene.h"

namespace host {

namespace {

struct Entry {
  const char* name;
  SceneFactory make;
};

eng::Scene* splash(const TitleRoutes& routes) { return SplashScene::scene(routes); }

// The stored seats' game again and again: the game-over panel's start button
// plays them anew instead of going to the set-up menu (which refuses seats
// without a human), for long runs of computer games.
// Back leads to a game of the same seats too; the title, whose single-game
// button then would as well, is not reached from there.
eng::Scene* gamesOneAfterAnother(const TitleRoutes& routes) {
  TitleRoutes again = routes;
  again.menu = &GameScene::scene;
  return GameScene::scene(again);
}

const Entry kScenes[] = {
    {"splash", &splash},
    {"title", &LineScene::scene},
    {"help", &HelpLayer::scene},
    {"menu", &MenuScene::scene},
    {"game", &GameScene::scene},
    {"games", &gamesOneAfterAnother},
    // The room of a logged-in player, from a recorded server conversation.
    {"room", &replayedRoomScene},
    // A table in play, from a recorded server conversation.
    {"table", &replayedTableScene},
};

}  // namespace

std::vector<std::string> sceneNames() {
  std::vector<std::string> out;
  for (const Entry& e : kScenes) out.push_back(e.name);
  return out;
}

eng::Scene* makeScene(const std::string& name, const TitleRoutes& routes) {
  for (const Entry& e : kScenes) {
    if (name == e.name) return e.make(routes);
  }
  return nullptr;
}

}  // namespace host
