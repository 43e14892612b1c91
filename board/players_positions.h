#pragma once
// A fixed set of midgame positions, taken from self-play games between the
// computer players, for benchmarks and the bench command.
#include <array>
#include <vector>

#include "board/geometry.h"

struct PlayerPosition {
  int seat = 0;                         // the seat to move
  std::array<int, kHoleCount> board{};  // rotated for that seat
};

// At least 100 positions; the same ones on every run. The games are played
// under the current empty-jump setting.
std::vector<PlayerPosition> midgamePositions();
