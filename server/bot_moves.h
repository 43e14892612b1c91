#pragma once
// The two ways the server moves for a seat: a computer player's own choice, and the
// automatic trace that plays a person's seat on a time-out or on request.
#include "board/byte_rules.h"
#include "board/rand48.h"
#include "board/turns.h"

namespace srv {

// The current seat's computer player; from and to stay -1 when it finds no move.
// The game's turns carry the room's empty-jump choice.
void chooseBotMove(const LocalTurns& turns, int& from, int& to);
void chooseAutoMove(const proto::CheckersBoard& board, int seat, bool emptyJump, Rand48& random, int& from,
                    int& to);

}  // namespace srv
