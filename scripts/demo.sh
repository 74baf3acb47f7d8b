#!/bin/sh
# ./run.sh --demo: the console against the simulated controller, all on loopback.
# Usage: scripts/demo.sh BUILD_DIR [console arguments...]
# The demo folder (set.ini, the simulator's log and its image and firmware files) is kept;
# V860_DEMO_DIR chooses it. Write "ir 0102" into DEMO/ir to send an infrared code.
set -eu
build=$1
shift
sim="$build/tools/sim/v860-sim"
console="$build/src/v860-console"
[ -x "$sim" ] && [ -x "$console" ] || { echo "demo: build $build first" >&2; exit 1; }

demo=${V860_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/v860-demo.XXXXXX")}
mkdir -p "$demo"
rm -f "$demo/ir" "$demo/pty"
mkfifo "$demo/ir"
export V860_LOOPBACK_ONLY=1

# The console's UDP reply port; the simulator picks its own ports and prints them.
reply=$(( 40000 + $$ % 20000 ))
exec 3<>"$demo/ir"
"$sim" --pty "$demo/pty" --tcp 127.0.0.1:0 --udp "127.0.0.1:0:$reply" --monitor \
  --image-out "$demo/设备中的参数.V01" --firmware-out "$demo/设备中的固件.bin" <&3 >"$demo/sim.log" 2>&1 &
sim_pid=$!
exec 3>&-
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT INT TERM

i=0
until grep -q '^ready$' "$demo/sim.log" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "demo: the simulator did not start:" >&2
    cat "$demo/sim.log" >&2
    exit 1
  fi
  sleep 0.05
done
tcp=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$demo/sim.log")
udp=$(sed -n 's/^udp \([0-9]*\) reply.*/\1/p' "$demo/sim.log")

if ! grep -q '^版本=' "$demo/set.ini" 2>/dev/null; then
  printf '版本=20161111\r\n串口=1\r\n波特率=115200\r\n' >"$demo/set.ini"
fi
# Point every link at the simulator, keeping whatever else the folder's set.ini holds.
for kv in "COM1=$demo/pty" "IP=127.0.0.1" "端口=$tcp" "广播地址=127.255.255.255" "广播端口=$udp" "本机端口=$reply"; do
  key=${kv%%=*}
  grep -v "^$key=" "$demo/set.ini" >"$demo/set.ini.tmp" || true
  printf '%s\r\n' "$kv" >>"$demo/set.ini.tmp"
  mv "$demo/set.ini.tmp" "$demo/set.ini"
done

echo "demo folder: $demo (simulator log: $demo/sim.log)"
echo "serial: port 1 = $demo/pty; Wi-Fi: 127.0.0.1:$tcp; TCP/IP: broadcast 127.255.255.255:$udp, replies to $reply"
"$console" --data-dir "$demo" "$@"
