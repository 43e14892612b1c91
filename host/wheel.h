#pragma once
// The mouse wheel, which a touch screen does not have: it scrolls the table
// view under the pointer, or turns the page of the paged scroll layer under it.
// Keys and clicks on the page dots turn the pages too.
#include "engine/geometry.h"

namespace eng {
class Node;
}

namespace host {

// Design units a table view moves per wheel notch.
inline constexpr float kWheelStep = 60;

// `notchesX` / `notchesY`: SDL's wheel amounts (y > 0 away from the user, x > 0
// to the right). The topmost visible table view or scroll layer under `point`
// (design coordinates) takes it; false when there is none.
bool scrollUnder(eng::Node* root, const eng::Point& point, float notchesX, float notchesY);

// Turns the topmost visible paged scroll layer one page on (towards > 0) or back;
// false when none is shown.
bool turnPage(eng::Node* root, int towards);

// A click that went down and up on the same page dot of the topmost visible paged
// scroll layer goes to that page (design points); false when it did not.
bool clickPageDot(eng::Node* root, const eng::Point& down, const eng::Point& up);

}  // namespace host
