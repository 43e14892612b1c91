#include "board/kinds.h"

#include <cstring>
#include <mutex>

#include "board/expert.h"
#include "board/players.h"

PlayerRecord players[kPlayerTableSize] = {};

const PlayerRecord kHumanPlayer = {"Human", humanMoveFunc};

int humanMoveFunc(int, int, int, const int*, int*, bool) { return 0; }

namespace {
void setRecord(PlayerRecord& record, const char* name, MoveFunc move) {
  std::memset(record.name, 0, sizeof record.name);
  std::strncpy(record.name, name, sizeof record.name - 1);
  record.move = move;
}
}  // namespace

void loadplayers() {
  // Once: the game server's loops start games on threads of their own, and a table written
  // again while another thread reads it is a race even with the same values.
  static std::once_flag once;
  std::call_once(once, [] {
    players[0] = kHumanPlayer;
    setRecord(players[1], "Dull", move_dull);
    setRecord(players[2], "Jumper", move_jumper);
    setRecord(players[3], "Radical", move_radical);
    setRecord(players[4], "Rational", move_rational);
    setRecord(players[5], "Master", move_smart);
    setRecord(players[kKindExpert], "Expert", move_expert);
    setRecord(players[kKindCount], "", nullptr);
  });
}

int kindByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  for (int k = 0; k < kKindCount; ++k) {
    if (std::strncmp(players[k].name, name, kPlayerNameSize) == 0) return k;
  }
  return -1;
}
