#!/usr/bin/env bash
# build.sh DIR [--target NAME]... [cmake options...]: configures and builds into
# DIR; with targets, only those (and what they need) are built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="$(nproc 2>/dev/null || echo 2)"
options=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ] && [ $# -ge 2 ]; then
    targets+=(--target "$2"); shift 2
  else
    options+=("$1"); shift
  fi
done
cmake -S "$root" -B "$root/$dir" "${options[@]}" >/dev/null
cmake --build "$root/$dir" -j "$jobs" "${targets[@]}"
