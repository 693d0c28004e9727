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
