#pragma once
// The screens the host can start on by name (--scene).
#include <string>
#include <vector>

#include "shell/title_routes.h"

namespace host {

// The names of the screens that exist in this build, in order.
std::vector<std::string> sceneNames();
// A new scene for the name, leading on with `routes`; null when the name is unknown or the
// screen is not part of this build.
eng::Scene* makeScene(const std::string& name, const TitleRoutes& routes);

}  // namespace host
