#!/usr/bin/env bash
# The window's scan and Write Tags on FLAC, Ogg Vorbis and M4A files beside TagLib and the floor
# of a crash-safe replace, in one run, for each format's corpus (bench/make-formats-corpus.sh):
#   - the window's start-up scan (bench_scan, whole process) beside TagLib's one-pass read
#     (taglib_read_any) and the serial floor (floor_parallel -j 1: open, read 16 KiB, close);
#   - Write Tags, Album only, in place (bench_write on a copy of the corpus, which leaves 1 KiB of
#     room after the tag) beside TagLib's save() loop (taglib_set_album_any) on another copy;
#   - a growing Write Tags (an album of 98 characters on a copy of the corpus saved again by
#     mutagen without room, so that it cannot fit) beside the floor of a crash-safe replace
#     (floor_replace -j 16) and `taglib_set_album_any --sync` on copies of the same files.
# A format whose files the window does not read, or does not write, is reported as such in the
# summary instead of a ratio.
#
#   bench/run-formats.sh [ANCHORS_DIR]
#
# Settings: BENCH_DIR (default /tmp/tagwright-bench-formats), CORPORA (folder of the corpora;
# default BENCH_DIR, where they are made when missing or made by another version of their
# script), N (10000), RUNS (5), WRITE_RUNS (3), FORMATS ("flac ogg m4a"; "mp3" adds the anchors'
# MP3 corpus, made by ANCHORS_DIR/make-mp3-corpus.sh), JOBS (3: build jobs),
# TW_BENCH_BUILD_DIR (build-bench). The corpora are only read; every write goes to copies under
# BENCH_DIR, removed when each run is done. Results: $BENCH_DIR/results/formats.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
anchors=${1:-${ANCHORS:-}}
[ -z "$anchors" ] || anchors=$(cd "$anchors" && pwd)
work=${BENCH_DIR:-/tmp/tagwright-bench-formats}
corpora=${CORPORA:-$work}
n=${N:-10000}
runs=${RUNS:-5}
write_runs=${WRITE_RUNS:-3}
formats=${FORMATS:-flac ogg m4a}
build=${TW_BENCH_BUILD_DIR:-$top/build-bench}
py=/usr/bin/python3 # mutagen is a module of the system interpreter
results=$work/results

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-3}" --target bench_scan bench_write floor_replace \
    floor_parallel taglib_read_any taglib_set_album_any
