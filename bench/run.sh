#!/usr/bin/env bash
# Runs every benchmark in one go and writes a summary with figures and ratios.
#
#   bench/run.sh [ANCHORS_DIR]
#
# ANCHORS_DIR (or $ANCHORS): a folder with the comparison programs (TagLib and mutagen readers
# and writers, and the raw floor of opening and reading files: build.sh, floor_read.c,
# taglib_read.cpp, taglib_set_album.cpp, mutagen_read.py, mutagen_set_album.py). When given, they
# are built and measured beside ours on the same files in the same run; without it only our own
# figures and the in-process floor of bench_tags are measured.
#
# Settings (environment):
#   BENCH_DIR   work folder for corpora and results (default /tmp/tagwright-bench; needs about
#               6 GB with the 100,000-file corpus)
#   N           files of the main corpus (10000)       BIG_N   files of the large corpus (100000)
#   RUNS        timed runs per command (5)             SKIP_BIG=1  leave out the large corpus
#   TW_BENCH_BUILD_DIR  build folder (default build-bench in the source tree; Release)
#
# The corpus is ours (bench/make-corpus.sh), used for every tool. Figures: median wall time
# over RUNS runs after a warm-up (warm cache), from hyperfine; the scan figures come from
# bench_scan's own clocks. Results land in $BENCH_DIR/results (summary.md, hyperfine JSON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=${1:-${ANCHORS:-}}
work=${BENCH_DIR:-/tmp/tagwright-bench}
n=${N:-10000}
big_n=${BIG_N:-100000}
runs=${RUNS:-5}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
py=/usr/bin/python3
results=$work/results

