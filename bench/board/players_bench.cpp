// Computer players over a fixed set of midgame positions, and a whole
// six-seat "Master" game. "Expert" (kind 6) searches under a node budget:
// its median and slowest move over the positions are the figures to watch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "board/kinds.h"
#include "board/players.h"
#include "board/players_positions.h"
#include "board/rules.h"
#include "board/turns.h"

namespace {

const std::vector<PlayerPosition>& positionsFor(bool emptyJump) {
  static std::vector<PlayerPosition> sets[2];
  static bool made[2] = {false, false};
  if (!made[emptyJump]) {
    loadplayers();
    sets[emptyJump] = midgamePositions(emptyJump);
    made[emptyJump] = true;
  }
  return sets[emptyJump];
}

// Best of a few runs of one position, in microseconds.
double timeOne(MoveFunc move, const PlayerPosition& p, bool emptyJump) {
  using Clock = std::chrono::steady_clock;
  double best = 1e18;
  for (int rep = 0; rep < 5; ++rep) {
    int path[kPathSize];
    auto start = Clock::now();
    move(p.seat, 0, 0, p.board.data(), path, emptyJump);
    benchmark::DoNotOptimize(path);
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return best;
}

// Every position through `move` per iteration, then each position timed on
// its own for the median and the slowest.
void runOverPositions(benchmark::State& state, MoveFunc move, const std::vector<PlayerPosition>& positions,
                      bool emptyJump, const char* label) {
  for (auto _ : state) {
    for (const PlayerPosition& p : positions) {
      int path[kPathSize];
      move(p.seat, 0, 0, p.board.data(), path, emptyJump);
      benchmark::DoNotOptimize(path);
    }
  }
  std::vector<double> each;
  for (const PlayerPosition& p : positions) each.push_back(timeOne(move, p, emptyJump));
  std::sort(each.begin(), each.end());
  state.counters["median_us"] = each[each.size() / 2];
  state.counters["max_us"] = each.back();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
  state.SetLabel(label);
}

void BM_PlayerMove(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  bool emptyJump = state.range(1) != 0;
  const auto& positions = positionsFor(emptyJump);
  runOverPositions(state, players[kind].move, positions, emptyJump, players[kind].name);
  state.counters["positions"] = static_cast<double>(positions.size());
}
BENCHMARK(BM_PlayerMove)->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, 1}})->ArgNames({"kind", "emptyJump"});

// Boards made to give a searching player millions of jump chains: one jump
// lattice empty round the player's marble, the other holes mostly taken.
std::vector<PlayerPosition> crowdedPositions() {
  std::vector<PlayerPosition> out;
  uint32_t x = 2024;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7fff; };
  for (int n = 0; n < 200; ++n) {
    PlayerPosition p;
    p.seat = 1;
    int start = static_cast<int>(next() % kHoleCount);
    int r0 = g_lookup[start][0], c0 = g_lookup[start][1];
    int filled = 40 + static_cast<int>(next() % 60), own = 0;
    for (int h = 0; h < kHoleCount; ++h) {
      int r = g_lookup[h][0], c = g_lookup[h][1];
      if ((r - r0) % 2 == 0 && ((c - r) - (c0 - r0)) % 4 == 0) continue;
      if (static_cast<int>(next() % 100) >= filled) continue;
      int seat = static_cast<int>(next() % 6) + 1;
      if (seat == 1 && ++own > 9) seat = 2;
      p.board[h] = seat;
    }
    p.board[start] = 1;
    out.push_back(p);
  }
  return out;
}

void BM_CrowdedJumpSearch(benchmark::State& state) {
  loadplayers();
  static const std::vector<PlayerPosition> positions = crowdedPositions();
  int kind = static_cast<int>(state.range(0));
  runOverPositions(state, players[kind].move, positions, state.range(1) != 0, players[kind].name);
}
BENCHMARK(BM_CrowdedJumpSearch)->ArgsProduct({{2, 4, 6}, {0, 1}})->ArgNames({"kind", "emptyJump"});

void BM_MasterSixSeatGame(benchmark::State& state) {
  loadplayers();
  bool emptyJump = state.range(0) != 0;
  int moves = 0;
  for (auto _ : state) {
    LocalTurns game({5, 5, 5, 5, 5, 5}, emptyJump);
    moves = 0;
    while (true) {
      LocalTurns::Turn turn = game.playComputerTurn(1000);
      if (turn.stopped) break;
      moves += turn.move.valid();
    }
    benchmark::DoNotOptimize(moves);
  }
  state.counters["moves"] = moves;
}
BENCHMARK(BM_MasterSixSeatGame)->Arg(0)->Arg(1)->ArgName("emptyJump")->Unit(benchmark::kMillisecond);

}  // namespace
