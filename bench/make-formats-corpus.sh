#!/usr/bin/env bash
# Makes the benchmark corpora of FLAC, Ogg Vorbis and M4A files: N real files of each format in
# OUTDIR/corpus-flac-N, OUTDIR/corpus-ogg-N and OUTDIR/corpus-m4a-N (each folder made anew).
# ffmpeg encodes one 3-second stereo 44.1 kHz sine of each format (FLAC; Vorbis at quality 4; AAC
# at 128 kb/s with the moov atom before mdat, as iTunes leaves it); mutagen tags every copy with
# the seven fields the tool reads (Vorbis TITLE, ARTIST, ALBUM, DATE, COMMENT, TRACKNUMBER, half
# of the variants also TRACKTOTAL, GENRE; MP4 ©nam, ©ART, ©alb, ©day, ©cmt, trkn, ©gen) and
# saves it with 1 KiB of room for the tag to change in, as taggers leave it: a FLAC PADDING
# block, zero bytes after the Vorbis comment packet (in its page, beside the setup header), a
# free atom after ilst in the M4A's meta. Sixteen variants of different lengths are used in turn;
# each file has its own number in its Title, Artist and name ("Artist 000042 - Title 000042.flac").
# Usage: make-formats-corpus.sh OUTDIR [N=10000]   (needs ffmpeg and python3-mutagen)
set -euo pipefail
out=${1:?usage: make-formats-corpus.sh OUTDIR [N]}
n=${2:-10000}
py=/usr/bin/python3 # mutagen is a module of the system interpreter

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-formats-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

encode() { # encode FILE OPTIONS...: the 3-second master of one format, without tags
    local file=$1
    shift
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 -ar 44100 "$@" \
        -map_metadata -1 -fflags +bitexact "$work/$file"
}
encode master.flac -c:a flac
encode master.ogg -c:a libvorbis -q:a 4
encode master.m4a -c:a aac -b:a 128k -movflags +faststart

mkdir -p "$out"
for format in flac ogg m4a; do
    rm -rf "$out/corpus-$format-$n"
    mkdir "$out/corpus-$format-$n"
done
"$py" - "$work" "$out" "$n" <<'PYEOF'
import os, shutil, sys
from mutagen.flac import FLAC
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis

work, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
GENRES = ['Rock', 'Jazz', 'Classical', 'Electronic', 'Hip-Hop', 'Folk', 'Blues', 'Soundtrack']
ALBUMS = ['Blue', 'Songs for a Long Drive Home', 'Live at the Old Mill', 'B-Sides and Rarities']
ROOM = 1024  # bytes of padding or free space after the tag


def fields(i):
    k = i % 16
    return {
        'title': 'Title %06d' % i,
        'artist': 'Artist %06d' % i,
        'album': ALBUMS[k % len(ALBUMS)],
        'year': str(1960 + 3 * k),
        'comment': 'Corpus file, variant %d' % k + ' with a longer comment' * (k % 3),
        'track': k + 1,
        'total': 16 if k % 2 == 0 else 0,
        'genre': GENRES[k % len(GENRES)],
    }


def tag_vorbis(f, v):
    f['TITLE'] = v['title']
    f['ARTIST'] = v['artist']
    f['ALBUM'] = v['album']
    f['DATE'] = v['year']
    f['COMMENT'] = v['comment']
    f['TRACKNUMBER'] = str(v['track'])
    if v['total']:
        f['TRACKTOTAL'] = str(v['total'])
    f['GENRE'] = v['genre']


def tag_mp4(f, v):
    f['\xa9nam'] = [v['title']]
    f['\xa9ART'] = [v['artist']]
    f['\xa9alb'] = [v['album']]
    f['\xa9day'] = [v['year']]
    f['\xa9cmt'] = [v['comment']]
    f['trkn'] = [(v['track'], v['total'])]
    f['\xa9gen'] = [v['genre']]


FORMATS = [('flac', FLAC, tag_vorbis), ('ogg', OggVorbis, tag_vorbis), ('m4a', MP4, tag_mp4)]
for ext, kind, tag in FORMATS:
    folder = os.path.join(out, 'corpus-%s-%d' % (ext, n))
    master = os.path.join(work, 'master.' + ext)
    for i in range(n):
        path = os.path.join(folder, 'Artist %06d - Title %06d.%s' % (i, i, ext))
        shutil.copyfile(master, path)
        f = kind(path)
        if f.tags is None:
            f.add_tags()
        tag(f, fields(i))
        f.save(padding=lambda info: ROOM)
    print('%d files in %s' % (n, folder))
PYEOF
