#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the fuzz targets. A failed stage fails the whole, but the stages after it
# still run (a tree's tests only when it built), so that one run shows every
# failure; the time of each stage is printed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
source "$root/scripts/stages.sh"
bash "$root/scripts/deps.sh"

status=0
if stage "plain build" bash "$root/scripts/build.sh" build; then
  stage "plain tests" ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || status=1
else
  status=1
fi

if stage "sanitizer build" bash "$root/scripts/build.sh" build-asan -DSTERN_SANITIZE=ON -DSTERN_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug; then
  ASAN_OPTIONS=detect_leaks=1 stage "sanitizer tests" ctest --test-dir "$root/build-asan" --output-on-failure \
    -j "$jobs" || status=1
else
  status=1
fi

bash "$root/scripts/fuzz.sh" || status=1
exit "$status"
