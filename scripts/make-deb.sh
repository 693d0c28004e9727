#!/usr/bin/env bash
# Builds the Debian package tagwright_VERSION_ARCH.deb in build-deb/ (a Release build of what
# `cmake --install` installs: the two programs, the help, the manual pages, the desktop files,
# the copyright and the changelog) and prints its path. Install it with
#   sudo apt-get install ./build-deb/tagwright_*.deb
# and remove it with sudo apt-get remove tagwright.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
TW_NO_BUILD=1 "$top/scripts/setup.sh" build package
build=${TW_DEB_BUILD_DIR:-$top/build-deb}
rm -rf "$build"
# The package needs only what is installed (the target tw_installed, cmake/Install.cmake), so the
# tests and benchmarks are not built for it.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target tw_installed
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tagwright_*.deb
