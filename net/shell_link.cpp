/*
 * Sends each shell call to its hook, or to the settings and the director when that hook is empty.
 */
#include "net/shell_link.h"

#include "engine/director.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"

namespace shell_link {
namespace {
Hooks& hooks() {
  static Hooks h;
  return h;
}
}  // namespace

// Replaces all three hooks together: one left empty in h returns to the built-in behaviour even if
// it was set before.
void setHooks(Hooks h) { hooks() = std::move(h); }

std::string localized(const std::string& key) {
  if (hooks().localized) return hooks().localized(key);
  return Settings::getUTF8LocaleString(key);
}

void popToRootScene() {
  if (hooks().popToRootScene) {
    hooks().popToRootScene();
    return;
  }
  eng::Director* director = eng::Director::getInstance();
  // With no running scene there is nothing to pop back from.
  if (director->getRunningScene()) director->popToRootScene();
}

void replaceWithSplashScene() {
  if (hooks().replaceWithSplashScene) {
    hooks().replaceWithSplashScene();
    return;
  }
  // With no follow-up scene the splash leads to the title.
  eng::Director::getInstance()->replaceScene(SplashScene::scene());
}

}  // namespace shell_link
