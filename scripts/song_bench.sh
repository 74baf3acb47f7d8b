#!/bin/bash
# Analysis time and memory of a 4-minute song (128 BPM, the tests' music-like beats) on one
# core: `v860ctl beats` on WAV and FLAC, beats and bass hits, each with an empty cache.
# Usage: scripts/song_bench.sh BUILD_DIR (a Release build with v860ctl)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
ctl=$(realpath "$1/tools/ctl/v860ctl")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/gen.cpp" <<'CPP'
#include "song/test_audio.h"
int main() {
  const auto song = v860::test::MakeBeatSong(128, 240);
  v860::test::WriteBytes("song.wav", v860::test::WavBytes(song.samples));
  v860::test::WriteBytes("song.flac", v860::test::FlacBytes(song.samples));
}
CPP
g++ -O2 -std=c++20 -I"$src/tests" "$work/gen.cpp" -o "$work/gen"
cd "$work" && ./gen
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for file in song.wav song.flac; do
    for mode in "" --bass; do
        rm -rf cache
        XDG_CACHE_HOME="$work/cache" /usr/bin/time -f "$file $mode: %e s wall, %U s user, %S s system, max RSS %M KB" \
            taskset -c 0 "$ctl" beats "$file" $mode >out.txt
        echo "  tempo $(head -1 out.txt), $(($(wc -l <out.txt) - 1)) beats"
    done
done
/usr/bin/time -f "v860ctl --help alone: max RSS %M KB" "$ctl" --help >/dev/null
