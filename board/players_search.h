#pragma once
// Internals shared by the computer players and their faster jump search.
#include "board/players.h"

namespace players_detail {

inline constexpr float kNoScore = -100000.0f;
inline constexpr int kSqrtTableSize = 2048;

// Directions a jump chain tries from `hole`: forward towards the centre,
// forward away, sideways away, sideways towards, back towards, back away.
inline constexpr int kLeftOrder[6] = {1, 0, 5, 2, 3, 4};
inline constexpr int kRightOrder[6] = {0, 1, 2, 5, 4, 3};
inline const int* jumpOrder(int hole) { return g_lookup[hole][1] <= 12 ? kLeftOrder : kRightOrder; }

// The scan of row r + 1 from one side towards column c (lower columns when
// lowerSide); true when it stops on an empty hole.
bool scanRowAhead(const int* board, int r, int c, bool lowerSide);
// sqrt of a whole number in single precision, from a table.
float sqrtOfInt(int n);
float evalMove(Eval eval, int start, int end);
void runSlider(Eval eval, const int* board, int* bestPath, const int* marbles, float* bestValue);
void setSearchCount(long n);

// Distances of each of the ten marbles to the target holes 120, 119, ..., 111.
struct TargetDistances {
  float d[kMarbleCount][kMarbleCount];
  bool present[kMarbleCount];
};
void fillTargetDistances(int marble, float* out);
void fillAllDistances(const int* marbles, TargetDistances& dist);
float greedyPotential(const TargetDistances& dist);
// "Master"'s best destination of marbles[k]; dist holds all ten marbles and
// is restored.
float bestForMarble(const int* marbles, int k, const int* board, int* path, TargetDistances& dist,
                    bool allowEmpty);

// The move of "Rational" (kMm) or "Jumper"/"Radical" (kRobo): the same move
// as referenceSearchMove.
int fastSearchMove(Eval eval, int seat, const int* board, int* path, bool allowEmpty);
// Chains searched in the plain order before the backward search takes over
// (which tests set to 0 to compare both with the plain search).
inline constexpr long kDefaultForwardBudget = 500;
void setForwardBudget(long nodes);

}  // namespace players_detail
