#pragma once
// Move rules over board arrays: 121 ints, 0 for empty or the seat number.
#include <cstdint>

#include "board/geometry.h"

namespace board_detail {
struct RotationTable {
  int32_t rows[6][kHoleCount];
};
// Row 1 turns the star by one seat; row k is row 1 applied k times, row 0
// the identity.
constexpr RotationTable makeRotationTable() {
  constexpr int32_t kOneTurn[kHoleCount] = {
      22,  21,  34,  20,  33,  45,  19, 32, 44, 55,  0,   2,   5,   9,   18, 31, 43, 54, 64, 74, 85,
      97,  110, 1,   4,   8,   17,  30, 42, 53, 63,  73,  84,  96,  109, 3,  7,  16, 29, 41, 52, 62,
      72,  83,  95,  108, 6,   15,  28, 40, 51, 61,  71,  82,  94,  107, 14, 27, 39, 50, 60, 70, 81,
      93,  106, 13,  26,  38,  49,  59, 69, 80, 92,  105, 114, 12,  25,  37, 48, 58, 68, 79, 91, 104,
      113, 117, 11,  24,  36,  47,  57, 67, 78, 90,  103, 112, 116, 119, 10, 23, 35, 46, 56, 66, 77,
      89,  102, 111, 115, 118, 120, 65, 76, 88, 101, 75,  87,  100, 86,  99, 98,
  };
  RotationTable t{};
  for (int i = 0; i < kHoleCount; ++i) {
    t.rows[0][i] = i;
    t.rows[1][i] = kOneTurn[i];
  }
  for (int k = 2; k < 6; ++k)
    for (int i = 0; i < kHoleCount; ++i) t.rows[k][i] = kOneTurn[t.rows[k - 1][i]];
  return t;
}
inline constexpr RotationTable kRotation = makeRotationTable();
}  // namespace board_detail

// Row k shows the board from seat index k: entry i is the real hole playing
// hole i.
inline constexpr const int32_t (&rMat)[6][kHoleCount] = board_detail::kRotation.rows;

// rotated[i] = board[rMat[k][i]].
void rotateBoard(int k, const int* board, int* rotated);
// Maps each hole of the path through rMat[k]: a path found on
// rotateBoard(k, ...) becomes one of real holes.
void rotateMove(int k, int* path);

bool isSlide(int row1, int col1, int row2, int col2);
// Landing hole of one jump from `from` in direction `dir`, or -1. With
// allowEmpty the jumped marble may stand n holes away, landing 2n away.
int findJumpMarble(const int* board, int from, int dir, bool allowEmpty);

// The caller clears marks and parents (121 entries each); slides first, then
// jumps, may share the arrays. marks: 1 found, 2 explored jump landing/origin.
void findAllSlides(int from, int* marks, const int* board, int* parents);
// Every hole reached by a chain of jumps; the moving marble's own hole counts
// as empty. Long jumps with allowEmpty.
void findAllJumps(int from, int* marks, const int* board, int* parents, bool allowEmpty);
// Writes the path origin..dest (then -1) from parents; returns dest.
int generateMoves(int dest, const int* parents, int* path);

// An empty neighbour or a short jump exists.
bool canMove(int from, const int* board);
// `seat` when all ten of its marbles are in its target, else 0.
int checkEnd(int seat, const int* board);
