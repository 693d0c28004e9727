#!/usr/bin/env bash
# The window's start-up scan (bench_scan, whole process) of N files that each hold a cover of
# COVER_KB kilobytes, against the scan of the same files without it, for every format that holds
# pictures (make-picture-corpus.sh: MP3, WMA, FLAC, Ogg Vorbis, Opus, M4A, WavPack, WAV, AIFF):
# the row reader reads no picture, so the two should take about the same time.
#
#   bench/run-pictures.sh
#
# Settings: BENCH_DIR (default /tmp/tagwright-bench-pictures), N (10000), COVER_KB (500),
# RUNS (3), KINDS ("mp3 wma flac ogg opus m4a wv wav aiff"), JOBS (8, build jobs). One kind's
# two corpora (about N x COVER_KB for the covered one) are made under BENCH_DIR at a time and
# removed after it; results: $BENCH_DIR/results/pictures.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-pictures}
n=${N:-10000}
cover_kb=${COVER_KB:-500}
runs=${RUNS:-3}
kinds=${KINDS:-mp3 wma flac ogg opus m4a wv wav aiff}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-8}" --target bench_scan
mkdir -p "$work" "$results"
export QT_QPA_PLATFORM=offscreen
xdg=$(mktemp -d "$work/xdg.XXXXXX")
export XDG_RUNTIME_DIR=$xdg
made=()
cleanup() {
    for d in "${made[@]}"; do rm -rf "$d"; done
    rm -rf "$xdg"
}
trap cleanup EXIT

summary=$results/pictures.md
{
    echo "# The scan with and without a ${cover_kb} KB cover per file ($n files, $runs runs)"
    echo
    echo "commit $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
        "cores: $(nproc), load before the run: $(cut -d' ' -f1 /proc/loadavg)"
    echo
    echo "| files | without cover (s) | with cover (s) | ratio | load after |"
    echo "|---|---|---|---|---|"
} >"$summary"
mean() { /usr/bin/python3 -c "import json,sys; print('%.3f' % json.load(open(sys.argv[1]))['results'][0]['mean'])" "$1"; }
for kind in $kinds; do
    for cover in 0 "$cover_kb"; do
        dir=$work/$kind-cover-$cover
        made+=("$dir")
        "$top/bench/make-picture-corpus.sh" "$dir" "$n" "$kind" "$cover"
        hyperfine -N --style basic --warmup 1 --runs "$runs" \
            --export-json "$results/$kind-cover-$cover.json" -n "scan $kind cover $cover KB" \
            "$build/bin/bench_scan $dir" >&2
        "$build/bin/bench_scan" "$dir" >"$results/$kind-cover-$cover.txt"
    done
    plain=$(mean "$results/$kind-cover-0.json")
    covered=$(mean "$results/$kind-cover-$cover_kb.json")
    ratio=$(awk -v a="$plain" -v b="$covered" 'BEGIN { printf "%.2f", b / a }')
    echo "| $kind | $plain | $covered | $ratio | $(cut -d' ' -f1 /proc/loadavg) |" >>"$summary"
    rm -rf "$work/$kind-cover-0" "$work/$kind-cover-$cover_kb"
done
cat "$summary"
