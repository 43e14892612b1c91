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
  "net_fuzz_frames ${FUZZ_SECONDS:-60} tests/net/fuzz/seeds"
  "hall_fuzz_records ${FUZZ_SECONDS:-60} tests/hall/fuzz/seeds"
  "protocol_fuzz_records ${FUZZ_SECONDS:-60} tests/protocol/fuzz/seeds"
  "server_fuzz_frames ${FUZZ_SECONDS:-60} tests/server/fuzz/seeds"
  "sternhalma_fuzz_controller ${FUZZ_SECONDS:-60} tests/sternhalma/fuzz/seeds"
)

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSTERN_FUZZ=ON -DSTERN_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# One target: build it, then run it for its time from its corpus and seeds.
fuzz_target() {
  local name="$1" seconds="$2" seeds="$3"
  cmake --build "$build" --target "$name" -j "$jobs" || return 1
  local bin corpus="$build/corpus/$name" artifacts="$build/findings/$name/"
  bin="$(find "$build" -type f -name "$name" -perm -u+x | head -n 1)"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzz: $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$root/$seeds"; then
    echo "fuzz: $name found a fault; the input is in $artifacts" >&2
    return 1
  fi
}

status=0
for line in "${targets[@]}"; do
  read -r name seconds seeds <<<"$line"
  stage "fuzz $name" fuzz_target "$name" "$seconds" "$seeds" || status=1
done
exit "$status"
