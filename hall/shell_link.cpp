#include "hall/shell_link.h"

#include "engine/director.h"
#include "shell/settings.h"
#include "shell/splash_scene.h"

std::string shellText(const std::string& key) {
  // A key without a text (no string table could be read) is shown as itself rather than as an
  // empty alert.
  std::string text = Settings::getUTF8LocaleString(key);
  return text.empty() ? key : text;
}

ShellLink standardShellLink() {
  ShellLink link;
  link.localized = &shellText;
  link.popToRootScene = [] {
    eng::Director* director = eng::Director::getInstance();
    if (director->getRunningScene()) director->popToRootScene();
  };
  // With no follow-up scene the splash leads to the title.
  link.replaceWithSplashScene = [](const TitleRoutes& routes) {
    eng::Director::getInstance()->replaceScene(SplashScene::scene(routes));
  };
  return link;
}
