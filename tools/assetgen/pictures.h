// Every picture of the game, drawn by code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/gfx.h"

namespace assetgen {

using Catalog = std::map<std::string, Image>;

// Board-picture lattice: the exact integer mapping of the game's geometry.
int colToX(int col);
int rowToY(int row);
// (row, column) of each of the 121 holes, row by row.
std::vector<std::pair<int, int>> holeLattice();

// Seat colours 1..6 (index 0 unused).
Rgb seatColor(int seat);

// Pictures that belong to the sprite sheets, by frame name; `lang` is "_EN" or "_CN"
// for the localised ones (each is added under name + lang + ".png").
void addSheetPictures(Catalog& cat);
// The help scene's own hint bar: a light bar for dark text (the set-up menu's is dark).
Image helpHintBar();

// Loose pictures read as whole textures.
Image splashPicture(int w, int h);
Image pointerStrip();  // four 280 x 280 frames side by side
Image digitAtlas();    // '0'..'9', 18 x 46 each
// The host's dialog panel and its first and second buttons, by file name.
void addDialogPictures(Catalog& loose);

}  // namespace assetgen
