#!/bin/sh
# Builds a release and the Debian package build-release/v860-console_VERSION_amd64.deb, then
# checks it: lintian without errors, the desktop entry and the AppStream metadata valid.
# Prints the package's full path on the last line.
set -eu
cd "$(dirname "$0")"
. scripts/common.sh
v860_install_missing $V860_PACKAGE_TOOLS
build=build-release
v860_configure_release $build -DV860_PACKAGE=ON
cmake --build $build --target v860-console v860ctl v860-sim package_data
rm -f $build/v860-console_*.deb
(cd $build && cpack -G DEB >/dev/null)
deb=$(realpath $build/v860-console_*_amd64.deb)

desktop-file-validate packaging/org.v860.Console.desktop >&2
appstreamcli validate --no-net $build/packaging/org.v860.Console.metainfo.xml >&2
# Warnings kept on purpose are listed, with the reason, in packaging/lintian-kept.txt. The
# programs are built and stripped as Debian's own: no hardening or stripping tag, not even
# at the informational level.
report=$(lintian --fail-on error -I --suppress-tags-from-file packaging/lintian-kept.txt "$deb") || {
  echo "$report" >&2
  exit 1
}
echo "$report" >&2
if echo "$report" | grep -E 'hardening-|binary-has-unneeded-section' >&2; then
  echo "package.sh: the programs lack Debian's hardening or stripping" >&2
  exit 1
fi
echo "$deb"
