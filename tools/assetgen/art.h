// Drawing functions shared by the picture files.
#pragma once

#include "tools/assetgen/pictures.h"

namespace assetgen {

// Adds the seat's mark (a shape that tells seats apart without colour) as a path.
void seatMark(cairo_t* cr, int seat, double cx, double cy, double r);

Image boardPicture();
Image marblePicture(int seat);
Image footPicture(int seat);
Image hintPicture();
Image turnPlate();
// style 0 girl, 1 boy, 2 unknown; variant picks hair colour and cut (0..5)
Image avatarPicture(int size, Rgb backdrop, int style, bool hover, int variant);
Image medalPicture(int place, int size);
Image rankPicture(int place);
Image seatPointer(int seat);
Image indicatorArrow();
Image clockFace();

}  // namespace assetgen
