#pragma once
// Star board of 121 holes: numbering, lattice and seats. Plain data and pure
// functions.
#include <cstdint>

inline constexpr int kHoleCount = 121;
inline constexpr int kRowCount = 17;
inline constexpr int kColCount = 25;
inline constexpr int kPathSize = 100;  // entries of a move path buffer
inline constexpr int kCentreHole = 60;

inline bool isHole(int hole) { return static_cast<unsigned>(hole) < static_cast<unsigned>(kHoleCount); }

// Per row 1..17 (index row - 1): first column, last column, first hole.
inline constexpr int kRowFirstCol[kRowCount] = {13, 12, 11, 10, 1, 2, 3, 4, 5, 4, 3, 2, 1, 10, 11, 12, 13};
inline constexpr int kRowLastCol[kRowCount] = {13, 14, 15, 16, 25, 24, 23, 22, 21,
                                               22, 23, 24, 25, 16, 15, 14, 13};
inline constexpr int kRowFirstHole[kRowCount] = {0,  1,  3,  6,  10,  23,  35,  46, 56,
                                                 65, 75, 86, 98, 111, 115, 118, 120};

// (row, column) of each hole.
extern const int32_t g_lookup[kHoleCount][2];

// Neighbour directions as (row step, column step): 0 up-left, 1 up-right,
// 2 right, 3 down-right, 4 down-left, 5 left (row 1 drawn at the bottom).
inline constexpr int hexaOffSet[6][2] = {{1, -1}, {1, 1}, {0, 2}, {-1, 1}, {-1, -1}, {0, -2}};

// Home holes of seats 1..6 in increasing order; row 0 is no seat (zeros).
inline constexpr int kOrigins[7][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {19, 20, 21, 22, 32, 33, 34, 44, 45, 55},
    {74, 84, 85, 95, 96, 97, 107, 108, 109, 110},
    {111, 112, 113, 114, 115, 116, 117, 118, 119, 120},
    {65, 75, 76, 86, 87, 88, 98, 99, 100, 101},
    {10, 11, 12, 13, 23, 24, 25, 35, 36, 46},
};

// The tips of the four side points and their two inner neighbours.
inline constexpr int kCornerCount = 12;
inline constexpr int arrCornors[kCornerCount] = {10, 11, 23, 21, 22, 34, 86, 98, 99, 97, 109, 110};

namespace board_detail {
// arrCornors as a lookup by hole: the players test it for every destination.
struct CornerTable {
  bool is[kHoleCount];
};
constexpr CornerTable makeCornerTable() {
  CornerTable t{};
  for (int h : arrCornors) t.is[h] = true;
  return t;
}
inline constexpr CornerTable kCorners = makeCornerTable();
}  // namespace board_detail

inline bool isCornerHole(int hole) { return isHole(hole) && board_detail::kCorners.is[hole]; }

inline bool isValidSeat(int seat) { return seat >= 1 && seat <= 6; }
// The seat whose home is the target of `seat`: 1-4, 2-5, 3-6.
inline int targetSeat(int seat) { return ((seat + 2) % 6) + 1; }

// The hole at (row, col), or -1.
int fromrc(int row, int col);
// Writes the hole's row and column and returns 0; -1 with (0, 0) for a non-hole.
int torc(int hole, int* row, int* col);
// The neighbour of `hole` in direction `dir`, or -1 (table lookup).
int neighbourHole(int hole, int dir);
