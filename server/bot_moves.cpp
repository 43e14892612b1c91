/*
 * Picks moves for seats without a player's input, from LocalTurns or the board rules, and reports
 * a missing move as -1.
 */
#include "server/bot_moves.h"

#include "board/rules.h"

namespace srv {

void chooseBotMove(const LocalTurns& turns, int& from, int& to) {
  LocalMove m = turns.computeMove();
  from = m.valid() ? m.from : -1;
  to = m.valid() ? m.to : -1;
}

void chooseAutoMove(const proto::CheckersBoard& board, int seat, bool emptyJump, Rand48& random, int& from,
                    int& to) {
  // 255 stands until the rule writes a hole; values from kHoleCount up become -1.
  uint8_t f = 255, t = 255;
  CNCheckersRule_GetAutoTrace(board, static_cast<uint8_t>(seat), &f, &t, emptyJump ? 1 : 0, random);
  from = f < kHoleCount ? f : -1;
  to = t < kHoleCount ? t : -1;
}

}  // namespace srv
