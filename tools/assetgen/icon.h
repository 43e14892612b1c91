#pragma once
// The desktop icon in the sizes an icon theme holds.
#include <filesystem>
#include <string>

namespace assetgen {

// Writes DIR/{48x48,128x128,256x256}/apps/NAME.png and DIR/scalable/apps/NAME.svg.
bool writeIcons(const std::filesystem::path& dir, const std::string& name);

}  // namespace assetgen
