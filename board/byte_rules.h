#pragma once
// The same rules over the 121-byte board record the board layer keeps, plus
// the automatic move choice for the online table.
#include <cstdint>

#include "board/geometry.h"
#include "board/rand48.h"
#include "board/rules.h"

namespace proto {
struct CheckersBoard {
  uint8_t cells[kHoleCount];
  uint8_t& operator[](int hole) { return cells[hole]; }
  uint8_t operator[](int hole) const { return cells[hole]; }
  bool operator==(const CheckersBoard&) const = default;
};
}  // namespace proto
static_assert(sizeof(proto::CheckersBoard) == kHoleCount);

// Home holes of seats 1..6; row 0 is zeros. The same table as kOrigins.
inline constexpr const int (&marbleIndexs)[7][10] = kOrigins;

inline constexpr uint8_t kMoveIllegal = 0x80;

// Clears the board and puts seats[1..count] into their homes; seats[0] is not
// read, and a value outside 1..6 puts no marbles.
void InitCNCheckersBoard(proto::CheckersBoard& board, const uint8_t* seats, uint8_t count);
void rotateBoard(int k, const proto::CheckersBoard& board, proto::CheckersBoard& rotated);
int findJumpMarble(const proto::CheckersBoard& board, int from, int dir, bool allowEmpty);
bool canMove(int from, const proto::CheckersBoard& board);
void findAllSlides(int from, int* marks, const proto::CheckersBoard& board, int* parents);
// Long jumps only when emptyJump == 1.
void findAllJumps(int from, int* marks, const proto::CheckersBoard& board, int* parents, int emptyJump);
// Shortest jump chain from path[0] to dest written into path; path untouched
// when dest cannot be reached.
void findjump(const proto::CheckersBoard& board, int* path, int dest, bool allowEmpty);
// 0 when from -> to is one legal move, else kMoveIllegal. Long jumps only when
// emptyJump == 1.
uint8_t CNCheckersRule_Move(const proto::CheckersBoard& board, uint8_t from, uint8_t to, uint8_t emptyJump);

// The automatic move choice. Its scores carry noise drawn from `random`.
// Score of a move in the rotated frame.
float calcWeight(int rowTo, int colTo, int rowFrom, int colFrom, Rand48& random);
// Best destination of the marble on `from` (never a corner hole); writes its
// path (100 entries) and returns its score, -100000 when there is none.
float autoTraceBestForMarble(const proto::CheckersBoard& board, int from, int* path, int emptyJump,
                             Rand48& random);
// Best move of `seat` on a rotated board; path[0] stays -1 when none.
void autoTraceMove(int seat, const proto::CheckersBoard& board, int* path, int emptyJump, Rand48& random);
// First and last hole of the seat's chosen move on the real board; 255 to both
// when the seat has no move (or is not a seat).
void CNCheckersRule_GetAutoTrace(const proto::CheckersBoard& board, uint8_t seat, uint8_t* fromOut,
                                 uint8_t* toOut, int emptyJump, Rand48& random);
