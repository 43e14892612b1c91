#pragma once
// "Expert": a searching computer player. Two seats in game: alpha-beta over
// the difference of both sides' distances to their targets, iterative
// deepening under a node budget. More seats: a race, each own move valued by
// a plan of own moves after the others' greedy replies, and an outright
// finish when the last marbles can all go in. A position and a seed always
// give the same move; a wall-clock cap is only a safety net for slow machines.
#include <cstdint>

struct ExpertBudget {
  long nodes = 6000;       // positions expanded per move
  int maxDepth = 6;        // plies, with two seats
  // Safety net only, far beyond the node budget's time (a few ms here, some 300 ms in an
  // unoptimised sanitizer build): reaching it would make the move depend on the machine.
  double maxMillis = 2000;
  uint32_t seed = 0;       // breaks ties between equally valued moves
};

struct ExpertStats {
  long nodes = 0;
  int depth = 0;  // deepest search completed
};

// Expert's move for `seat` on a board rotated for it (own home 0..9, target
// 111..120), written as a path; an empty path when it has no move.
void expertMove(int seat, const int* board, int* path, bool allowEmpty, const ExpertBudget& budget,
                ExpertStats* stats = nullptr);

// The move function of kind 6, with the default budget.
int move_expert(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);

namespace expert_detail {
// Slide steps from `hole` to the far tip of the target of the seat whose
// frame the board is in.
int tipSteps(int hole);
// The same for the seat `seatsOn` places after it (0..5).
int stepsFor(int seatsOn, int hole);
// The evaluation of one side: larger is worse; 0 once all ten are home.
int sideCost(const int* holes, int count);
}  // namespace expert_detail
