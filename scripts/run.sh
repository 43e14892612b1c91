#!/usr/bin/env bash
# Installs what is missing, builds, starts a local game server in the background and then
# the program; the server stops again when the program exits.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
# Only the program, the server and the resources: the tests and benchmarks come with the test command.
bash "$root/scripts/build.sh" build --target stern_play -DCMAKE_BUILD_TYPE=Release

# The server on the ports the program is built to look for (list host 8880, gate 8881,
# game 8882, hall 888 when it may be bound); its log goes to build/server.log. A server
# already running on these ports (a second window) serves this program too.
server="$root/build/server/sternhalma-server"
server_pid=""
if [ -x "$server" ]; then
  ready="$(mktemp)"
  "$server" >"$ready" 2>>"$root/build/server.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; rm -f "$ready"' EXIT
  # The program looks for the list host at start-up: wait until it listens (or gave up).
  for _ in $(seq 100); do
    grep -q '^listening list' "$ready" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
fi

if [ -x "$root/build/host/sternhalma" ]; then
  "$root/build/host/sternhalma" "$@"
else
  "$root/build/tools/cli/sternhalma-cli" "${@:-help}"
fi
