#!/usr/bin/env bash
# Runs the board commands of sternhalma-cli on good and bad input.
set -u
cli="$1"
fails=0
start14="start:1,4"
empty=$(printf '0%.0s' $(seq 121))
# Seat 1 alone on hole 10, seat 2 on 13: a long jump along row 5 lands on 16.
line="${empty:0:10}1002${empty:14}"

expect() {  # expect "OUTPUT" args...
  local want="$1"
  shift
  local got status
  got=$("$cli" "$@" 2>/tmp/board_cli_err.$$)
  status=$?
  if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
    echo "FAIL: $* -> status $status, output '$got', want '$want'"
    fails=$((fails + 1))
  fi
}

expect_usage() {  # args... : exit 2, one stderr line, nothing on stdout
  local got status lines
  got=$("$cli" "$@" 2>/tmp/board_cli_err.$$)
  status=$?
  lines=$(wc -l </tmp/board_cli_err.$$)
  if [ "$status" -ne 2 ] || [ -n "$got" ] || [ "$lines" -ne 1 ]; then
    echo "FAIL: $* -> status $status, stdout '$got', $lines stderr lines"
    fails=$((fails + 1))
  fi
}

expect "14 16" destinations --board "$start14" --from 3
expect "15 16" destinations --board "$start14" --from 7
expect "" destinations --board "$start14" --from 0
expect "11 23" destinations --board "$line" --from 10
expect "11 16 23" destinations --board "$line" --from 10 --empty-jump
expect "22" rotate --seat 2 --hole 0
expect "98" rotate --seat 2 --hole 120
expect "7" rotate --seat 1 --hole 7
expect "111" rotate --seat 4 --hole 9
expect "60" hole --row 9 --col 13
expect "-1" hole --row 2 --col 13
expect "-1" hole --row -5 --col 99
expect "60" hole --point 640,640
expect "0" hole --point 650.5,70
expect "-1" hole --point -5000,1e6
expect "legal 3 14" check --board "$start14" --from 3 --to 14
expect "legal 8 17" check --board "$start14" --from 8 --to 17
expect "illegal" check --board "$start14" --from 0 --to 14
expect "illegal" check --board "$start14" --from 60 --to 61
expect "illegal" check --board "$line" --from 10 --to 16
expect "illegal" check --board "$line" --from 10 --to 16 --empty-jump-flag 2
expect "legal 10 16" check --board "$line" --from 10 --to 16 --empty-jump-flag 1
expect "255 255" autotrace --seat 2 --board "$start14"
expect "255 255" autotrace --seat 1 --board "${empty:0:22}1${empty:23}"
# Same seed, same answer; seat 4's answer is one of its own marbles.
a=$("$cli" autotrace --seat 4 --board "$start14" --seed 7)
b=$("$cli" autotrace --seat 4 --board "$start14" --seed 7)
if [ "$a" != "$b" ] || [ "${a%% *}" -lt 111 ]; then
  echo "FAIL: autotrace seat 4 gave '$a' then '$b'"
  fails=$((fails + 1))
fi
legal=$("$cli" check --board "$start14" --from "${a%% *}" --to "${a##* }")
if [ "${legal%% *}" != "legal" ]; then
  echo "FAIL: autotrace move '$a' is not legal"
  fails=$((fails + 1))
fi

# A short match: one line a game, then totals and times per kind; the same
# seed plays the same games.
m1=$("$cli" match --kinds Expert,None,None,Dull,None,None --games 2 --opening-moves 2 --seed 5)
m2=$("$cli" match --kinds Expert,None,None,Dull,None,None --games 2 --opening-moves 2 --seed 5 --threads 2)
pattern='^game 1 winner (Expert|Dull|none) rounds [0-9]+
game 2 winner (Expert|Dull|none) rounds [0-9]+
total Expert [0-2]
total Dull [0-2]
time Expert median_ms [0-9.]+ max_ms [0-9.]+
time Dull median_ms [0-9.]+ max_ms [0-9.]+$'
if ! [[ "$m1" =~ $pattern ]] || [ "$(grep -v ^time <<<"$m1")" != "$(grep -v ^time <<<"$m2")" ]; then
  echo "FAIL: match gave '$m1' then '$m2'"
  fails=$((fails + 1))
fi
expect "game 1 winner none rounds 1
total Master 0
total Expert 0
time Master median_ms 0.000 max_ms 0.000
time Expert median_ms 0.000 max_ms 0.000" match --kinds Master,Expert,None,None,None,None --games 1 --opening-moves 1 --seed 1 --max-rounds 1
expect_usage match --kinds Expert,None,None,Dull,None,None --games 0 --opening-moves 2 --seed 5
expect_usage match --kinds Expert,None,None,Dull,None,None --games 2 --opening-moves -1 --seed 5
expect_usage match --kinds Expert,None,None,Dull,None,None --games 2 --opening-moves 2
expect_usage match --kinds Expert,None,None,Human,None,None --games 2 --opening-moves 2 --seed 5
expect_usage match --kinds Expert,None,None,None,None,None --games 2 --opening-moves 2 --seed 5
expect_usage match --kinds Expert,None,None,Dull,None,None --games 2 --opening-moves 2 --seed 5 --threads 0

expect_usage
expect_usage nosuchcommand
expect_usage destinations --board "$start14"
expect_usage destinations --board "$start14" --from 121
expect_usage destinations --board "$start14" --from -1
expect_usage destinations --board "$start14" --from 60
expect_usage destinations --board "$start14" --from 3x
expect_usage destinations --board "$start14" --from 3 --bogus
expect_usage destinations --board "$start14" --from
expect_usage destinations --board 123 --from 3
expect_usage destinations --board "${empty}0" --from 3
expect_usage destinations --board "${empty:0:120}7" --from 3
expect_usage destinations --board "${empty:0:120}a" --from 3
expect_usage destinations --board start: --from 3
expect_usage destinations --board start:1,1 --from 3
expect_usage destinations --board start:0 --from 3
expect_usage destinations --board start:7 --from 3
expect_usage destinations --board start:1,,4 --from 3
expect_usage destinations --board start:1, --from 3
expect_usage rotate --seat 0 --hole 3
expect_usage rotate --seat 7 --hole 3
expect_usage rotate --seat 1 --hole 121
expect_usage rotate --seat 1
expect_usage hole --row 9
expect_usage hole --row 9 --col 13 --point 1,2
expect_usage hole
expect_usage hole --point 640
expect_usage hole --point 640,
expect_usage hole --point a,b
expect_usage hole --point nan,3
expect_usage hole --point 1e99,3
expect_usage hole --row 99999999999999999999 --col 1
expect_usage check --board "$start14" --from 3 --to 121
expect_usage check --board "$start14" --from 3 --to 14 --empty-jump-flag 256
expect_usage check --board "$start14" --from 3 --to 14 --empty-jump-flag -1
expect_usage autotrace --seat 7 --board "$start14"
expect_usage autotrace --seat 1 --board "$start14" --seed 1.5
expect_usage autotrace --seat 1 --board "$start14" --empty-jump-flag x

rm -f /tmp/board_cli_err.$$
if [ "$fails" -ne 0 ]; then
  echo "$fails failures"
  exit 1
fi
echo "all board command cases pass"
