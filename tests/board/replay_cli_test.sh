#!/usr/bin/env bash
# sternhalma-cli replay on a record file and over HTTP: each move with the board after it,
# a move against the rules named by its number, a damaged record refused.
set -u
cli="$1"
fails=0
dir=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

cat >"$dir/game.txt" <<'EOF'
sternhalma game 1
date 2026-12-26T08:15:00Z
long-jumps no
seat 1 Human
seat 4 Master
moves 2
1 6 15
4 114 105
result 1 12
result 4 13
end
EOF

out=$("$cli" replay --record "$dir/game.txt" 2>"$dir/err")
[ $? -eq 0 ] || fail "a good record: $(cat "$dir/err")"
grep -qx "move 1: seat 1 6-15" <<<"$out" || fail "no line of move 1 in: $out"
grep -qx "move 2: seat 4 114-105" <<<"$out" || fail "no line of move 2"
grep -qx "result: seat 1 12 seat 4 13" <<<"$out" || fail "no result line"
# The board after move 1: row 5 (the fifth line from the bottom of its 17) has seat 1 on hole 15, column 11.
board1=$(sed -n '/^move 1:/,/^move 2:/p' <<<"$out" | sed '1d;$d')
[ "$(wc -l <<<"$board1")" -eq 17 ] || fail "a board of 17 rows after move 1"
row5=$(sed -n '13p' <<<"$board1")
[ "$row5" = "  . . . . . 1 . . . . . . ." ] || fail "row 5 after move 1 is '$row5'"

sed 's/^4 114 105$/4 114 60/' "$dir/game.txt" >"$dir/illegal.txt"
"$cli" replay --record "$dir/illegal.txt" >/dev/null 2>"$dir/err" && fail "an illegal move was accepted"
grep -q "move 2 " "$dir/err" || fail "the illegal move is not named: $(cat "$dir/err")"

head -c 60 "$dir/game.txt" >"$dir/cut.txt"
"$cli" replay --record "$dir/cut.txt" >/dev/null 2>"$dir/err" && fail "a cut record was accepted"
grep -q "line " "$dir/err" || fail "the cut record's error names no line: $(cat "$dir/err")"

# Over HTTP from a server on loopback.
if command -v python3 >/dev/null; then
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" >"$dir/http.log" 2>&1 &
  server=$!
  port=""
  for _ in $(seq 300); do
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$dir/http.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    fail "the HTTP server did not start: $(cat "$dir/http.log")"
  else
    got=$("$cli" replay --record "http://127.0.0.1:$port/game.txt" 2>"$dir/err")
    [ "$got" = "$out" ] || fail "over HTTP: $(cat "$dir/err") $got"
    "$cli" replay --record "http://127.0.0.1:$port/none.txt" >/dev/null 2>"$dir/err" && fail "a 404 was accepted"
    grep -q "404" "$dir/err" || fail "the 404 is not said: $(cat "$dir/err")"
  fi
fi

[ "$fails" -eq 0 ] || echo "$fails failed"
[ "$fails" -eq 0 ]
