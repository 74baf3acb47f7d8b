#!/bin/bash
# Speed of the fuzz targets: each runs SECONDS on one core (CPU, default 1) from a copy of its
# corpus, and prints libFuzzer's executions per second of wall time and per second of the
# process's own CPU time (the second holds on a loaded machine, where wall time stretches).
# Usage: scripts/fuzz_rates.sh BUILD_DIR [SECONDS] [TARGET...]   (a -DV860_FUZZ=ON build)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
seconds=${2:-30}
shift $(($# > 1 ? 2 : 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for bin in "$build"/fuzz/*_fuzz; do targets+=("$(basename "$bin")"); done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), ${seconds} s each on CPU ${CPU:-1}"
printf '%-24s %10s %14s %10s\n' target exec/s "runs/CPU s" runs
for target in "${targets[@]}"; do
    name=${target%_fuzz}
    corpus=$src/fuzz/corpus/$name
    # The round trip works on the image reader's inputs.
    [ "$name" = image_roundtrip ] && corpus=$src/fuzz/corpus/image_reader
    rm -rf "$work/corpus" && cp -r "$corpus" "$work/corpus"
    /usr/bin/time -o "$work/cpu" -f "%U %S" taskset -c "${CPU:-1}" "$build/fuzz/$target" \
        -max_total_time="$seconds" -seed=1 -print_final_stats=1 "$work/corpus" 2>"$work/log" >/dev/null ||
        { echo "$target failed:"; tail -20 "$work/log"; exit 1; }
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
    perCpu=$(awk -v n="$runs" '{ printf "%.0f", n / ($1 + $2) }' "$work/cpu")
    printf '%-24s %10s %14s %10s\n' "$target" "$rate" "$perCpu" "$runs"
done
