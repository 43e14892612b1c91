#pragma once
// Where the holes lie on the board picture (its own coordinates: origin lower
// left, y up, centre hole at (640, 640)), and back. Header only, without the
// engine, so that tools can map points as the board view does.
#include <cmath>

#include "board/geometry.h"

struct BoardPoint {
  float x = 0;
  float y = 0;
};

inline constexpr BoardPoint kGridOffSet{93.0f, -27.0f};
inline constexpr BoardPoint kGridDiff{40.58f, 70.25f};  // column spacing, row spacing

// Lattice <-> picture, in single precision with truncation toward zero. The
// picture was laid out with these float products truncated; keep the
// arithmetic in float so every hole lands on the same pixel.
inline int CtoX(int col) {
  float x = std::trunc(static_cast<float>(col) * kGridDiff.x) + kGridOffSet.x + kGridDiff.x * 0.5f;
  return static_cast<int>(std::trunc(x));
}

inline int RtoY(int row) {
  float y = std::trunc(static_cast<float>(row) * kGridDiff.y) + kGridOffSet.y + kGridDiff.y * 0.5f;
  return static_cast<int>(std::trunc(y));
}

inline int XtoC(int x) { return static_cast<int>((static_cast<float>(x) - kGridOffSet.x) / kGridDiff.x); }

inline int YtoR(int y) { return static_cast<int>((static_cast<float>(y) - kGridOffSet.y) / kGridDiff.y); }

// Writes the hole's centre and returns 0; -1 (point untouched) for a non-hole.
inline int toPoint(int hole, BoardPoint* point) {
  if (!isHole(hole)) return -1;
  point->x = static_cast<float>(CtoX(g_lookup[hole][1]));
  point->y = static_cast<float>(RtoY(g_lookup[hole][0]));
  return 0;
}

// The nearest hole within a little over two row spacings, or -1.
inline int fromPoint(BoardPoint point) {
  // Far from the picture no hole is near; this also keeps the float to int
  // conversions below in range for any input (NaN fails the test too).
  constexpr float kFar = 100000.0f;
  if (!(std::fabs(point.x) < kFar && std::fabs(point.y) < kFar)) return -1;
  int r = YtoR(static_cast<int>(point.y));
  int c = XtoC(static_cast<int>(point.x));
  float best = 2.1f * kGridDiff.y;
  int result = -1;
  for (int i = r - 2; i <= r + 2; ++i) {
    for (int j = c - 5; j <= c + 5; ++j) {
      int hole = fromrc(i, j);
      if (hole < 0) continue;
      float dx = point.x - static_cast<float>(CtoX(j));
      float dy = point.y - static_cast<float>(RtoY(i));
      float d = std::sqrt(dx * dx + dy * dy);
      if (d < best) {
        best = d;
        result = hole;
      }
    }
  }
  return result;
}
