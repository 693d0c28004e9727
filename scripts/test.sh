#!/usr/bin/env bash
# Installs what the tests need, checks the code format and the layers (scripts/check-includes.py),
# builds from scratch with warnings as errors and runs every test; then does the same with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the threaded code's tests under
# ThreadSanitizer, and fuzzes the ASF header code for a minute.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The run's own temporary folder (on tmpfs when there is one), removed at the end; nothing else
# is removed.
shm=/dev/shm
[ -w "$shm" ] || shm=${TMPDIR:-/tmp}
run_tmp=$(mktemp -d "$shm/tagwright-test.XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
export XDG_RUNTIME_DIR=$run_tmp/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# The fuzz checks (the replay test and the fuzzer) make their scratch folders in here, so one that
# a crash leaves behind goes with the run's folder.
export TW_FUZZ_SCRATCH_DIR=$run_tmp/scratch
mkdir "$TW_FUZZ_SCRATCH_DIR"

TW_NO_BUILD=1 "$top/scripts/setup.sh" build test fuzz
"$top/scripts/check-format.sh"
echo "== Layers: includes and target graph =="
python3 "$top/scripts/check-includes.py"

run_suite() {
    local dir=$1 options=$2
    TW_BUILD_DIR=$dir TW_CMAKE_OPTIONS="-DTW_WERROR=ON -DTW_BENCH=OFF $options" \
        "$top/scripts/setup.sh"
    ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
}

echo "== Tests =="
run_suite "$top/build" ""
mkdir "$run_tmp/graph"
cmake --graphviz="$run_tmp/graph/targets.dot" "$top/build" >/dev/null
python3 "$top/scripts/check-includes.py" --graphviz "$run_tmp/graph/targets.dot"
echo "== Install: layout, desktop entry, AppStream metadata, manual pages =="
"$top/scripts/check-install.sh" "$top/build" "$run_tmp/install"
echo "== Debian package: its files, F1's help, copyright, changelog, lintian =="
"$top/scripts/check-package.sh" "$top/build" "$run_tmp/package"
if [ "${TW_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        run_suite "$top/build-sanitize" "-DTW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
fi
if [ "${TW_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== Threaded code under ThreadSanitizer =="
    tsan_tests="jobs_thread_pool_test tags_row_reader_test filelist_folder_scanner_test tags_snapshot_test commands_test commands_history_test"
    cmake -S "$top" -B "$top/build-tsan" -G Ninja -DTW_TSAN=ON -DTW_WERROR=ON -DTW_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$top/build-tsan" --target $tsan_tests
    for test in $tsan_tests; do
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$top/build-tsan/bin/$test" \
            --gtest_brief=1
    done
fi
if [ "${TW_SKIP_FUZZ:-0}" != 1 ]; then
    echo "== A short fuzzing run of the ASF header code (${TW_FUZZ_SECONDS:-60} s) =="
    fuzz=$top/build-fuzz
    rm -rf "$fuzz"
    cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTW_FUZZ=ON -DTW_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$fuzz" --target asf_fuzzer
    work=$run_tmp/fuzz
    mkdir -p "$work/corpus" "$work/artifacts"
    (cd "$work" && "$fuzz/bin/asf_fuzzer" -max_total_time="${TW_FUZZ_SECONDS:-60}" \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus "$top/fuzz/corpus" \
        2>"$work/fuzz.log") || {
        tail -n 60 "$work/fuzz.log"
        cp -r "$work/artifacts" "$fuzz/artifacts"
        echo "The failing inputs are in $fuzz/artifacts" >&2
        exit 1
    }
    grep -E "stat::number_of_executed_units" "$work/fuzz.log" || true
    # A short run of one more target over its saved corpus: fuzz_short TARGET CORPUS WHAT.
    fuzz_short() {
        echo "== A short fuzzing run of the $3 (20 s) =="
        cmake --build "$fuzz" --target "$1"
        mkdir "$work/$1"
        (cd "$work/$1" && "$fuzz/bin/$1" -max_total_time=20 \
            -artifact_prefix="$work/artifacts/" -print_final_stats=1 . "$top/fuzz/$2" \
            2>"$work/$1.log") || {
            tail -n 60 "$work/$1.log"
            cp -r "$work/artifacts" "$fuzz/artifacts"
            echo "The failing inputs are in $fuzz/artifacts" >&2
            exit 1
        }
        grep -E "stat::number_of_executed_units" "$work/$1.log" || true
    }
    fuzz_short id3_fuzzer id3-corpus "MP3 tag code"
    fuzz_short ape_fuzzer ape-corpus "APE tag code"
    fuzz_short mp4_fuzzer mp4-corpus "MP4 tag code"
    fuzz_short riff_fuzzer riff-corpus "WAV/AIFF tag code"
    fuzz_short xiph_fuzzer xiph-corpus "FLAC and Ogg tag code"
fi
echo "All tests passed."
