#include "host/scenes.h"

#include "engine/scene.h"
#include "shell/help_layer.h"
#include "shell/line_scene.h"
#include "shell/splash_scene.h"

// Screens of areas that may not be in the build yet.
#if defined(STERN_HAVE_LOCALGAME) && __has_include("localgame/menu_scene.h")
#include "localgame/menu_scene.h"
#define STERN_SCENE_MENU 1
#endif
#if defined(STERN_HAVE_LOCALGAME) && __has_include("localgame/game_scene.h")
#include "localgame/game_scene.h"
#define STERN_SCENE_GAME 1
#endif
#if defined(STERN_HAVE_HALL) && __has_include("hall/login_scene.h")
#include "hall/login_scene.h"
#define STERN_SCENE_LOGIN 1
#endif
#if defined(STERN_HAVE_HALL) && __has_include("hall/room_scene.h")
#include "hall/room_scene.h"
#define STERN_SCENE_ROOM 1
#endif

namespace host {

namespace {

struct Entry {
  const char* name;
  eng::Scene* (*make)();
};

eng::Scene* splash() { return SplashScene::scene(nullptr); }

const Entry kScenes[] = {
    {"splash", &splash},           {"title", &LineScene::scene}, {"help", &HelpLayer::scene},
#ifdef STERN_SCENE_MENU
    {"menu", &MenuScene::scene},
#endif
#ifdef STERN_SCENE_GAME
    {"game", &GameScene::scene},
#endif
#ifdef STERN_SCENE_LOGIN
    {"login", &LoginScene::scene},
#endif
#ifdef STERN_SCENE_ROOM
    {"room", &RoomScene::scene},
#endif
};

}  // namespace

std::vector<std::string> sceneNames() {
  std::vector<std::string> out;
  for (const Entry& e : kScenes) out.push_back(e.name);
  return out;
}

eng::Scene* makeScene(const std::string& name) {
  for (const Entry& e : kScenes) {
    if (name == e.name) return e.make();
  }
  return nullptr;
}

}  // namespace host
