#!/usr/bin/env bash
# The naming benchmarks: Rename Files and tagging from names in the real window (offscreen),
# beside the floor of renaming (floor_rename) and TagLib setting one field, on the same files in
# the same run.
#
#   bench/run-naming.sh [ANCHORS_DIR]
#
# Settings (environment): BENCH_DIR (default /tmp/tagwright-bench-naming), N (10000),
# BIG_N (100000), RUNS (3), SKIP_BIG=1 (no 100,000-file run), TW_BENCH_BUILD_DIR (build-bench).
# Corpora come from bench/make-corpus.sh; everything this script makes lives in BENCH_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=${1:-${ANCHORS:-}}
work=${BENCH_DIR:-/tmp/tagwright-bench-naming}
n=${N:-10000}
big_n=${BIG_N:-100000}
runs=${RUNS:-3}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 6 --target bench_naming floor_rename bench_tags >/dev/null
bin=$build/bin
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$work/xdg
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

corpus() {  # corpus N -> prints the folder (made once)
    local dir=$work/corpus-$1
    [ -f "$dir.done" ] || { "$top/bench/make-corpus.sh" "$dir" "$1" >&2 && touch "$dir.done"; }
    echo "$dir"
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }

# Rename: each bench_naming run renames every file and gives it its name back; floor_rename
# renames every file twice (there and back) as well, so both figures are per pass.
rename_run() {  # rename_run FOLDER
    local ours=() floor=()
    "$bin/bench_naming" rename "$1" >/dev/null  # warm-up
    for _ in $(seq "$runs"); do
        ours+=("$("$bin/bench_naming" rename "$1" | field rename_s)")
        floor+=("$("$bin/floor_rename" "$1" | awk '{print $4}')")
        "$bin/floor_rename" "$1" >/dev/null
    done
    local o f
    o=$(printf '%s\n' "${ours[@]}" | median)
    f=$(printf '%s\n' "${floor[@]}" | median)
    echo "rename $(basename "$1"): ours ${o} s, floor ${f} s, ratio $(awk "BEGIN {printf \"%.2f\", $o / $f}")"
}

c10=$(corpus "$n")
echo "== Rename Files, rule <Track> - <Title>, leading zeros (median of $runs)"
rename_run "$c10"
if [ "${SKIP_BIG:-0}" != 1 ]; then
    rename_run "$(corpus "$big_n")"
fi

# Tagging from names on padded files: a scratch copy gets one growing write first. Before each
# run the names are toggled (prefix X, not timed), so every write changes the header.
tagdir=$work/tag-$n
rm -rf "$tagdir" && cp -a "$c10" "$tagdir"
"$bin/floor_rename" -p X "$tagdir" >/dev/null
"$bin/bench_naming" tag "$tagdir" >/dev/null
tags=()
for _ in $(seq "$runs"); do
    "$bin/floor_rename" -p X "$tagdir" >/dev/null
    sync
    tags+=("$("$bin/bench_naming" tag "$tagdir" | field tag_s)")
done
t=$(printf '%s\n' "${tags[@]}" | median)
echo "== Tag from names, rule <Artist> - <Title>, other boxes unticked: ours ${t} s (median of $runs)"
if [ -n "$anchors" ]; then
    "$anchors/build.sh" "$work/anchors-bin" >/dev/null
    "$work/anchors-bin/taglib_set_album" "Album set by the benchmark, run 00000" "$tagdir" 2>/dev/null
    hyperfine --style basic --runs "$runs" --warmup 1 --prepare sync \
        -n taglib_set_album "$work/anchors-bin/taglib_set_album 'Album set by the benchmark, run \$(printf %05d \$((RANDOM % 100000)))' $tagdir" \
        --shell=bash --export-json "$work/taglib.json" >/dev/null
    tl=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/taglib.json")
    echo "   taglib_set_album on the same files: ${tl} s, ratio $(awk "BEGIN {printf \"%.2f\", $t / $tl}")"
fi

echo "== Per cycle, in one process (Google Benchmark medians)"
"$bin/bench_tags" --corpus="$c10" --benchmark_filter='BM_(ReadRow|FloorRow|SetInPlace|FloorSetInPlace)$' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep median
rm -rf "$tagdir"
