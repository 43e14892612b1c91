#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzz targets. Prints the time of each stage at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
source "$root/scripts/stages.sh"
bash "$root/scripts/deps.sh"

stage "plain build" bash "$root/scripts/build.sh" build
stage "plain tests" ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

stage "sanitizer build" bash "$root/scripts/build.sh" build-asan -DSTERN_SANITIZE=ON -DSTERN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 stage "sanitizer tests" ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

bash "$root/scripts/fuzz.sh"
