// Sprite sheets: shelf packing and the property list the engine's frame cache reads.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/gfx.h"

namespace assetgen {

struct Placed {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;  // top-left origin, pixels of the sheet picture
};

struct Packing {
  int width = 0, height = 0;
  std::vector<Placed> frames;
};

// Packs the rectangles (name, w, h) onto shelves, tallest first, with `gap` pixels
// between frames and around the border. Frames keep their size (never rotated).
Packing shelfPack(const std::vector<Placed>& sizes, int gap, int max_width);

// The plist text for a packed sheet whose picture is `texture_file`.
std::string sheetPlist(const Packing& p, const std::string& texture_file);

// Packs the named pictures and writes <dir>/<base>.png and <dir>/<base>.plist; a name
// found in `overrides` takes that picture instead of the catalog's. Returns false (with a
// message on stderr) when a name is missing or a write fails. Only reads the catalogs.
bool writeSheet(const std::map<std::string, Image>& catalog, const std::map<std::string, Image>& overrides,
                const std::vector<std::string>& names, const std::string& dir, const std::string& base);

}  // namespace assetgen
