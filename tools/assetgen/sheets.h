// Which frames go into which sprite sheet: each screen loads the sheets it draws from.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

struct SheetSpec {
  std::string name;  // base name: name.plist and name.png
  std::vector<std::string> frames;
};

const std::vector<SheetSpec>& sheetSpecs();

}  // namespace assetgen
