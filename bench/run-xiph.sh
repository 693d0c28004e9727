#!/usr/bin/env bash
# FLAC and Ogg Vorbis benchmarks beside TagLib and the floor, in one run, on the corpus of
# bench/make-xiph-corpus.sh (N files of each, 3 s each):
#   - the window's start-up scan (bench_scan, whole initialisation) beside TagLib's one-pass
#     read through FileRef (taglib_xiph read, wall time of its process);
#   - a growing Write Tags of Album on every row (bench_write: FLAC without padding, Ogg with a
#     longer album; a new file per file, synced) beside floor_replace (copy, fdatasync, rename
#     per file, 8 threads);
#   - Write Tags of Album in place (the same files again: FLAC now has padding, Ogg gets an album
#     of the same length) beside TagLib's save() loop on copies of the same files (no sync).
#
#   bench/run-xiph.sh
#
# Settings: BENCH_DIR (default /tmp/tagwright-bench-xiph), N (10000), RUNS (1),
# TW_BENCH_BUILD_DIR (default build-bench, Release). Results: $BENCH_DIR/results-xiph.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-xiph}
n=${N:-10000}
runs=${RUNS:-1}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
results=$work/results-xiph
py=/usr/bin/python3

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel 3 --target bench_scan bench_write floor_replace taglib_xiph
bin=$build/bin
mkdir -p "$work" "$results"
rm -f "$results"/*.txt "$results"/summary.md

. "$top/bench/lib.sh" # corpus_in, walltime
corpus=$(corpus_in "$work" "$n" make-xiph-corpus.sh)

export QT_QPA_PLATFORM=offscreen
xdg=$(mktemp -d "$work/xdg.XXXXXX")
export XDG_RUNTIME_DIR=$xdg
copies=("$xdg")
trap 'for d in "${copies[@]}"; do rm -rf "$d"; done' EXIT
fresh() { # fresh KIND NAME: a new copy of the corpus's KIND folder in $work/w-NAME
    rm -rf "$work/w-$2"
    cp -a "$corpus/$1" "$work/w-$2"
    copies+=("$work/w-$2")
}

echo "cores: $(nproc)   load before the run: $(cut -d' ' -f1 /proc/loadavg)   TagLib $(pkg-config --modversion taglib)" |
    tee "$results/machine.txt"

for kind in flac ogg; do
    echo "== $kind: the scan"
    "$bin/bench_scan" "$corpus/$kind" >/dev/null # warm-up
    for run in $(seq "$runs"); do
        "$bin/bench_scan" "$corpus/$kind" | sed "s/^/kind=$kind what=scan run=$run /" |
            tee -a "$results/lines.txt"
        echo "kind=$kind what=taglib-read run=$run seconds=$(walltime "$bin/taglib_xiph" read ".$kind" "$corpus/$kind")" |
            tee -a "$results/lines.txt"
    done
    for run in $(seq "$runs"); do
        fresh "$kind" "$kind-ours-$run"
        fresh "$kind" "$kind-floor-$run"
    done
    sync
    for run in $(seq "$runs"); do
        echo "== $kind: Write Tags of Album, growing, then in place (run $run)"
        ours=$work/w-$kind-ours-$run
        grown="Album set by Write Tags, grown $(printf %04d "$run")"
        again="Album set by Write Tags, again $(printf %04d "$run")"
        sync
        "$bin/bench_write" "$ours" "$grown" | sed "s/^/kind=$kind what=growing run=$run /" |
            tee -a "$results/lines.txt"
        sync
        "$bin/floor_replace" -x ".$kind" "$work/w-$kind-floor-$run" |
            sed "s/^/kind=$kind what=floor-replace run=$run /" | tee -a "$results/lines.txt"
        # TagLib saves copies of the files as our first write left them.
        tl=$work/w-$kind-taglib-$run
        rm -rf "$tl"
        cp -a "$ours" "$tl"
        copies+=("$tl")
        sync
        "$bin/bench_write" "$ours" "$again" | sed "s/^/kind=$kind what=in-place run=$run /" |
            tee -a "$results/lines.txt"
        sync
        echo "kind=$kind what=taglib-save run=$run seconds=$(walltime "$bin/taglib_xiph" set-album ".$kind" "$again" "$tl")" |
            tee -a "$results/lines.txt"
        # What we wrote reads back the same in an independent reader.
        written=("$ours"/*."$kind")
        $py -c 'import sys, mutagen; sys.exit(mutagen.File(sys.argv[1])["album"] != [sys.argv[2]])' \
            "${written[0]}" "$again" || { echo "mutagen reads another album in ${written[0]}" >&2; exit 1; }
    done
done

"$py" - "$results" <<'PYEOF' | tee "$results/summary.md"
import re, statistics, sys
res = sys.argv[1]
runs = {}
for line in open(f'{res}/lines.txt'):
    d = dict(re.findall(r'(\w+)=(\S+)', line))
    seconds = float(d.get('init_s') or d.get('write_s') or d.get('seconds'))
    runs.setdefault((d['kind'], d['what']), []).append(seconds)
med = {k: statistics.median(v) for k, v in runs.items()}
print('| files | what | median s | runs |')
print('|---|---|---|---|')
for (kind, what), v in runs.items():
    print(f'| {kind} | {what} | {med[(kind, what)]:.3f} | {" ".join(f"{x:.3f}" for x in v)} |')
print()
for kind in ('flac', 'ogg'):
    for a, b, goal in (('scan', 'taglib-read', 0.5), ('in-place', 'taglib-save', 0.25),
                       ('growing', 'floor-replace', 1.1)):
        r = med[(kind, a)] / med[(kind, b)]
        print(f'{kind}: {a} / {b} = {r:.2f} (at most {goal})')
PYEOF
