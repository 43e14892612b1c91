#include <benchmark/benchmark.h>

#include "board/rules.h"

BENCHMARK_MAIN();
