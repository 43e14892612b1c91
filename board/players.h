#pragma once
// The five computer players of a local game and the operations they share.
// All work in the rotated frame (own home holes 0..9, target 111..120, far
// tip hole 120), on stack arrays, deterministically.
#include "board/geometry.h"
#include "board/kinds.h"

inline constexpr int kMarbleCount = 10;

// Holes of `seat`'s marbles in increasing order (at most ten); the rest of the
// ten entries become -1. Returns how many were found.
int listMarbles(int seat, const int* board, int* marbles);

// Distance to the far tip (17, 13) in lattice units.
float tipDistance(int hole);

// Value of a move path (origin first, ending with -1).
float mmevalmove(const int* path);
float roboEvalMove(const int* path);

// True when `hole` is one of the path's holes.
bool mmInMove(int hole, const int* path);
bool roboInMove(int hole, const int* path);

// Choose one slide; when found, writes it as a two-hole path and its value.
void mmslider(const int* board, int* bestPath, const int* marbles, float* bestValue);
void roboslider(const int* board, int* bestPath, const int* marbles, float* bestValue);

// Exhaustive depth-first search of jump chains extending path[0..depth-1]
// (followed by -1); keeps the last chain whose value is >= *bestValue. The
// marble's own hole counts as empty, as in the move rules.
void mmfindjump(int* path, const int* board, int depth, int* bestPath, float* bestValue, bool allowEmpty);
void robofindjump(int* path, const int* board, int depth, int* bestPath, float* bestValue, bool allowEmpty);

// Placement value of ten marbles (entries below 0 are skipped): minus the
// total greedy travel to the target holes 120..111.
float calcPotential(const int* marbles);
// Best destination of marbles[k] (never a corner hole), valued with the
// marble moved there; writes its path and returns its score, or -100000 when
// it has none.
float findBestMovesForMarble(const int* marbles, int k, const int* board, int* path, bool allowEmpty);

int move_dull(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);
int move_jumper(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);
int move_radical(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);
int move_rational(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);
int move_smart(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);

namespace players_detail {
enum class Eval { kMm, kRobo };
// The searching players as the plain exhaustive search does them; the move
// functions return the same move faster.
int referenceSearchMove(Eval eval, int seat, const int* board, int* path, bool allowEmpty);
// Positions examined by the last move of the calling thread (jump-search
// nodes, or destinations for "Master"), for the bench.
long lastSearchCount();
}  // namespace players_detail
