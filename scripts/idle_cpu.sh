#!/bin/sh
# Idle CPU of the console: starts it on a fresh program folder, connected to nothing, lets
# start-up settle, then prints the CPU it used (utime + stime from /proc/PID/stat) over
# SECONDS as a share of one core.
#   ../shared/bin/offline scripts/idle_cpu.sh build-release/src/v860-console [SECONDS] [--xvfb]
# Offscreen by default; --xvfb runs it on a virtual X server (package xvfb).
set -eu
console=${1:?usage: idle_cpu.sh CONSOLE [SECONDS] [--xvfb]}
seconds=${2:-30}
xvfb=${3:-}
folder=$(mktemp -d)
xpid=
cleanup() {
  [ -n "${cpid:-}" ] && kill "$cpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
if [ "$xvfb" = "--xvfb" ]; then
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 2; }
  Xvfb :86 -nolisten tcp -screen 0 1366x768x24 >/dev/null 2>&1 &
  xpid=$!
  sleep 1
  export DISPLAY=:86 QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
"$console" --data-dir "$folder" >/dev/null 2>&1 &
cpid=$!
sleep "${SETTLE:-3}"  # start-up done
ticks() { awk '{print $14 + $15}' "/proc/$cpid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v p="${QT_QPA_PLATFORM}" \
  'BEGIN { printf "idle console (%s): %d ticks of 1/%d s in %d s = %.3f %% of one core\n", p, t, hz, s, 100 * t / hz / s }'
