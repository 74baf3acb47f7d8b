# Shared by run.sh, test.sh and package.sh: install what is missing from Debian's packages.
V860_PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-serialport-dev libgl-dev \
libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei qt6-translations-l10n iproute2 util-linux ola libola-dev \
libaubio-dev qt6-multimedia-dev qlcplus-data"
# What package.sh needs beyond a build: package tools, icon rendering, the validators.
V860_PACKAGE_TOOLS="dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream man-db"

# v860_install_missing [EXTRA_PACKAGES...]
v860_install_missing() {
  local missing=""
  for p in $V860_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}
