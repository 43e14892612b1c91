#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
# Only the program and its resources: the tests and benchmarks come with the test command.
bash "$root/scripts/build.sh" build --target stern_play -DCMAKE_BUILD_TYPE=Release
if [ -x "$root/build/host/sternhalma" ]; then
  exec "$root/build/host/sternhalma" "$@"
fi
exec "$root/build/tools/cli/sternhalma-cli" "${@:-help}"
