#pragma once
// What the transport needs of the shell and the director: localised texts and the way back to
// the splash scene. Replaceable, so tests and tools without a shell can watch or silence them.
#include <functional>
#include <string>

namespace shell_link {

std::string localized(const std::string& key);
void popToRootScene();
void replaceWithSplashScene();

struct Hooks {
  std::function<std::string(const std::string&)> localized;
  std::function<void()> popToRootScene;
  std::function<void()> replaceWithSplashScene;
};
// Empty members fall back to the built-in behaviour.
void setHooks(Hooks hooks);

}  // namespace shell_link
