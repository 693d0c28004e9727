# Shell functions the benchmark scripts share; sourced, not run. They use $top (the checkout).

# corpus_in DIR N: the folder DIR/corpus-N of an N-file corpus, made there once per version of
# bench/make-corpus.sh.
corpus_in() {
    local dir=$1/corpus-$2 stamp
    stamp=$(sha1sum "$top/bench/make-corpus.sh" | cut -c1-12)
    if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp" ]; then
        "$top/bench/make-corpus.sh" "$dir" "$2" >&2
        echo "$stamp" >"$dir.stamp"
    fi
    echo "$dir"
}

# walltime COMMAND...: the wall time of the command in seconds (its output dropped).
walltime() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# album_writes CORPUS RUNS: Write Tags of the Album on RUNS copies of CORPUS (under $work, added to
# the caller's copies array, which removes them), growing (bench_write from $bin) beside
# `taglib_set --sync` and floor_replace -j 16, then in place beside `taglib_set`; one line per
# write in $results/write.txt. The caller defines taglib_set [--sync] ALBUM DIR (its TagLib save
# loop) and sets $work, $bin and $results.
album_writes() {
    local corpus=$1 runs=$2 run album again tp
    for run in $(seq "$runs"); do
        for name in "ours-$run" "taglib-sync-$run" "floor-$run"; do
            rm -rf "$work/w-$name"
            cp -a "$corpus" "$work/w-$name"
            copies+=("$work/w-$name")
        done
    done
    sync
    for run in $(seq "$runs"); do
        album="Album set by Write Tags, run $(printf %05d "$run")"
        sync
        "$bin/bench_write" "$work/w-ours-$run" "$album" | sed "s/^/kind=growing /" >>"$results/write.txt"
        sync
        echo "kind=taglib-sync write_s=$(walltime taglib_set --sync "$album" "$work/w-taglib-sync-$run")" >>"$results/write.txt"
        sync
        "$bin/floor_replace" -j 16 "$work/w-floor-$run" | sed 's/seconds=/write_s=/; s/^/kind=floor-replace /' >>"$results/write.txt"
        tp=$work/w-taglib-padded-$run
        cp -a "$work/w-ours-$run" "$tp"
        copies+=("$tp")
        again="Album set by Write Tags, again $(printf %05d "$run")"
        sync
        "$bin/bench_write" "$work/w-ours-$run" "$again" | sed "s/^/kind=in-place /" >>"$results/write.txt"
        sync
        echo "kind=taglib write_s=$(walltime taglib_set "$again" "$tp")" >>"$results/write.txt"
    done
}
