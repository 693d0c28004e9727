# Shell functions the benchmark scripts share; sourced, not run. They use $top (the checkout).

# corpus_in DIR N [SCRIPT]: the folder DIR/corpus-N of an N-file corpus, made there once per
# version of the script that makes it (bench/SCRIPT, default make-corpus.sh).
corpus_in() {
    local dir=$1/corpus-$2 script=$top/bench/${3:-make-corpus.sh} stamp
    stamp=$(sha1sum "$script" | cut -c1-12)
    if [ "$(cat "$dir.stamp" 2>/dev/null)" != "$stamp" ]; then
        "$script" "$dir" "$2" >&2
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
