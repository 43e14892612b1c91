#include "server/bot_moves.h"

#include "board/rules.h"

namespace srv {

void chooseBotMove(const LocalTurns& turns, bool emptyJump, int& from, int& to) {
  // The players read the process-wide rule; the server runs on one thread, so setting it
  // for the call is the room's choice.
  setAllowEmptyJump(emptyJump);
  LocalMove m = turns.computeMove();
  from = m.valid() ? m.from : -1;
  to = m.valid() ? m.to : -1;
}

void chooseAutoMove(const __tagCNCheckersBoard& board, int seat, bool emptyJump, int& from, int& to) {
  uint8_t f = 255, t = 255;
  CNCheckersRule_GetAutoTrace(board, static_cast<uint8_t>(seat), &f, &t, emptyJump ? 1 : 0);
  from = f < kHoleCount ? f : -1;
  to = t < kHoleCount ? t : -1;
}

}  // namespace srv
