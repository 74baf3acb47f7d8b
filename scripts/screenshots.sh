#!/bin/sh
# Renders the main editors over the demo room, offscreen, into docs/screenshots/*.png (shown
# in the README and named by the AppStream metadata). Never edit those files by hand.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: the release build folder)
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
v860_install_missing
build=${1:-build-release}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DV860_TESTS=OFF >/dev/null
cmake --build "$build" --target v860-screenshots
# No window needs the network; the fuse keeps it so.
QT_QPA_PLATFORM=offscreen V860_LOOPBACK_ONLY=1 "$build/tools/screenshots/v860-screenshots" docs/screenshots
