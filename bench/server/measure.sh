#!/usr/bin/env bash
# The game server's three goals, each measured RUNS times with the load tool, and one summary:
#   full speed, 2,000 users at 300 tables: relay p99, and the CPU a move beside the bare relay
#   carrying the same traffic (the same tables and loops and moves a second, on the same cores);
#   game pace (100 ms a move), 19,900 users at 3,000 tables: relay p99 and the server's memory.
# Usage: bash bench/server/measure.sh [BUILD_DIR]   (RUNS=3 SECONDS_EACH=15 by default;
# about 5 minutes on a quiet machine). The load average is taken before each run. The relay
# p99 runs until the last member's socket has the move; the bots' own delay in reading it is
# shown beside it at game pace. SERVER_CPUS and TOOL_CPUS (taskset lists, e.g. 0-7 and 8-14)
# keep the game server and the load tool on separate cores.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-3}
seconds=${SECONDS_EACH:-15}
load=$build/tools/loadtest/sternhalma-load
server=$build/server/sternhalma-server
bare=$build/bench/server/bare/bare-relay
for f in "$load" "$server" "$bare"; do
  [[ -x $f ]] || { echo "measure.sh: $f is missing (cmake --build $build --target sternhalma-load sternhalma-server bare-relay)" >&2; exit 2; }
done
pin=()
if [[ -n ${TOOL_CPUS:-} ]]; then pin=(taskset -c "$TOOL_CPUS"); fi
if [[ -n ${SERVER_CPUS:-} ]]; then
  # The load tool starts the server: a wrapper puts it on its own cores (its loops one a core there).
  wrap=$(mktemp -d)
  trap 'rm -rf "$wrap"' EXIT
  printf '#!/bin/sh\nexec taskset -c %q %q "$@"\n' "$SERVER_CPUS" "$(realpath "$server")" >"$wrap/server"
  chmod +x "$wrap/server"
  server=$wrap/server
fi
# 19,900 users and the server's own descriptors fit under a hard limit of 20,000.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

field() {  # field TEXT PATTERN: the first number after PATTERN in TEXT
  grep -oE "$2 *[0-9.]+" <<<"$1" | head -1 | grep -oE '[0-9.]+$' || echo "?"
}
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

summary=()
start=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  la=$(loadavg)
  out=$("${pin[@]}" "$load" --server "$server" --users 2000 --tables 300 --seconds "$seconds" --bare "$bare" 2>&1) || true
  lost=$(field "$out" "lost or reordered traces")
  summary+=("full speed   run $i: p99 $(field "$out" "p99") ms, p50 $(field "$out" "p50") ms, $(field "$out" "moves relayed [0-9]+ in [0-9]+ s \(") moves/s, lost $lost, CPU a move $(field "$out" "game server") us vs bare $(field "$out" "bare epoll relay") us, ratio $(field "$out" "ratio"); load $la")
  echo "${summary[-1]}" >&2
done
for ((i = 1; i <= runs; i++)); do
  la=$(loadavg)
  out=$("${pin[@]}" "$load" --server "$server" --users 19900 --tables 3000 --think-ms 100 --seconds "$seconds" 2>&1) || true
  summary+=("game pace    run $i: p99 $(field "$out" "p99") ms, p50 $(field "$out" "p50") ms, read by the bots p99 $(field "$out" "read by the bots ms: p50 [0-9.]+ p90 [0-9.]+ p99") ms, $(field "$out" "moves relayed [0-9]+ in [0-9]+ s \(") moves/s, lost $(field "$out" "lost or reordered traces"), memory at most $(field "$out" "MB now, ") MB, logins $(field "$out" "logins [0-9]+ in") s; load $la")
  echo "${summary[-1]}" >&2
done
echo
echo "== game server goals, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, $runs runs of $seconds s, $(($(date +%s) - start)) s in all"
[[ -n ${SERVER_CPUS:-}${TOOL_CPUS:-} ]] && echo "   game server on cores ${SERVER_CPUS:-any}, load tool on cores ${TOOL_CPUS:-any}"
echo "   goals: full speed p99 < 5 ms; game pace p99 < 5 ms, memory < 1024 MB, nothing lost; CPU ratio <= 1.3"
printf '%s\n' "${summary[@]}"
echo "   load average after: $(loadavg)"
