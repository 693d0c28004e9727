#!/usr/bin/env bash
# Installs what the tests need, checks the code format, builds from scratch with warnings as
# errors and runs every test; then does the same with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/tagwright-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

"$top/scripts/setup.sh" build test
"$top/scripts/check-format.sh"

run_suite() {
    local dir=$1 options=$2
    TW_BUILD_DIR=$dir TW_CMAKE_OPTIONS="-DTW_WERROR=ON -DTW_BENCH=OFF $options" \
        "$top/scripts/setup.sh"
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
}

echo "== Tests =="
run_suite "$top/build" ""
if [ "${TW_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_suite "$top/build-sanitize" "-DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
fi
echo "All tests passed."
