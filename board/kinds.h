#pragma once
// Player kinds of a seat: -1 none, 0 a human, 1..6 the computer players.
#include <cstddef>

// A computer player: (seat number, two values without effect, board rotated
// so that the seat plays from holes 0..9 towards 111..120, path buffer of 100
// entries, whether long empty jumps are allowed). Writes the chosen move (or
// an empty path) and returns 0.
using MoveFunc = int (*)(int seat, int reserved1, int reserved2, const int* board, int* path,
                         bool allowEmpty);

inline constexpr int kPlayerNameSize = 24;
inline constexpr int kPlayerTableSize = 10;
inline constexpr int kKindNone = -1;
inline constexpr int kKindHuman = 0;
inline constexpr int kKindCount = 7;  // kinds 0..6 play; anything else is an empty seat
inline constexpr int kKindExpert = 6;

struct PlayerRecord {
  char name[kPlayerNameSize];
  MoveFunc move;
};

// Kinds 0..7 once loadplayers has run; 7 is the terminator (empty name).
extern PlayerRecord players[kPlayerTableSize];
// The record kind 0 is copied from.
extern const PlayerRecord kHumanPlayer;

// Humans move by touch; the turn loop never calls this.
int humanMoveFunc(int seat, int reserved1, int reserved2, const int* board, int* path, bool allowEmpty);
void loadplayers();

// True for kinds 0..6 (compared unsigned, so -1 is no player).
inline bool isValidPlayer(int kind) {
  return static_cast<unsigned>(kind) < static_cast<unsigned>(kKindCount);
}
inline bool isComputerKind(int kind) { return kind >= 1 && kind < kKindCount; }

// The kind whose name is `name` (after loadplayers), or -1.
int kindByName(const char* name);
