#!/usr/bin/env bash
# check_packages.sh BUILD APP_ID: the installed tree and the Debian packages of a built tree.
# 1. `cmake --install` into a scratch prefix: the layout, desktop-file-validate, appstreamcli.
# 2. CPack's packages: lintian without errors, unpacked into a scratch root (dpkg -x), the unit
#    accepted by systemd-analyze, the installed program's screenshot without --resources, and
#    the installed server with the installed command-line tool playing a short game, seen in
#    its /metrics.
# Exit status 77 (skipped) when a tool is missing.
set -euo pipefail
build="$1" id="$2"
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli systemd-analyze; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done
tmp="$(mktemp -d "${TMPDIR:-/tmp}/stern-packages.XXXXXX")"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# Waits up to 30 s for a line matching $2 in file $1.
await_line() {
  for _ in $(seq 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    [ -n "$server_pid" ] && ! kill -0 "$server_pid" 2>/dev/null && break
    sleep 0.1
  done
  return 1
}

echo "== cmake --install into a prefix"
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "install"; }
for f in games/sternhalma bin/sternhalma-server bin/sternhalma-cli share/sternhalma/both/strings.xml \
    share/sternhalma/sounds/click.wav share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/128x128/apps/$id.png \
    share/icons/hicolor/256x256/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man6/sternhalma.6.gz share/man/man6/sternhalma-server.6.gz share/man/man6/sternhalma-cli.6.gz \
    etc/default/sternhalma-server lib/systemd/system/sternhalma-server.service; do
  [ -e "$prefix/$f" ] || fail "the installed tree lacks $f"
done
grep -q "^ExecStart=$prefix/bin/sternhalma-server " "$prefix/lib/systemd/system/sternhalma-server.service" ||
  fail "the unit does not start the installed server"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

echo "== packages"
cpack --config "$build/CPackConfig.cmake" -B "$tmp/packages" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/packages/sternhalma_*.deb "$tmp"/packages/sternhalma-server_*.deb)
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || fail "no package $deb"
done
# Root runs lintian with a warning only; errors fail the test, warnings are shown.
lintian --fail-on error --allow-root --suppress-tags-from-file /dev/null "${debs[@]}" || fail "lintian reports errors"
root="$tmp/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
unit="$root/lib/systemd/system/sternhalma-server.service"
[ -f "$unit" ] && [ -f "$root/etc/default/sternhalma-server" ] || fail "the server package lacks its unit or env file"
grep -q "^ExecStart=/usr/bin/sternhalma-server " "$unit" || fail "the packaged unit does not start /usr/bin/sternhalma-server"
# The unit is checked against the system's targets; an unknown or bad setting is only a message
# to systemd-analyze, so any message fails too.
cp -n /lib/systemd/system/*.target /lib/systemd/system/*.slice "$root/lib/systemd/system/"
systemd-analyze verify --man=no --root="$root" /lib/systemd/system/sternhalma-server.service 2>"$tmp/verify.log" ||
  { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log"; fail "systemd-analyze verify has complaints"; }

echo "== the installed programs"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data"
mkdir -p "$HOME"
"$root/usr/games/sternhalma" --screenshot "$tmp/title.png" --scene title --after 1 || fail "the installed screenshot"
[ "$(head -c 8 "$tmp/title.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is no PNG"

"$root/usr/bin/sternhalma-server" --http-port 0 --hall-port 0 --gate-port 0 --game-port 0 \
  --db "$tmp/server.db" --seats 2 --bots-after 1 --bot-delay-ms 0 >"$tmp/server.out" 2>"$tmp/server.log" &
server_pid=$!
await_line "$tmp/server.out" '^listening game ' || { cat "$tmp/server.log"; fail "the installed server did not start"; }
game="$(sed -n 's/^listening game \(.*\)$/\1/p' "$tmp/server.out")"
"$root/usr/bin/sternhalma-cli" play --server "$game" --kind Jumper --games 1 --timeout 120 >"$tmp/play.out" 2>&1 ||
  { cat "$tmp/play.out"; tail -n 20 "$tmp/server.log"; fail "the installed CLI did not play a game"; }
tail -n 3 "$tmp/play.out"
# The game shows in the installed server's metrics, and its health check answers.
http_get() {
  local port="$1" path="$2"
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET %s HTTP/1.0\r\n\r\n' "$path" >&3
  cat <&3
  exec 3<&-
}
http_port="$(sed -n 's/^listening list [0-9.]*:\([0-9]*\)$/\1/p' "$tmp/server.out")"
http_get "$http_port" /healthz | head -n 1 | grep -q '^HTTP/1.1 200' || fail "the installed server's /healthz"
http_get "$http_port" /metrics >"$tmp/metrics.txt"
grep -q '^sternhalma_games_finished_total{server_id="1"} 1$' "$tmp/metrics.txt" ||
  { cat "$tmp/metrics.txt"; fail "the installed server's /metrics does not count the game"; }
echo "ok"