bin=$build/bin
mkdir -p "$work" "$results" "$corpora"
rm -f "$results"/*.json "$results"/*.txt "$results"/*.log "$results/formats.md"
export QT_QPA_PLATFORM=offscreen
xdg=$(mktemp -d "$work/xdg.XXXXXX")
export XDG_RUNTIME_DIR=$xdg
copies=()
cleanup() {
    for d in "${copies[@]}"; do rm -rf "$d"; done
    rm -rf "$xdg"
}
trap cleanup EXIT

# corpus FORMAT: the folder of the format's N-file corpus, made once per version of its script.
corpus() {
    local script dir stamp
    if [ "$1" = mp3 ]; then
        [ -n "$anchors" ] || { echo "FORMATS with mp3 needs ANCHORS_DIR" >&2; exit 2; }
        script=$anchors/make-mp3-corpus.sh
        dir=$corpora/corpus-mp3-$n
    else
        script=$top/bench/make-formats-corpus.sh
        dir=$corpora/corpus-formats-$n
    fi
    stamp="$(sha1sum "$script" | cut -c1-12) $n"
    if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp" ]; then
        rm -f "$dir.stamp"
        echo "Making the $1 corpus of $n files with $(basename "$script") ..." >&2
        if [ "$1" = mp3 ]; then
            rm -rf "$dir"
            "$script" "$dir" "$n" >&2
        else
            "$script" "$corpora" "$n" >&2
        fi
        echo "$stamp" >"$dir.stamp"
    fi
    if [ "$1" = mp3 ]; then echo "$dir/flat"; else echo "$corpora/corpus-$1-$n"; fi
}

# copy NAME FROM: a fresh copy of a folder, BENCH_DIR/NAME, removed at the end.
copy() {
    rm -rf "${work:?}/$1"
    cp -a "$2" "$work/$1"
    copies+=("$work/$1")
}

# without_room DIR: every file of DIR saved again by mutagen with no padding or free space, so
# that a longer tag cannot fit where the old one was.
without_room() {
    "$py" - "$1" <<'PYEOF'
import os, sys
import mutagen
for name in os.listdir(sys.argv[1]):
    try:
        f = mutagen.File(os.path.join(sys.argv[1], name))
        if f is not None:
            f.save(padding=lambda info: 0)
    except mutagen.MutagenError as e:  # left as it is; the writes will say what they make of it
        print(f"without room: {name} left as it is: {e}", file=sys.stderr)
PYEOF
}

inodes() { find "$1" -maxdepth 1 -type f -printf '%i %f\n' | LC_ALL=C sort; }
kept_inodes() { # kept_inodes BEFORE DIR: how many files of DIR kept the inode listed in BEFORE
    inodes "$2" | LC_ALL=C comm -12 "$1" - | wc -l
}

# ours KIND FORMAT DIR ALBUM: Write Tags of ALBUM with bench_write; one line of write.txt
# (failed=1 with the first message when it did not write every file).
ours() {
    local kind=$1 format=$2 dir=$3 album=$4 line rc=0 before
    before=$results/inodes-before.txt
    inodes "$dir" >"$before"
    sync
    line=$("$bin/bench_write" "$dir" "$album" 2>"$results/bench_write.log") || rc=$?
    [ -n "$line" ] || line="files=0 write_s=0"
    local message="" first reason
    if [ "$rc" != 0 ]; then
        # The box's first line ("Could not write the tags of N files:") and the reason given
        # for the first file, without its path.
        first=$(sed -n 's/^bench_write: message box: //p' "$results/bench_write.log" | head -n1)
        reason=$(awk -v p="$dir/" 'index($0, p) == 1 { print; exit }' "$results/bench_write.log")
        reason=${reason#"$dir"/*: }
        message="${first%:}${reason:+ (the first: $reason)}"
        [ -n "$first" ] || message="bench_write exited with status $rc"
        case "$line" in
        *"boxes=0 ok=0"*) message="no message, but not every row shows the album afterwards" ;;
        esac
    fi
    echo "format=$format kind=$kind $line kept=$(kept_inodes "$before" "$dir") failed=$((rc != 0)) message=$message" \
        >>"$results/write.txt"
}

# theirs KIND FORMAT COMMAND...: the wall time of a whole comparison process; one line of
# write.txt (failed=1 with its last line of errors when it failed).
theirs() {
    local kind=$1 format=$2 t0 t1 rc=0
    shift 2
    sync
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>"$results/anchor.log" || rc=$?
    t1=$(date +%s.%N)
    echo "format=$format kind=$kind write_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" \
        "failed=$((rc != 0)) message=$(tail -n1 "$results/anchor.log")" >>"$results/write.txt"
}

echo "cores: $(nproc), load before the run: $(cut -d' ' -f1 /proc/loadavg), $n files per format" \
    >"$results/machine.txt"
grow_album="Album set by a growing Write Tags, long enough that it cannot fit where the old one"
grow_album="$grow_album was, run"
for format in $formats; do
    dir=$(corpus "$format")
    files=$(find "$dir" -maxdepth 1 -type f | wc -l)
    echo "format=$format files=$files dir=$dir" >>"$results/corpora.txt"

    # --- the scan ---------------------------------------------------------------------------------
    # One run of each first: a program that fails is reported, and the other formats measured.
    line=$("$bin/bench_scan" "$dir" 2>"$results/bench_scan.log") || line="$line failed=1"
    "$bin/taglib_read_any" "$dir" >/dev/null 2>"$results/taglib_read.log" ||
        line="$line taglib_failed=1 message=$(tail -n1 "$results/taglib_read.log")"
    case "$line" in
    *failed=1*) ;;
    *)
        hyperfine -N --style basic --warmup 1 --runs "$runs" --export-json "$results/scan-$format.json" \
            -n "window scan" "$bin/bench_scan $dir" \
            -n "TagLib one-pass read" "$bin/taglib_read_any $dir" \
            -n "floor, serial" "$bin/floor_parallel -j 1 $dir" >&2
        ;;
    esac
    echo "format=$format $line" >>"$results/scan-lines.txt"

    # --- Write Tags, Album only -------------------------------------------------------------------
    tight=$work/tight-$format
    copy "tight-$format" "$dir"
    without_room "$tight"
    for run in $(seq "$write_runs"); do
        number=$(printf %05d "$run")
        ours_in=$work/ours-in-$format
        taglib_in=$work/taglib-in-$format
        ours_grow=$work/ours-grow-$format
        taglib_grow=$work/taglib-grow-$format
        floor=$work/floor-$format
        copy "ours-in-$format" "$dir"
        copy "taglib-in-$format" "$dir"
        copy "ours-grow-$format" "$tight"
        copy "taglib-grow-$format" "$tight"
        copy "floor-$format" "$tight"
        ours in-place "$format" "$ours_in" "Album set by Write Tags, run $number"
        theirs taglib "$format" "$bin/taglib_set_album_any" "$taglib_in" "Album set by Write Tags, run $number"
        ours growing "$format" "$ours_grow" "$grow_album $number"
        theirs taglib-sync "$format" "$bin/taglib_set_album_any" --sync "$taglib_grow" "$grow_album $number"
        sync
        "$bin/floor_replace" -j 16 "$floor" |
            sed "s/seconds=/write_s=/; s/^/format=$format kind=floor-replace /" >>"$results/write.txt"
        rm -rf "$ours_in" "$taglib_in" "$ours_grow" "$taglib_grow" "$floor"
    done
    rm -rf "$tight"
done
rm -f "$results/inodes-before.txt"

# --- summary --------------------------------------------------------------------------------------
"$py" - "$results" "$formats" <<'PYEOF' | tee "$results/formats.md"
import json, os, re, statistics, sys
res, formats = sys.argv[1], sys.argv[2].split()
NAMES = {'flac': 'FLAC', 'ogg': 'Ogg Vorbis', 'm4a': 'M4A (AAC)', 'mp3': 'MP3'}
# The ratios asked of each format: the scan / TagLib's read, in place / TagLib's save() loop,
# growing / the floor of a crash-safe replace.
TARGETS = {'scan': 0.5, 'in-place': 0.25, 'growing': 1.1}
LABELS = {'in-place': 'Write Tags in place', 'growing': 'the growing Write Tags',
          'taglib': "TagLib's save() loop", 'taglib-sync': 'TagLib --sync',
          'floor-replace': 'floor_replace'}


def kv(line):
    """key=value fields; message= takes the rest of the line."""
    head, _, message = line.partition(' message=')
    d = dict(re.findall(r'(\w+)=(\S+)', head))
    d['message'] = message.strip()
    return d


def verdict(ratio, target):
    if target is None:
        return f"{ratio:.3f}"
    return f"{ratio:.3f} (at most {target}: {'met' if ratio <= target else 'missed'})"


print(open(f"{res}/machine.txt").read().strip() + "\n")
scan_lines = {d['format']: d for d in map(kv, open(f"{res}/scan-lines.txt"))}
writes = [kv(l) for l in open(f"{res}/write.txt") if l.strip()]
corpora = {d['format']: d for d in map(kv, open(f"{res}/corpora.txt"))}
summary = []
for fmt in formats:
    files = int(corpora[fmt]['files'])
    print(f"## {NAMES.get(fmt, fmt)}, {files} files\n")
    line = scan_lines[fmt]
    titled, listed = int(line.get('titled', 0)), int(line.get('files', 0))
    if os.path.exists(f"{res}/scan-{fmt}.json"):
        r = {x['command']: statistics.median(x['times'])
             for x in json.load(open(f"{res}/scan-{fmt}.json"))['results']}
        taglib, floor = r['TagLib one-pass read'], r['floor, serial']
        print("| Scan | Median | / TagLib | / serial floor |\n|---|---|---|---|")
        for k, t in r.items():
            print(f"| {k} | {t:.3f} s | {t / taglib:.2f} | {t / floor:.2f} |")
    if line.get('failed') == '1':
        scan = scan_cell = "not measured: bench_scan failed (see results/bench_scan.log)"
    elif line.get('taglib_failed') == '1':
        scan = f"not measured: taglib_read_any failed: {line['message']}"
        scan_cell = "not measured: taglib_read_any failed"
    elif titled == 0:
        scan = f"not measured: the window reads no tags of this format yet ({listed} rows, none with a Title)"
        scan_cell = "not measured: not read yet"
    elif listed != files or titled != files:
        scan = f"not measured: the window listed {listed} of {files} files, {titled} with a Title"
        scan_cell = f"not measured: {titled} of {files} rows with a Title"
    else:
        scan = scan_cell = verdict(r['window scan'] / taglib, TARGETS['scan'])
    print(f"\nscan / TagLib: {scan}\n")

    mine = [d for d in writes if d['format'] == fmt]
    kinds = {}
    for d in mine:
        kinds.setdefault(d['kind'], []).append(d)
    print(f"Write Tags, Album only (runs: {len(kinds.get('in-place', []))})\n")
    print("| What | Runs | Median | Notes |\n|---|---|---|---|")
    median, failure, replaced = {}, {}, ''
    for kind, ds in kinds.items():
        times = [float(d['write_s']) for d in ds]
        median[kind] = statistics.median(times)
        bad = [d for d in ds if d.get('failed') == '1' or d.get('ok') == '0']
        notes = []
        if bad:
            failure[kind] = bad[0]['message'] or 'did not write every file'
            notes.append(f"failed in {len(bad)} of {len(ds)} runs: {failure[kind]}")
        if 'kept' in ds[0] and not bad:
            kept = min(int(d['kept']) for d in ds)
            notes.append(f"{kept} of {files} files kept their inode")
            if kind == 'in-place' and kept != files:
                replaced = f"Write Tags replaced files ({kept} of {files} kept their inode)"
        shown = 'failed' if bad else f"{median[kind]:.3f} s"
        print(f"| {kind} | {', '.join(f'{x:.3f}' for x in times)} | {shown} "
              f"| {'; '.join(notes)} |")

    def cell(kind, anchor, target):
        """The ratio of the medians with its verdict, or why it is not measured."""
        for who in (kind, anchor):
            if who in failure:
                return f"not measured: {LABELS[who]} failed"
        value = median[kind] / median[anchor]
        if kind == 'in-place' and replaced:
            return f"not met: {replaced}; ratio {value:.3f}"
        return verdict(value, target)

    in_place = cell('in-place', 'taglib', TARGETS['in-place'])
    growing = cell('growing', 'floor-replace', TARGETS['growing'])
    print(f"\nin place / TagLib: {in_place}  \ngrowing / floor-replace: {growing}  \n"
          f"growing / TagLib --sync: {cell('growing', 'taglib-sync', None)}\n")
    summary.append((fmt, scan_cell, in_place, growing))

print("## The ratios asked for\n")
print("| Format | scan / TagLib (at most 0.5) | in place / TagLib (at most 0.25) "
      "| growing / floor (at most 1.1) |\n|---|---|---|---|")
for fmt, *cells in summary:
    print(f"| {NAMES.get(fmt, fmt)} | " + " | ".join(cells) + " |")
PYEOF
