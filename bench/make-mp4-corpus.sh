#!/usr/bin/env bash
# An M4A corpus for the MP4 benchmarks: N copies (default 10,000) of one 3-second AAC file made
# by ffmpeg (128 kb/s, stereo, 44.1 kHz, moov before the audio), each tagged by mutagen with its
# own Title and Artist and the other fields, without free space (so that the first Write Tags
# grows moov and moves the audio's chunk offsets), in OUTDIR.
#   bench/make-mp4-corpus.sh OUTDIR [N]
set -euo pipefail
out=${1:?usage: make-mp4-corpus.sh OUTDIR [N]}
n=${2:-10000}
mkdir -p "$out"
seed=$(mktemp -d)
trap 'rm -rf "$seed"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=3:sample_rate=44100" \
    -ac 2 -c:a aac -b:a 128k -map_metadata -1 -movflags +faststart "$seed/seed.m4a"
/usr/bin/python3 - "$seed/seed.m4a" "$out" "$n" <<'PYEOF'
import shutil, sys
from mutagen.mp4 import MP4
seed, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(n):
    path = f"{out}/track{i:05d}.m4a"
    shutil.copyfile(seed, path)
    t = MP4(path)
    t['\xa9nam'] = [f'Title {i}']
    t['\xa9ART'] = [f'Artist {i % 97}']
    t['\xa9alb'] = ['Album']
    t['\xa9day'] = ['2004']
    t['trkn'] = [(i % 12 + 1, 12)]
    t['\xa9gen'] = ['Rock']
    t.save(padding=lambda info: 0)
PYEOF
