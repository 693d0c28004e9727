#!/usr/bin/env bash
# MP4 (M4A) files beside TagLib and the floor of a crash-safe replace, in one run:
#   - the window's start-up scan (bench_scan, whole process) of N files beside TagLib's
#     one-pass read (taglib_mp4 read, TagLib::FileRef);
#   - Write Tags, Album only (bench_write): the growing write (the corpus has no free space, so
#     moov grows and the chunk offsets move) beside the floor of a crash-safe replace
#     (floor_replace: copy, fdatasync, rename over, 16 threads) and `taglib_mp4 set-album
#     --sync`; then the in-place write (into the room the first one left) beside TagLib's save
#     loop (`taglib_mp4 set-album`).
#
#   bench/run-mp4.sh
#
# Settings: BENCH_DIR (default /tmp/tagwright-bench-mp4), N (10000), RUNS (5), WRITE_RUNS (3).
# The corpus (bench/make-mp4-corpus.sh) is made once in BENCH_DIR and only read; every write goes
# to copies removed at the end. Results: $BENCH_DIR/results/mp4.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-mp4}
n=${N:-10000}
runs=${RUNS:-5}
write_runs=${WRITE_RUNS:-3}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 8 --target bench_scan bench_write floor_replace
bin=$build/bin
mkdir -p "$work" "$results"
rm -f "$results"/*.json "$results"/*.txt
g++ -O2 -Wall -o "$work/taglib_mp4" "$top/bench/taglib_mp4.cpp" $(pkg-config --cflags --libs taglib)
export QT_QPA_PLATFORM=offscreen FLOOR_EXT=.m4a
xdg=$(mktemp -d "$work/xdg.XXXXXX")
export XDG_RUNTIME_DIR=$xdg
copies=()
cleanup() {
    for d in "${copies[@]}"; do rm -rf "$d"; done
    rm -rf "$xdg"
}
trap cleanup EXIT
. "$top/bench/lib.sh"

corpus=$work/corpus-$n
stamp=$(sha1sum "$top/bench/make-mp4-corpus.sh" | cut -c1-12)
if [ "$(cat "$corpus.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$corpus"
    "$top/bench/make-mp4-corpus.sh" "$corpus" "$n"
    echo "$stamp" >"$corpus.stamp"
fi
echo "cores: $(nproc), load before the run: $(cut -d' ' -f1 /proc/loadavg)" >"$results/machine.txt"

# --- the scan ---------------------------------------------------------------------------------
hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/scan.json" \
    -n "window scan" "$bin/bench_scan $corpus" \
    -n "TagLib one-pass read" "$work/taglib_mp4 read $corpus" >&2

# --- Write Tags, Album only ---------------------------------------------------------------------
taglib_set() { "$work/taglib_mp4" set-album "$@"; }
album_writes "$corpus" "$write_runs"

# --- summary --------------------------------------------------------------------------------------
python3 - "$results" "$n" <<'PYEOF' | tee "$results/mp4.md"
import json, re, statistics, sys
res, n = sys.argv[1], sys.argv[2]
print(open(f"{res}/machine.txt").read().strip() + "\n")
r = {x["command"]: statistics.median(x["times"]) for x in json.load(open(f"{res}/scan.json"))["results"]}
taglib = r["TagLib one-pass read"]
print(f"Scan of {n} M4A files\n\n| Program | Median | / TagLib |\n|---|---|---|")
for k, t in r.items():
    print(f"| {k} | {t:.3f} s | {t / taglib:.2f} |")
kv = lambda line: dict(re.findall(r'(\w+)=(\S+)', line))
w = {}
for d in (kv(l) for l in open(f"{res}/write.txt") if l.strip()):
    w.setdefault(d["kind"], []).append(float(d["write_s"]))
m = {k: statistics.median(v) for k, v in w.items()}
print(f"\nWrite Tags, Album only, {n} files (medians of {len(w['growing'])})\n")
print("| What | Runs | Median |\n|---|---|---|")
for k, v in w.items():
    print(f"| {k} | {', '.join(f'{x:.2f}' for x in v)} | {m[k]:.3f} s |")
print(f"\ngrowing / floor-replace: {m['growing'] / m['floor-replace']:.2f}; "
      f"growing / taglib --sync: {m['growing'] / m['taglib-sync']:.2f}; "
      f"in place / taglib: {m['in-place'] / m['taglib']:.3f}")
PYEOF
