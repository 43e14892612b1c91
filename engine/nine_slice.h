#pragma once
// A picture stretched to any size in nine slices: the corners (a third of the
// picture each way) keep their shape, the edges stretch along their side and
// the middle both ways. A size smaller than two corners stretches the whole
// picture instead.
#include <string>

#include "engine/geometry.h"

namespace eng {

class Node;

// A node of `size` (anchor (0, 0)) holding the slices of the picture `file`;
// null when the picture cannot be loaded.
Node* createNineSlice(const std::string& file, const Size& size);

}  // namespace eng
