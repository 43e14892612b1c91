#pragma once
// The screens the host can start on by name (--scene).
#include <string>
#include <vector>

namespace eng {
class Scene;
}

namespace host {

// The names of the screens that exist in this build, in order.
std::vector<std::string> sceneNames();
// A new scene for the name; null when the name is unknown or the screen is not
// part of this build.
eng::Scene* makeScene(const std::string& name);

}  // namespace host
