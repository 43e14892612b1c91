#include "net/shell_link.h"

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
  return key;
}

void popToRootScene() {
  if (hooks().popToRootScene) hooks().popToRootScene();
}

void replaceWithSplashScene() {
  if (hooks().replaceWithSplashScene) hooks().replaceWithSplashScene();
}

}  // namespace shell_link
