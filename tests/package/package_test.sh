#!/bin/sh
# The Debian package as an installer gets it: ./package.sh builds and checks it, it is
# unpacked into a temporary root (nothing is installed into this machine's /usr) and its
# programs run from there, the console offscreen for a moment.
# Usage: package_test.sh SOURCE_DIR
set -eu
src=$1
deb=$("$src/package.sh" | tail -n 1)
root=$(mktemp -d)
trap '[ -z "${console:-}" ] || kill $console 2>/dev/null || true; rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for f in usr/bin/v860-console usr/bin/v860ctl usr/bin/v860-sim \
  usr/share/applications/org.v860.Console.desktop usr/share/metainfo/org.v860.Console.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.v860.Console.svg usr/share/icons/hicolor/48x48/apps/org.v860.Console.png \
  usr/share/man/man1/v860ctl.1.gz usr/share/man/man1/v860-sim.1.gz usr/share/man/man1/v860-console.1.gz \
  usr/share/bash-completion/completions/v860ctl usr/share/doc/v860-console/copyright \
  usr/share/mime/packages/org.v860.Console.xml usr/share/icons/hicolor/scalable/mimetypes/application-x-v860-project.svg \
  usr/share/icons/hicolor/48x48/mimetypes/application-x-v860-project.png; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  *libqt6widgets6*libqt6serialport6* | *libqt6serialport6*libqt6widgets6*) ;;
  *) fail "dependencies not computed from the programs: '$depends'" ;;
esac
[ "$(dpkg-deb -f "$deb" Suggests)" = qlcplus-data ] || fail "the package does not suggest qlcplus-data"
dpkg-deb -f "$deb" Description | grep -q dialout || fail "the description does not name the group dialout"

# Project files open from a file manager: the desktop entry takes a file of the type the
# package declares, and the MIME database built from the package knows the type by name and
# by content.
desktop="$root/usr/share/applications/org.v860.Console.desktop"
grep -qx 'Exec=v860-console %f' "$desktop" || fail "the desktop entry does not pass the file"
grep -qx 'MimeType=application/x-v860-project;' "$desktop" || fail "the desktop entry names no project type"
update-mime-database "$root/usr/share/mime"
grep -qx 'application/x-v860-project:\*\.v01' "$root/usr/share/mime/globs" || fail "no MIME type for *.v01"
grep -q 'application/x-v860-project' "$root/usr/share/mime/magic" || fail "no MIME magic for project files"
grep -qx 'application/x-v860-project:application-x-v860-project' "$root/usr/share/mime/icons" ||
  fail "the project type has no icon"

# A user's home; the package's folders are writable here (root, or an unpacked tree), yet an
# installed program keeps its data in the user's folder.
home="$root/home"
mkdir -p "$home"
export HOME="$home"
unset XDG_DATA_HOME V860_HOME
"$root/usr/bin/v860ctl" --help | grep -q "^  download " || fail "v860ctl --help"
"$root/usr/bin/v860-sim" --help 2>&1 | grep -q "^usage: v860-sim" || fail "v860-sim --help"
"$root/usr/bin/v860-console" --version | grep -q "^v860-console [0-9]" || fail "v860-console --version"

# The console offscreen, opened on a file it refuses (as from a file manager): it must come
# up, keep its settings in the user's folder and still run a moment later (bounds are loose:
# the machine may be busy).
echo "not a project" >"$root/junk.V01"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/v860-console" "$root/junk.V01" >"$root/console.log" 2>&1 &
console=$!
settings="$home/.local/share/v860-console/set.ini"
i=0
while [ ! -f "$settings" ] && kill -0 $console 2>/dev/null && [ $i -lt 600 ]; do
  sleep 0.1
  i=$((i + 1))
done
sleep 1
if ! kill -0 $console 2>/dev/null; then
  status=0
  wait $console || status=$?
  cat "$root/console.log" >&2
  fail "the console ended by itself with status $status"
fi
# SIGTERM (a logout, a kiosk stopped) ends it by itself, without asking anybody anything.
kill -TERM $console
i=0
while kill -0 $console 2>/dev/null && [ $i -lt 200 ]; do
  sleep 0.1
  i=$((i + 1))
done
if kill -0 $console 2>/dev/null; then
  kill -KILL $console
  fail "the console did not end on SIGTERM"
fi
wait $console 2>/dev/null || true
console=""
[ -f "$settings" ] || fail "the console kept no set.ini in ~/.local/share/v860-console"
[ ! -e "$root/usr/bin/set.ini" ] || fail "the console wrote into /usr/bin"
echo "package: $(basename "$deb") unpacked, programs run"
