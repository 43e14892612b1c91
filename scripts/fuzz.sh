#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for its time. Any finding (a crash, a sanitizer report, a leak) fails the script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
jobs="$(nproc 2>/dev/null || echo 2)"
source "$root/scripts/stages.sh"

# One line per target: name, seconds to run, seed folder (relative to the repository root).
targets=(
  "hall_fuzz_records ${FUZZ_SECONDS:-60} tests/hall/fuzz/seeds"
  "protocol_fuzz_records ${FUZZ_SECONDS:-60} tests/protocol/fuzz/seeds"
  "server_fuzz_frames ${FUZZ_SECONDS:-60} tests/server/fuzz/seeds"
  "sternhalma_fuzz_controller ${FUZZ_SECONDS:-60} tests/sternhalma/fuzz/seeds"
)

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSTERN_FUZZ=ON -DSTERN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

names=()
for line in "${targets[@]}"; do
  read -r name _ <<<"$line"
  names+=("$name")
done
stage "fuzz build" cmake --build "$build" --target "${names[@]}" -j "$jobs"

# One target for its time from its corpus and seeds; its output goes to its log.
fuzz_target() {
  local name="$1" seconds="$2" seeds="$3"
  local bin corpus="$build/corpus/$name" artifacts="$build/findings/$name/"
  bin="$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)"
  mkdir -p "$corpus" "$artifacts"
  if ! ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$root/$seeds"; then
    echo "fuzz: $name found a fault; the input is in $artifacts" >&2
    return 1
  fi
}

# Each target runs on one core: as many run at once as there are cores, so the fuzz stage
# takes its time once on a large machine and a few times over on a small one.
logs="$build/logs"
mkdir -p "$logs"
running=0
for line in "${targets[@]}"; do
  read -r name seconds seeds <<<"$line"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz: $name for ${seconds}s (log $logs/$name.log)"
  (
    if stage "fuzz $name" fuzz_target "$name" "$seconds" "$seeds" >"$logs/$name.log" 2>&1; then
      echo 0 >"$logs/$name.status"
    else
      echo 1 >"$logs/$name.status"
    fi
  ) &
  running=$((running + 1))
done
wait

status=0
for name in "${names[@]}"; do
  echo "---- fuzz: $name"
  tail -n 12 "$logs/$name.log"
  if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then
    echo "fuzz: $name FAILED; its whole output is in $logs/$name.log" >&2
    status=1
  fi
done
exit "$status"
