#pragma once
// What the online hall needs of the shell and the director: localised texts and the way back
// to the splash scene. The hall is given it as a value: the standard one reads the shell's
// string table and changes the director's scenes; tests give one that shows message keys
// instead of texts and leaves the scenes alone.
#include <functional>
#include <string>

#include "shell/title_routes.h"

struct ShellLink {
  std::function<std::string(const std::string&)> localized;
  std::function<void()> popToRootScene;
  // Through the splash to the title with the given routes.
  std::function<void(const TitleRoutes&)> replaceWithSplashScene;
};

// The shell's texts and the director's scenes.
ShellLink standardShellLink();

// The text of a message key in the shell's string table; the key itself when it has none.
std::string shellText(const std::string& key);
