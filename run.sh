#!/bin/sh
# Builds a release and starts the console. ./run.sh --demo starts it against the simulator,
# with the loopback-only fuse set (scripts/demo.sh); the plain console must reach the
# controller on the venue's network, so it never sets the fuse.
set -eu
cd "$(dirname "$0")"
. scripts/common.sh
v860_install_missing
v860_configure_release build-release
cmake --build build-release
if [ "${1:-}" = "--demo" ] && [ -x scripts/demo.sh ]; then
  shift
  export V860_LOOPBACK_ONLY=1
  exec scripts/demo.sh build-release "$@"
fi
exec build-release/src/v860-console "$@"
