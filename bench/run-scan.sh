#!/usr/bin/env bash
# The window's scan and Write Tags at the speed of the hardware, beside TagLib and the floors, in
# one run:
#   - the window's start-up scan (bench_scan, whole process) on the simulated share (SHARE_N
#     files) beside taglib_read and the serial floor, and on the local disk (N files) beside
#     taglib_read; the time per file of BIG_N files against N, and the peak RSS;
#   - Write Tags, Album only, on N files (bench_write): the growing write beside
#     `taglib_set_album --sync` and the floor of a crash-safe replace (floor_replace: copy,
#     fdatasync, rename over, 16 threads), then the in-place write beside `taglib_set_album`.
#
#   bench/run-scan.sh ANCHORS_DIR
#
# Settings: BENCH_DIR (default /tmp/tagwright-bench-scan), CORPORA (folder of the corpus-N
# folders; default BENCH_DIR, where they are made when missing), N (10000), BIG_N (100000),
# SHARE_N (2000), DELAY_US (200), RUNS (5), SHARE_RUNS (3), WRITE_RUNS (3), SKIP_BIG=1.
# The corpora are only read; every write goes to copies made under BENCH_DIR and removed at the
# end. Results: $BENCH_DIR/results/scan.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=$(cd "${1:?usage: run-scan.sh ANCHORS_DIR}" && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-scan}
corpora=${CORPORA:-$work}
n=${N:-10000}
big_n=${BIG_N:-100000}
share_n=${SHARE_N:-2000}
delay=${DELAY_US:-200}
runs=${RUNS:-5}
share_runs=${SHARE_RUNS:-3}
write_runs=${WRITE_RUNS:-3}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 8 --target bench_scan bench_write slowfs floor_replace
bin=$build/bin
mkdir -p "$work" "$results"
rm -f "$results"/*.json "$results"/*.txt
"$anchors/build.sh" "$work/anchors-bin" >/dev/null
abin=$work/anchors-bin
export QT_QPA_PLATFORM=offscreen
xdg=$(mktemp -d "$work/xdg.XXXXXX")
export XDG_RUNTIME_DIR=$xdg
copies=()
mnt=""
fuse_pid=""
cleanup() {
    if [ -n "$mnt" ]; then
        fusermount3 -u "$mnt" 2>/dev/null || true
        [ -z "$fuse_pid" ] || wait "$fuse_pid" 2>/dev/null || true
        rmdir "$mnt" 2>/dev/null || true
    fi
    for d in "${copies[@]}"; do rm -rf "$d"; done
    rm -rf "$xdg"
}
trap cleanup EXIT

. "$top/bench/lib.sh"
corpus() { corpus_in "$corpora" "$1"; } # corpus N: the folder of an N-file corpus
scan_measure() { # name runs dir: the window's scan beside TagLib and the serial floor
    hyperfine -N --style basic --warmup 1 --runs "$2" --export-json "$results/$1.json" \
        -n "window scan" "$bin/bench_scan $3" \
        -n "TagLib one-pass read" "$abin/taglib_read $3" \
        -n "floor, serial" "$abin/floor_read -n 1 -b 16384 $3" >&2
}
echo "cores: $(nproc), load before the run: $(cut -d' ' -f1 /proc/loadavg)" >"$results/machine.txt"

# --- the scan on the local disk ----------------------------------------------------------------
local_n=$(corpus "$n")
scan_measure "scan-local-$n" "$runs" "$local_n"
"$bin/bench_scan" "$local_n" >"$results/scan-line-$n.txt"
if [ "${SKIP_BIG:-0}" != 1 ]; then
    local_big=$(corpus "$big_n")
    "$bin/bench_scan" "$local_big" >/dev/null # warm-up
    for _ in 1 2 3; do "$bin/bench_scan" "$local_big"; done >"$results/scan-line-$big_n.txt"
    for _ in 1 2 3; do "$bin/bench_scan" "$local_n"; done >>"$results/scan-line-$n.txt"
fi

# --- the scan on the simulated share ------------------------------------------------------------
share_src=$(corpus "$share_n")
mnt=$(mktemp -d "$work/share.XXXXXX")
"$bin/slowfs" "$share_src" "$mnt" "$delay" -f &
fuse_pid=$!
for _ in $(seq 100); do
    mountpoint -q "$mnt" && break
    kill -0 "$fuse_pid" 2>/dev/null || { echo "slowfs did not start" >&2; exit 1; }
    sleep 0.1
done
scan_measure "scan-share-$share_n" "$share_runs" "$mnt"
fusermount3 -u "$mnt"
wait "$fuse_pid" || true
rmdir "$mnt"
mnt=""

# --- Write Tags, Album only ----------------------------------------------------------------------
taglib_set() { "$abin/taglib_set_album" "$@"; }
album_writes "$local_n" "$write_runs"

# --- summary --------------------------------------------------------------------------------------
python3 - "$results" "$n" "$big_n" "$share_n" <<'PYEOF' | tee "$results/scan.md"
import json, re, statistics, sys, os
res, n, big_n, share_n = sys.argv[1], *sys.argv[2:]
print(open(f"{res}/machine.txt").read().strip() + "\n")
for name in (f"scan-local-{n}", f"scan-share-{share_n}"):
    r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(f"{res}/{name}.json"))["results"]}
    taglib, floor = r["TagLib one-pass read"], r["floor, serial"]
    print(f"{name}\n\n| Program | Median | / TagLib | / serial floor |\n|---|---|---|---|")
    for k, t in r.items():
        print(f"| {k} | {t:.3f} s | {t / taglib:.2f} | {t / floor:.2f} |")
    print()
kv = lambda line: dict(re.findall(r'(\w+)=(\S+)', line))
def lines(path):
    return [kv(l) for l in open(path) if l.strip()]
small = lines(f"{res}/scan-line-{n}.txt")
print("bench_scan lines:", n, "files:", [(d["init_s"], d["peak_rss_mib"]) for d in small])
if os.path.exists(f"{res}/scan-line-{big_n}.txt"):
    big = lines(f"{res}/scan-line-{big_n}.txt")
    print("bench_scan lines:", big_n, "files:", [(d["init_s"], d["peak_rss_mib"]) for d in big])
    s = statistics.median(float(d["init_s"]) for d in small[1:] or small)
    b = statistics.median(float(d["init_s"]) for d in big)
    print(f"time per file, {big_n} / {n}: {b / int(big_n) / (s / int(n)):.2f}; "
          f"peak RSS {max(float(d['peak_rss_mib']) for d in big):.1f} MiB")
w = {}
for d in lines(f"{res}/write.txt"):
    w.setdefault(d["kind"], []).append(float(d["write_s"]))
m = {k: statistics.median(v) for k, v in w.items()}
print(f"\nWrite Tags, Album only, {n} files (medians of {len(w['growing'])})\n")
print("| What | Runs | Median |\n|---|---|---|")
for k, v in w.items():
    print(f"| {k} | {', '.join(f'{x:.2f}' for x in v)} | {m[k]:.3f} s |")
print(f"\ngrowing / taglib --sync: {m['growing'] / m['taglib-sync']:.2f}; "
      f"floor-replace / taglib --sync: {m['floor-replace'] / m['taglib-sync']:.2f}; "
      f"growing / floor-replace: {m['growing'] / m['floor-replace']:.2f}; "
      f"in place / taglib: {m['in-place'] / m['taglib']:.3f}")
PYEOF
