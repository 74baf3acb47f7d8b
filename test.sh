#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; the
# package test also builds the Debian package (package.sh) in build-release/.
set -eu
cd "$(dirname "$0")"
. scripts/common.sh
v860_install_missing $V860_PACKAGE_TOOLS
export V860_LOOPBACK_ONLY=1
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DV860_SANITIZE=ON -DV860_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build build-test
export ASAN_OPTIONS=detect_leaks=0
# Only loopback exists inside the test namespace: nothing can leave the machine.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && ctest --test-dir build-test -j2 --output-on-failure "$@"' sh "$@"
fi
echo "unshare not permitted: relying on V860_LOOPBACK_ONLY"
exec ctest --test-dir build-test -j2 --output-on-failure "$@"
