/*
 * Plays computer line-ups against each other to collect rotated boards, then times a player on
 * them and in a six-seat game against itself. The chosen moves are folded into a checksum, while
 * time and search counts stay out of it, so two runs can be compared by their moves alone. The
 * full bench fills the player table first, then builds a fresh set of positions for each jump
 * rule.
 */
#include "board/players_positions.h"

#include <chrono>

#include "board/kinds.h"
#include "board/move_path.h"
#include "board/players.h"
#include "board/rules.h"
#include "board/turns.h"

std::vector<PlayerPosition> midgamePositions(bool allowEmpty) {
  // Mixed line-ups so that positions come from every player's style; two to
  // six seats.
  static constexpr std::array<int, 6> kLineUps[] = {
      {5, 5, 5, 5, 5, 5},   {4, 2, 1, 5, 4, 2},  {5, -1, -1, 4, -1, -1}, {2, -1, 5, -1, 1, -1},
      {1, 4, -1, 5, 2, -1}, {3, 5, 4, -1, 5, 1}, {4, 4, 4, 4, 4, 4},     {2, 2, -1, 2, 2, -1},
  };
  std::vector<PlayerPosition> positions;
  for (const auto& lineUp : kLineUps) {
    LocalTurns game(lineUp, allowEmpty);
    int turn = 0;
    while (!game.isGameOver() && game.roundCount() <= 80) {
      LocalTurns::Turn t = game.playComputerTurn(80);
      if (t.stopped) break;
      // Every fifth turn from round 8 on, while the seat to move still plays.
      int seat = game.upcomingSeat();
      // The counter comes last so that only turns passing the other tests advance it: the 5th,
      // 10th and 15th such turn of a game are kept.
      if (seat == 0 || game.hasFinished(seat) || game.roundCount() < 8 || ++turn % 5 != 0) continue;
      PlayerPosition p;
      p.seat = seat;
      rotateBoard(seat - 1, game.board(), p.board.data());
      positions.push_back(p);
    }
  }
  return positions;
}

namespace {
// FNV-1a over 32-bit values.
struct Checksum {
  uint64_t value = 1469598103934665603ull;
  void add(int v) {
    for (int i = 0; i < 4; ++i) {
      // Low byte first through an unsigned value, so -1 adds four 0xFF bytes whatever the
      // machine's byte order.
      value ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
      value *= 1099511628211ull;
    }
  }
};
}  // namespace

PlayerBenchResult benchPlayer(int kind, const std::vector<PlayerPosition>& positions, bool allowEmpty) {
  using Clock = std::chrono::steady_clock;
  PlayerBenchResult result;
  Checksum sum;
  auto start = Clock::now();
  for (const PlayerPosition& p : positions) {
    MovePath path;
    // Needs loadplayers to have run, as the move pointer is null before. The count is read right
    // after, since the next search overwrites it.
    players[kind].move(p.seat, 0, 0, p.board.data(), path.data(), allowEmpty);
    result.searched += players_detail::lastSearchCount();
    for (int i = 0, n = path.length(); i < n; ++i) sum.add(path[i]);
    // Marks where a path ends: without it, 3 5 then 7 9 would hash like 3 5 7 then 9.
    sum.add(-1);
    ++result.moves;
  }
  LocalTurns game({kind, kind, kind, kind, kind, kind}, allowEmpty);
  while (true) {
    LocalTurns::Turn turn = game.playComputerTurn(1000);
    if (turn.stopped) break;
    if (!turn.move.valid()) continue;
    ++result.moves;
    result.searched += players_detail::lastSearchCount();
    sum.add(turn.move.from);
    sum.add(turn.move.to);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.checksum = sum.value;
  return result;
}

uint64_t benchAllPlayers(BenchReport report) {
  loadplayers();
  Checksum total;
  for (bool emptyJump : {false, true}) {
    std::vector<PlayerPosition> positions = midgamePositions(emptyJump);
    for (int kind = 1; kind <= 5; ++kind) {
      PlayerBenchResult r = benchPlayer(kind, positions, emptyJump);
      if (report != nullptr) report(emptyJump, kind, positions.size(), r);
      // add takes 32 bits, so the checksum goes in as two halves.
      total.add(static_cast<int>(r.checksum));
      total.add(static_cast<int>(r.checksum >> 32));
    }
  }
  return total.value;
}
