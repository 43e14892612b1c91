/*
 * Converts between hole numbers, lattice cells and picture coordinates. Hole to cell reads a
 * table, cell to hole is calculated from per-row limits, and the two must stay exact inverses.
 * Finding the hole under a point builds on both: it estimates a cell and then measures distances
 * to the holes around it.
 */
#include "board/geometry.h"

#include <cmath>

// Holes run row by row with columns two apart, which the arithmetic in `fromrc` depends on.
const int32_t g_lookup[kHoleCount][2] = {
    {1, 13},  {2, 12},  {2, 14},  {3, 11},  {3, 13},  {3, 15},  {4, 10},  {4, 12},  {4, 14},  {4, 16},
    {5, 1},   {5, 3},   {5, 5},   {5, 7},   {5, 9},   {5, 11},  {5, 13},  {5, 15},  {5, 17},  {5, 19},
    {5, 21},  {5, 23},  {5, 25},  {6, 2},   {6, 4},   {6, 6},   {6, 8},   {6, 10},  {6, 12},  {6, 14},
    {6, 16},  {6, 18},  {6, 20},  {6, 22},  {6, 24},  {7, 3},   {7, 5},   {7, 7},   {7, 9},   {7, 11},
    {7, 13},  {7, 15},  {7, 17},  {7, 19},  {7, 21},  {7, 23},  {8, 4},   {8, 6},   {8, 8},   {8, 10},
    {8, 12},  {8, 14},  {8, 16},  {8, 18},  {8, 20},  {8, 22},  {9, 5},   {9, 7},   {9, 9},   {9, 11},
    {9, 13},  {9, 15},  {9, 17},  {9, 19},  {9, 21},  {10, 4},  {10, 6},  {10, 8},  {10, 10}, {10, 12},
    {10, 14}, {10, 16}, {10, 18}, {10, 20}, {10, 22}, {11, 3},  {11, 5},  {11, 7},  {11, 9},  {11, 11},
    {11, 13}, {11, 15}, {11, 17}, {11, 19}, {11, 21}, {11, 23}, {12, 2},  {12, 4},  {12, 6},  {12, 8},
    {12, 10}, {12, 12}, {12, 14}, {12, 16}, {12, 18}, {12, 20}, {12, 22}, {12, 24}, {13, 1},  {13, 3},
    {13, 5},  {13, 7},  {13, 9},  {13, 11}, {13, 13}, {13, 15}, {13, 17}, {13, 19}, {13, 21}, {13, 23},
    {13, 25}, {14, 10}, {14, 12}, {14, 14}, {14, 16}, {15, 11}, {15, 13}, {15, 15}, {16, 12}, {16, 14},
    {17, 13},
};

int fromrc(int row, int col) {
  if (row < 1 || row > kRowCount || col < 1 || col > kColCount) return -1;
  int first = kRowFirstCol[row - 1];
  if (col < first || col > kRowLastCol[row - 1]) return -1;
  // Row and column of a hole are both odd or both even; other cells lie between two holes.
  // Comparing with 0 also handles a remainder of -1.
  if ((row - col) % 2 != 0) return -1;
  // For row 5, column 7 the first column is 1 and the first hole 10, so the result is 10 + 6 / 2 =
  // 13.
  return kRowFirstHole[row - 1] + (col - first) / 2;
}

int torc(int hole, int* row, int* col) {
  if (!isHole(hole)) {
    *row = 0;
    *col = 0;
    return -1;
  }
  *row = g_lookup[hole][0];
  *col = g_lookup[hole][1];
  return 0;
}

int neighbourHole(int hole, int dir) {
  if (!isHole(hole) || dir < 0 || dir > 5) return -1;
  // A step off the star needs no test here, since `fromrc` gives -1 for it. From hole 0 at (1,
  // 13), direction 1 leads to (2, 14), hole 2.
  return fromrc(g_lookup[hole][0] + hexaOffSet[dir][0], g_lookup[hole][1] + hexaOffSet[dir][1]);
}

// The picture was laid out with these float products truncated; keep the
// arithmetic in float so every hole lands on the same pixel.
int CtoX(int col) {
  float x = std::trunc(static_cast<float>(col) * kGridDiff.x) + kGridOffSet.x + kGridDiff.x * 0.5f;
  return static_cast<int>(std::trunc(x));
}

int RtoY(int row) {
  float y = std::trunc(static_cast<float>(row) * kGridDiff.y) + kGridOffSet.y + kGridDiff.y * 0.5f;
  return static_cast<int>(std::trunc(y));
}

// Only a rough inverse of `CtoX`, as the fraction is cut off; `fromPoint` makes up for that by
// searching nearby cells.
int XtoC(int x) { return static_cast<int>((static_cast<float>(x) - kGridOffSet.x) / kGridDiff.x); }

int YtoR(int y) { return static_cast<int>((static_cast<float>(y) - kGridOffSet.y) / kGridDiff.y); }

int toPoint(int hole, BoardPoint* point) {
  // The point is left unchanged for a non-hole, so callers must look at the result first.
  if (!isHole(hole)) return -1;
  point->x = static_cast<float>(CtoX(g_lookup[hole][1]));
  point->y = static_cast<float>(RtoY(g_lookup[hole][0]));
  return 0;
}

int fromPoint(BoardPoint point) {
  // Far from the picture no hole is near; this also keeps the float to int
  // conversions below in range for any input (NaN fails the test too).
  constexpr float kFar = 100000.0f;
  if (!(std::fabs(point.x) < kFar && std::fabs(point.y) < kFar)) return -1;
  int r = YtoR(static_cast<int>(point.y));
  int c = XtoC(static_cast<int>(point.x));
  // Also the reach of the search: a point 2.1 row heights or more from each hole tried gives -1.
  float best = 2.1f * kGridDiff.y;
  int result = -1;
  // The window may run past the board's edge, where `fromrc` returns -1 and the cell is skipped.
  for (int i = r - 2; i <= r + 2; ++i) {
    for (int j = c - 5; j <= c + 5; ++j) {
      int hole = fromrc(i, j);
      if (hole < 0) continue;
      float dx = point.x - static_cast<float>(CtoX(j));
      float dy = point.y - static_cast<float>(RtoY(i));
      float d = std::sqrt(dx * dx + dy * dy);
      // On equal distances the first hole found stays, which is the one in the lower row, then the
      // lower column.
      if (d < best) {
        best = d;
        result = hole;
      }
    }
  }
  return result;
}
