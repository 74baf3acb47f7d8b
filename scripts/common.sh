# Shared by run.sh, test.sh and package.sh: install what is missing from Debian's packages.
V860_PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev qt6-serialport-dev libgl-dev \
libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei qt6-translations-l10n iproute2 util-linux ola libola-dev \
libaubio-dev qt6-multimedia-dev qlcplus-data dpkg-dev"
# What package.sh needs beyond a build: package tools, icon rendering, the validators.
V860_PACKAGE_TOOLS="file librsvg2-bin lintian desktop-file-utils appstream man-db shared-mime-info"

# v860_configure_release BUILD_DIR [CMAKE_OPTIONS...]: the release as Debian builds a package,
# with dpkg-buildflags' hardening (fortified functions, stack protector, full RELRO with
# bind-now). run.sh and package.sh share the tree, so both configure it this way. No -g: the
# package carries no debug symbols. One build per source file: the release is compiled once,
# so unity batches make it faster.
v860_configure_release() {
  local dir=$1
  shift
  local cxxflags="" ldflags=""
  if command -v dpkg-buildflags >/dev/null; then
    export DEB_BUILD_MAINT_OPTIONS="hardening=+all" DEB_CXXFLAGS_MAINT_STRIP="-g"
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DV860_TESTS=OFF -DV860_UNITY=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
}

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
