#!/usr/bin/env bash
# The scanner core reading rows (bench_rows), beside TagLib's one-pass read and the floor of
# opening and reading every file, on a local corpus and on a simulated network share, in one run.
#
#   bench/run-rows.sh ANCHORS_DIR
#
# ANCHORS_DIR: the comparison programs (build.sh builds taglib_read and floor_read).
# Settings (environment): BENCH_DIR (default /tmp/tagwright-bench-rows), N (10000), BIG_N
# (100000), SHARE_N (2000), RUNS (5), SHARE_RUNS (3), SKIP_BIG=1, DELAY_US (200: the share's
# round trip), SHARE_WINDOW=1 (also the real window's scan on the share: about a minute per run).
# The share is slowfs (bench/slowfs.c) over the SHARE_N corpus, mounted on a folder this script
# makes and unmounted by that path at the end. Results: $BENCH_DIR/results/rows.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=$(cd "${1:?usage: run-rows.sh ANCHORS_DIR}" && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-rows}
n=${N:-10000}
big_n=${BIG_N:-100000}
share_n=${SHARE_N:-2000}
runs=${RUNS:-5}
share_runs=${SHARE_RUNS:-3}
delay=${DELAY_US:-200}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 8 --target bench_rows bench_scan floor_parallel slowfs
bin=$build/bin
mkdir -p "$work" "$results"
"$anchors/build.sh" "$work/anchors-bin" >/dev/null
abin=$work/anchors-bin

. "$top/bench/lib.sh"
corpus() { corpus_in "$work" "$1"; } # corpus N: the folder of an N-file corpus

# hyperfine over one folder; $1: name of the results, $2: runs, $3: folder.
measure() {
    local name=$1 count=$2 dir=$3
    hyperfine -N --style basic --warmup 1 --runs "$count" --export-json "$results/$name.json" \
        -n "rows, default threads" "$bin/bench_rows $dir" \
        -n "rows, 1 thread" "$bin/bench_rows --threads=1 $dir" \
        -n "TagLib one-pass read" "$abin/taglib_read $dir" \
        -n "floor, serial" "$abin/floor_read -n 1 -b 16384 $dir" \
        -n "floor, 8 readers" "$bin/floor_parallel -j 8 $dir" >&2
}

peak_rss() { # peak RSS in MB of bench_rows on a folder
    /usr/bin/time -v "$bin/bench_rows" "$1" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}

local_n=$(corpus "$n")
measure "local-$n" "$runs" "$local_n"
rss_n=$(peak_rss "$local_n")
if [ "${SKIP_BIG:-0}" != 1 ]; then
    local_big=$(corpus "$big_n")
    measure "local-$big_n" 3 "$local_big"
    rss_big=$(peak_rss "$local_big")
fi

# --- the simulated share ----------------------------------------------------------------------
share_src=$(corpus "$share_n")
mnt=$(mktemp -d "$work/share.XXXXXX")
"$bin/slowfs" "$share_src" "$mnt" "$delay" -f &
fuse_pid=$!
unmount() {
    fusermount3 -u "$mnt" 2>/dev/null || true
    wait "$fuse_pid" 2>/dev/null || true
    rmdir "$mnt" 2>/dev/null || true
}
trap unmount EXIT
for _ in $(seq 100); do
    mountpoint -q "$mnt" && break
    kill -0 "$fuse_pid" 2>/dev/null || { echo "slowfs did not start" >&2; exit 1; }
    sleep 0.1
done
measure "share-$share_n" "$share_runs" "$mnt"
if [ "${SHARE_WINDOW:-0}" = 1 ]; then
    QT_QPA_PLATFORM=offscreen "$bin/bench_scan" "$mnt" >"$results/share-window.txt"
fi
unmount
trap - EXIT

# --- summary ----------------------------------------------------------------------------------
{
    echo "Run of $(date -u +%Y-%m-%d) at commit $(git -C "$top" rev-parse --short HEAD):" \
        "$(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1)," \
        "$(findmnt -n -o FSTYPE --target "$work") under $work, $delay us per round trip on the share."
    for f in "$results"/local-*.json "$results"/share-*.json; do
        echo
        echo "### $(basename "$f" .json)"
        python3 - "$f" <<'PYEOF'
import json, statistics, sys
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(sys.argv[1]))["results"]}
taglib, floor = r["TagLib one-pass read"], r["floor, serial"]
print("| Program | Median | / TagLib | / serial floor |\n|---|---|---|---|")
for name, t in r.items():
    print(f"| {name} | {t:.3f} s | {t / taglib:.2f} | {t / floor:.2f} |")
PYEOF
    done
    echo
    echo "Peak RSS of bench_rows: $rss_n MB ($n files)${rss_big:+, $rss_big MB ($big_n files)}."
    [ -f "$results/share-window.txt" ] && echo "Window on the share: $(cat "$results/share-window.txt")"
} >"$results/rows.md"
cat "$results/rows.md"
