// Computer-player commands: move, selfplay, bench.
#include <cstdio>
#include <string>
#include <vector>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/players.h"
#include "board/players_positions.h"
#include "board/rules.h"
#include "board/turns.h"
#include "board_arg.h"
#include "cli.h"
#include "kinds_arg.h"

namespace cli {
namespace {

// The player is given the board turned by seat - 1 steps, none for seat 1 and three for seat 4,
// and so finds its path in the turned board's holes.
int runMove(const Args& args) {
  loadplayers();
  int kind = computerKind(args.get("kind"), "--kind");
  int seat = parseSeat(args.get("seat"), "--seat");
  BoardArray board = parseBoard(args.get("board"));
  int rotated[kHoleCount];
  rotateBoard(seat - 1, board.data(), rotated);
  MovePath path;
  players[kind].move(seat, 0, 0, rotated, path.data(), args.has("empty-jump"));
  // Turns the path back by the same steps; without this the printed holes would not be those of
  // the board the user gave.
  rotateMove(seat - 1, path.data());
  std::string text = formatPath(path);
  // Having no move is a valid answer and still exits with 0.
  std::printf("%s\n", text.empty() ? "none" : text.c_str());
  return 0;
}

int runSelfplay(const Args& args) {
  loadplayers();
  std::array<int, 6> kinds = parseKinds(args.get("kinds"));
  int maxRounds = static_cast<int>(args.getIntOr("max-rounds", 1, 1000000, 1000));
  LocalTurns game(kinds, args.has("empty-jump"));
  // Runs until the game reports itself stopped. A turn without a valid move prints nothing and
  // does not end the loop.
  while (true) {
    LocalTurns::Turn turn = game.playComputerTurn(maxRounds);
    if (turn.stopped) break;
    if (turn.move.valid()) std::printf("%d %d %d %d\n", turn.round, turn.seat, turn.move.from, turn.move.to);
  }
  std::array<FinishRecord, 6> order;
  // n says how many entries were filled; the rest of the array is not to be read.
  int n = game.finishOrder(order);
  for (int i = 0; i < n; ++i)
    std::printf("finished %d place %d round %d\n", order[i].seat, order[i].place, order[i].round);
  // Lists seats that were playing but did not get home, as can happen at the round limit. Seats
  // not in the game are skipped.
  for (int seat = 1; seat <= 6; ++seat)
    if (game.inGame(seat) && !game.hasFinished(seat)) std::printf("unfinished %d\n", seat);
  return 0;
}

// Called back by benchAllPlayers with one result at a time. The heading is tied to kind 1, so it
// stands above a group only while kind 1 is reported first in it.
void printResult(bool emptyJump, int kind, size_t positions, const PlayerBenchResult& r) {
  if (kind == 1) std::printf("empty-jump %s: %zu positions\n", emptyJump ? "on" : "off", positions);
  std::printf("%-8s moves %6ld searched %9ld time %9.3f ms moves/s %10.0f checksum %016llx\n",
              players[kind].name, r.moves, r.searched, r.seconds * 1e3,
              r.seconds > 0 ? r.moves / r.seconds : 0.0, static_cast<unsigned long long>(r.checksum));
}

int runBench(const Args&) {
  uint64_t checksum = benchAllPlayers(printResult);
  std::printf("checksum %016llx\n", static_cast<unsigned long long>(checksum));
  return 0;
}

Registrar moveCommand({"move",
                       "move --kind NAME --seat S --board B [--empty-jump]",
                       {"kind", "seat", "board"},
                       {"empty-jump"},
                       runMove});
Registrar selfplayCommand({"selfplay",
                           "selfplay --kinds K1,K2,K3,K4,K5,K6 [--empty-jump] [--max-rounds N]",
                           {"kinds", "max-rounds"},
                           {"empty-jump"},
                           runSelfplay});
Registrar benchCommand({"bench", "bench", {}, {}, runBench});

}  // namespace
}  // namespace cli
