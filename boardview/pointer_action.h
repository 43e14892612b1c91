#pragma once
// The endless animation of the touch pointer: four 280 x 280 frames of
// "pointer.png", then hidden for 0.2 s.
namespace eng {
class Action;
}

// A new action; null when "pointer.png" cannot be read.
eng::Action* getPointerAction();
