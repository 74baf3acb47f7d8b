#!/bin/sh
# Venue deployment against simulated rooms, each a v860-sim emulating a serial line's rate
# behind its TCP port: every room downloaded alone (v860ctl download), then the whole venue
# with v860ctl deploy at each --jobs given, with CPU and memory of v860ctl (/usr/bin/time -v).
# Prints each wall time and its ratio to the sum of the single-room times.
#   ../shared/bin/offline scripts/venue_bench.sh BUILD PROJECT.V01 [ROOMS] [BAUD] [JOBS...]
# Run it through offline: it opens connections (loopback only).
set -eu
build=${1:?build folder}
project=$(realpath "${2:?project file}")
rooms=${3:-20}
baud=${4:-115200}
shift 2; [ $# -gt 0 ] && shift; [ $# -gt 0 ] && shift
jobs=${*:-8 20}
ctl="$build/tools/ctl/v860ctl"
sim="$build/tools/sim/v860-sim"
work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
now_ms() { echo $(($(date +%s%N) / 1000000)); }

i=1
while [ "$i" -le "$rooms" ]; do
  "$sim" --tcp 127.0.0.1:0 --baud "$baud" </dev/null >"$work/sim$i.log" 2>&1 &
  pids="$pids $!"
  i=$((i + 1))
done
printf 'room,link,project\n' >"$work/venue.csv"
i=1
while [ "$i" -le "$rooms" ]; do
  until grep -q '^ready' "$work/sim$i.log"; do sleep 0.05; done
  port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim$i.log")
  printf 'room%s,wifi:127.0.0.1:%s,%s\n' "$i" "$port" "$project" >>"$work/venue.csv"
  i=$((i + 1))
done
echo "project $(stat -c %s "$project") bytes, $rooms rooms at $baud baud"

sum=0
i=1
while [ "$i" -le "$rooms" ]; do
  link=$(sed -n "$((i + 1))p" "$work/venue.csv" | cut -d, -f2)
  t0=$(now_ms)
  "$ctl" --data-dir "$work" download "$project" --link "$link" >/dev/null 2>"$work/single$i.err" ||
    { echo "room$i failed alone:"; cat "$work/single$i.err"; exit 1; }
  t=$(($(now_ms) - t0))
  sum=$((sum + t))
  echo "room$i alone: $t ms"
  i=$((i + 1))
done
echo "sum of single-room times: $sum ms"

for j in $jobs; do
  t0=$(now_ms)
  /usr/bin/time -v -o "$work/time$j" "$ctl" --data-dir "$work" deploy "$work/venue.csv" --jobs "$j" \
    >"$work/deploy$j.out" 2>"$work/deploy$j.err" || { cat "$work/deploy$j.out" "$work/deploy$j.err"; exit 1; }
  t=$(($(now_ms) - t0))
  echo "deploy --jobs $j: $t ms, ratio $(echo "scale=3; $t / $sum" | bc)"
  grep -E 'User time|System time|Percent of CPU|Maximum resident' "$work/time$j" | sed 's/^\s*/  /'
done
