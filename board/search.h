#pragma once
// One implementation of the searches for both board forms (int arrays and
// byte records): templates over the cell type, with a compile-time
// neighbour table so that a walk is a table lookup per step.
#include <cstdint>

#include "board/geometry.h"

namespace board_detail {

struct NeighbourTable {
  int8_t next[kHoleCount][6];  // hole in each direction, -1 off the board
};

constexpr NeighbourTable makeNeighbourTable() {
  NeighbourTable t{};
  for (int r = 1; r <= kRowCount; ++r) {
    for (int c = kRowFirstCol[r - 1]; c <= kRowLastCol[r - 1]; c += 2) {
      int i = kRowFirstHole[r - 1] + (c - kRowFirstCol[r - 1]) / 2;
      for (int d = 0; d < 6; ++d) {
        int nr = r + hexaOffSet[d][0], nc = c + hexaOffSet[d][1];
        int n = -1;
        if (nr >= 1 && nr <= kRowCount && nc >= kRowFirstCol[nr - 1] && nc <= kRowLastCol[nr - 1])
          n = kRowFirstHole[nr - 1] + (nc - kRowFirstCol[nr - 1]) / 2;
        t.next[i][d] = static_cast<int8_t>(n);
      }
    }
  }
  return t;
}

inline constexpr NeighbourTable kNeighbours = makeNeighbourTable();

inline int step(int hole, int dir) { return kNeighbours.next[hole][dir]; }

// One jump from `from` in `dir`; `vacated` (the moving marble's hole, or -1)
// counts as empty. Callers pass a hole and a direction 0..5.
template <class Cell>
inline int jumpLanding(const Cell* board, int from, int dir, bool allowEmpty, int vacated) {
  auto occupied = [&](int h) { return h != vacated && board[h] != 0; };
  int h = step(from, dir);
  if (h < 0) return -1;
  int n = 1;
  if (!occupied(h)) {
    if (!allowEmpty) return -1;
    do {
      h = step(h, dir);
      if (h < 0) return -1;
      ++n;
    } while (!occupied(h));
  }
  for (int i = 0; i < n; ++i) {
    h = step(h, dir);
    if (h < 0 || occupied(h)) return -1;
  }
  return h;
}

template <class Cell>
inline bool canMoveFrom(int from, const Cell* board) {
  if (!isHole(from)) return false;
  for (int d = 0; d < 6; ++d) {
    int n = step(from, d);
    if (n < 0) continue;
    if (board[n] == 0) return true;
    int beyond = step(n, d);
    if (beyond >= 0 && board[beyond] == 0) return true;
  }
  return false;
}

template <class Cell>
inline void markSlides(int from, int* marks, const Cell* board, int* parents) {
  if (!isHole(from)) return;
  parents[from] = -1;
  for (int d = 0; d < 6; ++d) {
    int n = step(from, d);
    if (n >= 0 && board[n] == 0) {
      marks[n] = 1;
      parents[n] = from;
    }
  }
}

// Breadth first over jump landings. With stopAt >= 0 the search ends as soon
// as that hole is reached and returns true. Each hole joins the queue at most
// once (its mark goes from 0 to 1), so 121 entries suffice.
template <class Cell>
inline bool markJumps(int from, int* marks, const Cell* board, int* parents, bool allowEmpty,
                      int stopAt = -1) {
  if (!isHole(from)) return false;
  int queue[kHoleCount];
  int head = 0, tail = 0;
  queue[tail++] = from;
  marks[from] = 1;
  parents[from] = -1;
  while (head < tail) {
    int h = queue[head++];
    marks[h] = 2;
    for (int d = 0; d < 6; ++d) {
      int l = jumpLanding(board, h, d, allowEmpty, from);
      if (l < 0 || marks[l] != 0) continue;
      marks[l] = 1;
      parents[l] = h;
      if (l == stopAt) return true;
      queue[tail++] = l;
    }
  }
  return false;
}

}  // namespace board_detail
