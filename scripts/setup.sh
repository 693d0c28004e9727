#!/usr/bin/env bash
# Installs the Debian packages named by the arguments (group names of packages.sh, such as
# build run test), configures and builds the project from scratch in $TW_BUILD_DIR (default build/).
# Extra CMake options may be given in $TW_CMAKE_OPTIONS; with TW_NO_BUILD=1 it only installs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/packages.sh"

wanted=""
for group in "$@"; do
    var="TW_$(echo "$group" | tr a-z A-Z)_PACKAGES"
    wanted="$wanted ${!var}"
done

missing=""
for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# TW_NO_BUILD=1: install only.
[ "${TW_NO_BUILD:-0}" != 1 ] || exit 0

build=${TW_BUILD_DIR:-$top/build}
rm -rf "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${TW_BUILD_TYPE:-RelWithDebInfo} ${TW_CMAKE_OPTIONS:-}
cmake --build "$build" --parallel "$(nproc)"
