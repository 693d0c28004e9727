#!/usr/bin/env bash
# Installs what the tests need, checks the code format, builds from scratch with warnings as
# errors and runs every test; then does the same with AddressSanitizer and UndefinedBehaviorSanitizer,
# and fuzzes the ASF header code for a minute.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/tagwright-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

"$top/scripts/setup.sh" build test fuzz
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
if [ "${TW_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== A short fuzzing run of the ASF header code (${TW_FUZZ_SECONDS:-60} s) =="
    fuzz=$top/build-fuzz
    rm -rf "$fuzz"
    cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTW_FUZZ=ON -DTW_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$fuzz" --target asf_fuzzer
    work=$(mktemp -d /tmp/tagwright-fuzz.XXXXXX)
    mkdir -p "$work/corpus" "$work/artifacts"
    (cd "$work" && "$fuzz/bin/asf_fuzzer" -max_total_time="${TW_FUZZ_SECONDS:-60}" \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus "$top/fuzz/corpus" \
        2>"$work/fuzz.log") || { tail -n 60 "$work/fuzz.log"; exit 1; }
    grep -E "stat::number_of_executed_units" "$work/fuzz.log" || true
    rm -rf "$work" /dev/shm/tw-asf-fuzz-* 2>/dev/null || true
fi
echo "All tests passed."
