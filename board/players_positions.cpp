#include "board/players_positions.h"

#include "board/rules.h"
#include "board/turns.h"

std::vector<PlayerPosition> midgamePositions() {
  // Mixed line-ups so that positions come from every player's style; two to
  // six seats.
  static constexpr std::array<int, 6> kLineUps[] = {
      {5, 5, 5, 5, 5, 5},   {4, 2, 1, 5, 4, 2},  {5, -1, -1, 4, -1, -1}, {2, -1, 5, -1, 1, -1},
      {1, 4, -1, 5, 2, -1}, {3, 5, 4, -1, 5, 1}, {4, 4, 4, 4, 4, 4},     {2, 2, -1, 2, 2, -1},
  };
  std::vector<PlayerPosition> positions;
  for (const auto& lineUp : kLineUps) {
    LocalTurns game(lineUp);
    int turn = 0;
    while (!game.isGameOver() && game.roundCount() <= 80) {
      LocalTurns::Turn t = game.playComputerTurn(80);
      if (t.stopped) break;
      // Every fifth turn from round 8 on, while the seat to move still plays.
      int seat = game.upcomingSeat();
      if (seat == 0 || game.hasFinished(seat) || game.roundCount() < 8 || ++turn % 5 != 0) continue;
      PlayerPosition p;
      p.seat = seat;
      rotateBoard(seat - 1, game.board(), p.board.data());
      positions.push_back(p);
    }
  }
  return positions;
}
