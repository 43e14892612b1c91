#pragma once
// Small board builders shared by the board tests.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <numeric>
#include <random>

#include "board/geometry.h"

namespace board_test {

using Board = std::array<int, kHoleCount>;

inline Board startBoard(std::initializer_list<int> seats) {
  Board b{};
  for (int s : seats)
    for (int h : kOrigins[s]) b[h] = s;
  return b;
}

// `holes` get marbles of `seat`; everything else is empty.
inline Board boardWith(std::initializer_list<int> holes, int seat = 1) {
  Board b{};
  for (int h : holes) b[h] = seat;
  return b;
}

inline int hole(int row, int col) { return fromrc(row, col); }

// Ten marbles for each of `seats` seats on random distinct holes: a busy,
// unstructured midgame.
inline Board randomBoard(std::mt19937& rng, int seats) {
  std::array<int, kHoleCount> order;
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  Board b{};
  for (int s = 0; s < seats; ++s)
    for (int i = 0; i < 10; ++i) b[order[s * 10 + i]] = s + 1;
  return b;
}

}  // namespace board_test