# --- packages -----------------------------------------------------------------------------
. "$top/scripts/packages.sh"
missing=""
for p in $TW_BUILD_PACKAGES $TW_BENCH_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# --- build ----------------------------------------------------------------------------------
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_tags bench_scan bench_clean floor_rename tagwright-tag tw_bench_no_sync
bin=$build/bin
mkdir -p "$work" "$results"
rm -f "$results"/*.json "$results"/*.txt "$results"/summary.md

if [ -n "$anchors" ]; then
    anchors=$(cd "$anchors" && pwd)
    "$anchors/build.sh" "$work/anchors-bin" >/dev/null
    abin=$work/anchors-bin
fi

# --- corpora --------------------------------------------------------------------------------
# A corpus is remade when the script that makes it or its size changed.
stamp=$(sha1sum "$top/bench/make-corpus.sh" | cut -c1-12)
corpus() {  # corpus N -> prints the folder
    local dir=$work/corpus-$1
    if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp $1" ]; then
        echo "Making $1 files in $dir ..." >&2
        rm -f "$dir.stamp"
        "$top/bench/make-corpus.sh" "$dir" "$1" >&2
        echo "$stamp $1" >"$dir.stamp"
    fi
    echo "$dir"
}
c10=$(corpus "$n")
if [ "${SKIP_BIG:-0}" != 1 ]; then c100=$(corpus "$big_n"); fi
empty=$work/empty
mkdir -p "$empty"

load=$(cut -d' ' -f1 /proc/loadavg)
echo "cores: $(nproc)   load before the run: $load" | tee "$results/machine.txt"
uname -srm >>"$results/machine.txt"
if [ -n "$anchors" ]; then
    echo "TagLib $(pkg-config --modversion taglib), mutagen $($py -c 'import mutagen; print(mutagen.version_string)')" >>"$results/machine.txt"
fi

hf() { local r=$1; shift; hyperfine --style basic --runs "$r" "$@"; }  # hf RUNS ARGS...
few=$(( runs < 3 ? runs : 3 ))  # for the long commands

# --- (1) and (2): reading the nine values of every file -------------------------------------
read_cmds=(-n ours "$bin/bench_tags read $c10")
if [ -n "$anchors" ]; then
    read_cmds+=(-n floor9 "$abin/floor_read -n 9 -b 16384 $c10"
        -n floor1 "$abin/floor_read -n 1 -b 16384 $c10"
        -n taglib "$abin/taglib_read $c10"
        -n mutagen "$py $anchors/mutagen_read.py $c10")
fi
echo "== Reading the nine values of every file"
hf "$runs" -N --warmup 2 --export-json "$results/read.json" "${read_cmds[@]}"

echo "== Per file inside one process"
# The same per file inside one process (no process start or directory walk), with the floor.
"$bin/bench_tags" --corpus="$c10" --benchmark_filter='BM_(ReadRow|FloorRow|GetAttributeText|SetInPlace|FloorSetInPlace|SetGrowing)' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/micro.json" --benchmark_out_format=json | tee "$results/micro.txt"

# --- (3): setting one attribute on every file -----------------------------------------------
# Growing: every run gets a fresh copy of the corpus (no padding; the value is longer than every
# album in it, so each header must grow). "ours-without-fdatasync" is a diagnostic, not a way to
# run the tool: the same program with fdatasync made a no-op, to show what durability costs. In place: each tool's corpus after its own first write,
# then a value of the same length, different in each run.
grow_value="Album set by the benchmark, run 00000"
fresh() { echo "rm -rf $work/w-$1 && cp -a $c10 $work/w-$1 && sync"; }
grow_cmds=(-p "$(fresh ours)" -n ours "$bin/bench_tags set WM/AlbumTitle '$grow_value' $work/w-ours"
    -p "$(fresh nosync)" -n ours-without-fdatasync
    "env LD_PRELOAD=$bin/libtw_bench_no_sync.so $bin/bench_tags set WM/AlbumTitle '$grow_value' $work/w-nosync")
if [ -n "$anchors" ]; then
    grow_cmds+=(-p "$(fresh taglib)" -n taglib "$abin/taglib_set_album '$grow_value' $work/w-taglib"
        -p "$(fresh mutagen)" -n mutagen "$py $anchors/mutagen_set_album.py '$grow_value' $work/w-mutagen")
fi
echo "== Setting the album: the header grows"
hf "$few" --export-json "$results/set-grow.json" "${grow_cmds[@]}"

# After the last growing run every corpus holds one write; now each header has room.
value='Album set by the benchmark, run $(printf %05d $((RANDOM % 100000)))'
place_cmds=(-n ours "$bin/bench_tags set WM/AlbumTitle \"$value\" $work/w-ours")
if [ -n "$anchors" ]; then
    place_cmds+=(-n taglib "$abin/taglib_set_album \"$value\" $work/w-taglib"
        -n mutagen "$py $anchors/mutagen_set_album.py \"$value\" $work/w-mutagen")
fi
echo "== Setting the album again: in place"
# sync before each run: writing back the pages the previous run left dirty is not timed.
hf "$runs" --shell=bash --warmup 1 --prepare sync --export-json "$results/set-inplace.json" "${place_cmds[@]}"

# Every tool's last write must read back the same way in an independent reader.
for t in ours ${anchors:+taglib mutagen}; do
    written=("$work/w-$t"/*.wma)
    f=$(basename "${written[0]}")
    got=$("$bin/tagwright-tag" get "$work/w-$t/$f" WM/AlbumTitle)
    case "$got" in "Album set by the benchmark, run "?????) ;; *) echo "w-$t: album reads '$got'" >&2; exit 1 ;; esac
    $py -c 'import sys, mutagen.asf as a; v=str(a.ASF(sys.argv[1]).tags["WM/AlbumTitle"][0]); sys.exit(v != sys.argv[2])' \
        "$work/w-$t/$f" "$got" || { echo "w-$t: mutagen reads another album" >&2; exit 1; }
done

# --- (4): the start-up scan in the real window ----------------------------------------------
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/tagwright-xdg.XXXXXX)}
scan() {  # scan NAME FOLDER RUNS
    "$bin/bench_scan" "$2" >/dev/null  # warm-up
    for _ in $(seq "$3"); do
        /usr/bin/time -f "time_max_rss_kib=%M" -o "$results/time.tmp" "$bin/bench_scan" "$2" |
            tr -d '\n' >>"$results/scan-$1.txt"
        echo " $(cat "$results/time.tmp")" >>"$results/scan-$1.txt"
    done
    rm -f "$results/time.tmp"
}
echo "== Start-up scan in the real window"
scan empty "$empty" "$runs"
scan small "$c10" "$runs"
if [ -n "${c100:-}" ]; then
    scan big "$c100" "$few"
fi
if [ -n "$anchors" ]; then
    one_pass=(-n taglib-small "$abin/taglib_read $c10")
    [ -z "${c100:-}" ] || one_pass+=(-n taglib-big "$abin/taglib_read $c100" -n ours-read-big "$bin/bench_tags read $c100")
    hf "$few" -N --warmup 1 --export-json "$results/one-pass.json" "${one_pass[@]}"
fi

# --- (5): Clean Filenames in the real window ------------------------------------------------
# bench_clean makes its own files (twice N, empty) under $TMPDIR and removes them.
clean() {  # clean NAME ROWS RUNS
    for _ in $(seq "$3"); do
        TMPDIR=$work "$bin/bench_clean" "$2" >>"$results/clean-$1.txt"
    done
}
echo "== Clean Filenames in the real window"
TMPDIR=$work "$bin/bench_clean" 1000 >/dev/null  # warm-up
clean small "$n" "$runs"
if [ "${SKIP_BIG:-0}" != 1 ]; then clean big "$big_n" "$few"; fi
# The floor program of bench/floor_rename.c on N files of the same names: renameat2 relative to
# an open folder, names toggled between runs.
floor_dir=$work/clean-floor
rm -rf "$floor_dir"
mkdir -p "$floor_dir"
(cd "$floor_dir" && for i in $(seq -f "%05g" 0 $((n - 1))); do : >"my_song_$i.WMA"; done)
"$bin/floor_rename" "$floor_dir" >/dev/null  # warm-up
for _ in $(seq "$runs"); do "$bin/floor_rename" "$floor_dir" >>"$results/clean-floor-rename.txt"; done
rm -rf "$floor_dir"

"$py" "$top/bench/summarize.py" "$results" "$n" "$big_n" | tee "$results/summary.md"
