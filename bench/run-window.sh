#!/usr/bin/env bash
# Benchmarks of the main window, beside TagLib on the same files in the same run:
#   - header-click sorts and Select All on 10,000 and 100,000 rows (bench_list);
#   - Write Tags with only Album ticked on every row of a 10,000-file folder (bench_write):
#     the first write to files without padding (the growing write, one fdatasync per file)
#     beside `taglib_set_album --sync`, and a second write to the same files, which now have
#     padding (the in-place write), beside `taglib_set_album` on copies of those padded files.
#
#   bench/run-window.sh [ANCHORS_DIR]
#
# ANCHORS_DIR (or $ANCHORS): the folder with taglib_set_album.cpp and build.sh. Without it only
# our figures are taken. Settings: BENCH_DIR (default /tmp/tagwright-bench-window), N (10000),
# RUNS (3), TW_BENCH_BUILD_DIR (default build-bench, Release). Results: $BENCH_DIR/results-window.
# Our figures come from the programs' own clocks (write_s: Write Tags alone, the start-up scan
# not counted); TagLib's are the wall time of its whole process (start, directory walk, writes).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=${1:-${ANCHORS:-}}
work=${BENCH_DIR:-/tmp/tagwright-bench-window}
n=${N:-10000}
runs=${RUNS:-3}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results-window
py=/usr/bin/python3

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 6 --target bench_list bench_write tagwright-tag
bin=$build/bin
mkdir -p "$work" "$results"
rm -f "$results"/*.txt "$results"/summary.md
if [ -n "$anchors" ]; then
    anchors=$(cd "$anchors" && pwd)
    "$anchors/build.sh" "$work/anchors-bin" >/dev/null
    abin=$work/anchors-bin
fi

# The corpus of bench/make-corpus.sh, remade when that script or N changed.
stamp=$(sha1sum "$top/bench/make-corpus.sh" | cut -c1-12)
corpus=$work/corpus-$n
if [ "$(cat "$corpus.stamp" 2>/dev/null)" != "$stamp $n" ]; then
    echo "Making $n files in $corpus ..."
    rm -f "$corpus.stamp"
    "$top/bench/make-corpus.sh" "$corpus" "$n"
    echo "$stamp $n" >"$corpus.stamp"
fi

export QT_QPA_PLATFORM=offscreen
xdg=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    xdg=$(mktemp -d /tmp/tagwright-xdg.XXXXXX)
    export XDG_RUNTIME_DIR=$xdg
fi
copies=()
cleanup() {
    for d in "${copies[@]}"; do rm -rf "$d"; done
    [ -z "$xdg" ] || rm -rf "$xdg"
}
trap cleanup EXIT

echo "cores: $(nproc)   load before the run: $(cut -d' ' -f1 /proc/loadavg)" | tee "$results/machine.txt"
[ -z "$anchors" ] || echo "TagLib $(pkg-config --modversion taglib)" >>"$results/machine.txt"

echo "== Header-click sorts and Select All"
for rows in 10000 100000; do
    "$bin/bench_list" "$rows" 5 | tee "$results/list-$rows.txt"
done

. "$top/bench/lib.sh" # walltime
fresh() {  # fresh NAME: a new copy of the corpus in $work/w-NAME, remembered for the cleanup
    rm -rf "$work/w-$1"
    cp -a "$corpus" "$work/w-$1"
    copies+=("$work/w-$1")
}

# Every copy a growing write gets is made before the first timed run and removed only at the
# end: on ext4 without a journal, creating a file skips the inodes freed in the last minutes one
# by one, so deleting 10,000 files just before a run made each of our new files cost about
# 0.6 ms more (TagLib rewrites in place and creates nothing).
for run in $(seq "$runs"); do
    fresh "ours-$run"
    [ -z "$anchors" ] || fresh "taglib-sync-$run"
done
sync

echo "== Write Tags, Album only, $n rows"
for run in $(seq "$runs"); do
    ours=$work/w-ours-$run
    album="Album set by Write Tags, run $(printf %05d "$run")"
    sync
    "$bin/bench_write" "$ours" "$album" | sed "s/^/run=$run kind=growing /" | tee -a "$results/write.txt"
    if [ -n "$anchors" ]; then
        tl=$work/w-taglib-sync-$run
        sync
        echo "run=$run kind=taglib-sync write_s=$(walltime "$abin/taglib_set_album" --sync "$album" "$tl")" |
            tee -a "$results/write.txt"
        # The files of our first write have padding now; TagLib gets copies of them.
        tp=$work/w-taglib-padded-$run
        cp -a "$ours" "$tp"
        copies+=("$tp")
    fi
    again="Album set by Write Tags, again $(printf %05d "$run")"
    sync
    "$bin/bench_write" "$ours" "$again" | sed "s/^/run=$run kind=in-place /" | tee -a "$results/write.txt"
    if [ -n "$anchors" ]; then
        sync
        echo "run=$run kind=taglib write_s=$(walltime "$abin/taglib_set_album" "$again" "$tp")" |
            tee -a "$results/write.txt"
    fi
    # What we wrote reads back the same in an independent reader.
    written=("$ours"/*.wma)
    f=$(basename "${written[0]}")
    $py -c 'import sys, mutagen.asf as a; v=str(a.ASF(sys.argv[1]).tags["WM/AlbumTitle"][0]); sys.exit(v != sys.argv[2])' \
        "$ours/$f" "$again" || { echo "mutagen reads another album in $ours/$f" >&2; exit 1; }
done

"$py" - "$results" <<'PYEOF' | tee "$results/summary.md"
import re, statistics, sys
res = sys.argv[1]
def kv(line):
    return dict(re.findall(r'(\w+)=(\S+)', line))
print('## Header-click sorts and Select All (medians of 5, seconds)\n')
print('| rows | FileName | Year | Title | Select All | repaint after a sort |')
print('|---|---|---|---|---|---|')
lists = {}
for rows in (10000, 100000):
    d = kv(open(f'{res}/list-{rows}.txt').read())
    lists[rows] = d
    print(f"| {rows} | {d['sort_name_s']} | {d['sort_year_s']} | {d['sort_title_s']} | {d['select_all_s']} | {d['events_s']} |")
r = lambda k: float(lists[100000][k]) / max(float(lists[10000][k]), 1e-9)
print(f"\n100,000 / 10,000 rows: FileName {r('sort_name_s'):.1f}x, Year {r('sort_year_s'):.1f}x, "
      f"Title {r('sort_title_s'):.1f}x, Select All {r('select_all_s'):.1f}x "
      f"(n log n predicts 12.5x, n squared 100x)\n")
w = {}
for line in open(f'{res}/write.txt'):
    d = kv(line)
    w.setdefault(d['kind'], []).append(float(d['write_s']))
print('## Write Tags, Album only (medians, seconds)\n')
print('| what | median | runs |')
print('|---|---|---|')
for k, v in w.items():
    print(f'| {k} | {statistics.median(v):.3f} | {" ".join(f"{x:.3f}" for x in v)} |')
def ratio(a, b):
    if a in w and b in w:
        print(f'\n{a} / {b}: {statistics.median(w[a]) / statistics.median(w[b]):.2f}')
ratio('growing', 'taglib-sync')
ratio('in-place', 'taglib')
PYEOF
