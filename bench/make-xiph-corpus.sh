#!/usr/bin/env bash
# Makes the FLAC and Ogg Vorbis benchmark corpus: N real .flac files in OUTDIR/flac and N .ogg
# files in OUTDIR/ogg. Each is 3 seconds of stereo 44.1 kHz audio encoded by ffmpeg and tagged
# by mutagen with the seven fields the tool reads (TITLE, ARTIST, ALBUM, DATE, COMMENT,
# TRACKNUMBER with TRACKTOTAL, GENRE) and an ENCODER item; each file gets its own number in its
# TITLE, ARTIST and name. The FLAC files have no padding, so the first write must grow them.
# Usage: make-xiph-corpus.sh OUTDIR [N=10000]   (needs ffmpeg and python3-mutagen)
set -euo pipefail
out=${1:?usage: make-xiph-corpus.sh OUTDIR [N]}
n=${2:-10000}
py=/usr/bin/python3 # mutagen is a module of the system interpreter

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-xiph-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
src=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 -ar 44100
    -map_metadata -1 -fflags +bitexact -flags:a +bitexact)
ff "${src[@]}" -c:a flac "$work/master.flac"
ff "${src[@]}" -c:a libvorbis -q:a 3 "$work/master.ogg"

rm -rf "$out"
mkdir -p "$out/flac" "$out/ogg"
"$py" - "$work" "$out" "$n" <<'PYEOF'
import shutil, sys
from mutagen.flac import FLAC
from mutagen.oggvorbis import OggVorbis

work, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
GENRES = ['Rock', 'Jazz', 'Classical', 'Electronic', 'Hip-Hop', 'Folk', 'Blues', 'Soundtrack']
for ext, kind, pad in (('flac', FLAC, 0), ('ogg', OggVorbis, None)):
    master = f'{work}/master.{ext}'
    for i in range(n):
        path = f'{out}/{ext}/Artist {i:06d} - Title {i:06d}.{ext}'
        shutil.copyfile(master, path)
        f = kind(path)
        if f.tags is None:
            f.add_tags()
        f.tags.clear()
        f.tags.extend([('TITLE', f'Title {i:06d}'), ('ARTIST', f'Artist {i:06d}'),
                       ('ALBUM', f'Album {i % 100:05d}'), ('DATE', str(1970 + i % 50)),
                       ('COMMENT', 'A comment of some length ' * (1 + i % 4)),
                       ('TRACKNUMBER', str(1 + i % 12)), ('TRACKTOTAL', '12'),
                       ('GENRE', GENRES[i % len(GENRES)]), ('ENCODER', 'the corpus script')])
        if pad is None:
            f.save()
        else:
            f.save(padding=lambda info: pad)
PYEOF
