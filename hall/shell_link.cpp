#include "hall/shell_link.h"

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

void setHooks(Hooks h) { hooks() = std::move(h); }

std::string localized(const std::string& key) {
  if (hooks().localized) return hooks().localized(key);
  // A key without a text (no string table could be read) is shown as itself rather than as an
  // empty alert.
  std::string text = Settings::getUTF8LocaleString(key);
  return text.empty() ? key : text;
}

void popToRootScene() {
  if (hooks().popToRootScene) {
    hooks().popToRootScene();
    return;
  }
  eng::Director* director = eng::Director::getInstance();
  if (director->getRunningScene()) director->popToRootScene();
}

void replaceWithSplashScene(const TitleRoutes& routes) {
  if (hooks().replaceWithSplashScene) {
    hooks().replaceWithSplashScene();
    return;
  }
  // With no follow-up scene the splash leads to the title.
  eng::Director::getInstance()->replaceScene(SplashScene::scene(routes));
}

}  // namespace shell_link
