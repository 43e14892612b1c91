#pragma once
// What the online hall needs of the shell and the director: localised texts and the way back
// to the splash scene. Each can be replaced (tests show message keys instead of texts, tools
// without scenes skip the splash).
#include <functional>
#include <string>

#include "shell/title_routes.h"

namespace shell_link {

std::string localized(const std::string& key);
void popToRootScene();
// Through the splash to the title with `routes`.
void replaceWithSplashScene(const TitleRoutes& routes);

struct Hooks {
  std::function<std::string(const std::string&)> localized;
  std::function<void()> popToRootScene;
  std::function<void()> replaceWithSplashScene;
};
// Empty members fall back to the built-in behaviour.
void setHooks(Hooks hooks);

}  // namespace shell_link
