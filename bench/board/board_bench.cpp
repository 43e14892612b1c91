// Move searches on busy midgame boards. The binary's main is here; the
// global operator new (bench/alloc_count.cpp) counts every allocation, so a search loop can show
// that it makes none (the "allocs" counter, per search).
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "bench/alloc_count.h"
#include "board/byte_rules.h"
#include "board/rules.h"

namespace {

struct Position {
  proto::CheckersBoard bytes;
  int cells[kHoleCount];
  int from;
};

// Six "auto" players race for 15 rounds from the opening; every marble of
// the seat to move then gives one search. Fixed seed: the same set each run.
const std::vector<Position>& midgame() {
  static const std::vector<Position> positions = [] {
    const uint8_t seats[] = {0, 1, 2, 3, 4, 5, 6};
    proto::CheckersBoard b;
    InitCNCheckersBoard(b, seats, 6);
    Rand48 random(2024);
    std::vector<Position> out;
    for (int round = 0; round < 30; ++round) {
      for (int seat = 1; seat <= 6; ++seat) {
        if (round >= 15) {
          for (int h = 0; h < kHoleCount; ++h) {
            if (b[h] != seat) continue;
            Position p;
            p.bytes = b;
            for (int i = 0; i < kHoleCount; ++i) p.cells[i] = b[i];
            p.from = h;
            out.push_back(p);
          }
        }
        uint8_t from, to;
        CNCheckersRule_GetAutoTrace(b, static_cast<uint8_t>(seat), &from, &to, 1, random);
        if (from != 0xFF) std::swap(b[from], b[to]);
      }
    }
    return out;
  }();
  return positions;
}

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocationCount() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["positions"] = static_cast<double>(midgame().size());
}

// Runs `search` on one position per iteration, every `stride`-th in turn,
// and reports the allocations it made.
template <class Search>
void overPositions(benchmark::State& state, Search search, size_t stride = 1) {
  const auto& positions = midgame();
  size_t i = 0;
  long before = allocationCount();
  for (auto _ : state) {
    search(positions[i]);
    i = (i + stride) % positions.size();
  }
  reportAllocations(state, before);
}

void BM_SlidesAndJumps(benchmark::State& state) {
  bool allowEmpty = state.range(0) != 0;
  overPositions(state, [allowEmpty](const Position& p) {
    int marks[kHoleCount] = {};
    int parents[kHoleCount] = {};
    findAllSlides(p.from, marks, p.cells, parents);
    findAllJumps(p.from, marks, p.cells, parents, allowEmpty);
    benchmark::DoNotOptimize(marks);
    benchmark::DoNotOptimize(parents);
  });
}
BENCHMARK(BM_SlidesAndJumps)->ArgName("emptyJump")->Arg(0)->Arg(1)->Repetitions(9)->ReportAggregatesOnly();

void BM_ByteSlidesAndJumps(benchmark::State& state) {
  int flag = static_cast<int>(state.range(0));
  overPositions(state, [flag](const Position& p) {
    int marks[kHoleCount] = {};
    int parents[kHoleCount] = {};
    findAllSlides(p.from, marks, p.bytes, parents);
    findAllJumps(p.from, marks, p.bytes, parents, flag);
    benchmark::DoNotOptimize(marks);
    benchmark::DoNotOptimize(parents);
  });
}
BENCHMARK(BM_ByteSlidesAndJumps)
    ->ArgName("emptyJump")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly();

// A move check for every hole of the board from one marble: the work of
// outlining a touched marble's choices through the check alone.
void BM_MoveCheckAllTargets(benchmark::State& state) {
  auto flag = static_cast<uint8_t>(state.range(0));
  overPositions(state, [flag](const Position& p) {
    int legal = 0;
    for (int to = 0; to < kHoleCount; ++to)
      legal +=
          CNCheckersRule_Move(p.bytes, static_cast<uint8_t>(p.from), static_cast<uint8_t>(to), flag) == 0;
    benchmark::DoNotOptimize(legal);
  });
}
BENCHMARK(BM_MoveCheckAllTargets)
    ->ArgName("emptyJump")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_AutoTrace(benchmark::State& state) {
  int flag = static_cast<int>(state.range(0));
  Rand48 random(1);
  overPositions(
      state,
      [flag, &random](const Position& p) {
        uint8_t from, to;
        CNCheckersRule_GetAutoTrace(p.bytes, p.bytes[p.from], &from, &to, flag, random);
        benchmark::DoNotOptimize(from);
        benchmark::DoNotOptimize(to);
      },
      10);
}
BENCHMARK(BM_AutoTrace)->ArgName("emptyJump")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly();

// Control: one allocation per iteration must read allocs=1, so that the 0
// of the searches means something.
void BM_AllocationCounterControl(benchmark::State& state) {
  long before = allocationCount();
  for (auto _ : state) {
    int* p = new int(1);
    benchmark::DoNotOptimize(p);
    delete p;
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_AllocationCounterControl);

}  // namespace

BENCHMARK_MAIN();
