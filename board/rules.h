#pragma once
// Move rules over board arrays: 121 ints, 0 for empty or the seat number.
#include <cstdint>

#include "board/geometry.h"

// Row k shows the board from seat index k: entry i is the real hole playing
// hole i. Row 1 is constant; rows 0 and 2..5 are filled by Init_rMat (which
// loadConstants calls).
extern int32_t rMat[6][kHoleCount];
void Init_rMat();

// The empty-jump setting read by findAllJumps (and the computer players).
// By default an in-memory flag; the shell points the source at its stored
// preference. A null source goes back to the in-memory flag.
using EmptyJumpSource = bool (*)();
void setEmptyJumpSource(EmptyJumpSource source);
void setAllowEmptyJump(bool on);
bool emptyJumpAllowed();

// rotated[i] = board[rMat[k][i]].
void rotateBoard(int k, const int* board, int* rotated);
// Maps each entry before the first negative one through rMat[k].
void rotateMove(int k, int* path);

bool isSlide(int row1, int col1, int row2, int col2);
// Landing hole of one jump from `from` in direction `dir`, or -1. With
// allowEmpty the jumped marble may stand n holes away, landing 2n away.
int findJumpMarble(const int* board, int from, int dir, bool allowEmpty);

// The caller clears marks and parents (121 entries each); slides first, then
// jumps, may share the arrays. marks: 1 found, 2 explored jump landing/origin.
void findAllSlides(int from, int* marks, const int* board, int* parents);
// Every hole reached by a chain of jumps; the moving marble's own hole counts
// as empty. Reads emptyJumpAllowed() once.
void findAllJumps(int from, int* marks, const int* board, int* parents);
// Writes the path origin..dest (then -1) from parents; returns dest.
int generateMoves(int dest, const int* parents, int* path);

// An empty neighbour or a short jump exists.
bool canMove(int from, const int* board);
// `seat` when all ten of its marbles are in its target, else 0.
int checkEnd(int seat, const int* board);
