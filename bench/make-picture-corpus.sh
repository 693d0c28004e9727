#!/usr/bin/env bash
# Makes a corpus for the scan with pictures: N copies of one file in a flat folder OUTDIR, an
# MP3 (ffmpeg's LAME, 3 s, 128 kb/s) or a WMA (wmav2, 3 s, 128 kb/s) tagged by mutagen with the
# seven fields, and with COVER_KB > 0 a front cover of that many kilobytes (JPEG-headed bytes,
# the same in every run) added by mutagen: an APIC frame of an ID3v2.4 tag, or a WM/Picture
# attribute (in the Metadata Library: the value is over 64 KiB).
# Usage: make-picture-corpus.sh OUTDIR N mp3|wma COVER_KB   (needs ffmpeg and python3-mutagen)
set -euo pipefail
out=${1:?usage: make-picture-corpus.sh OUTDIR N mp3|wma COVER_KB}
n=${2:?N}
kind=${3:?mp3 or wma}
cover_kb=${4:?COVER_KB}
py=/usr/bin/python3 # mutagen is a module of the system interpreter
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-picture-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

codec=libmp3lame
[ "$kind" = wma ] && codec=wmav2
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
    -ac 2 -c:a "$codec" -b:a 128k -map_metadata -1 "$work/master.$kind"

"$py" - "$work/master.$kind" "$kind" "$cover_kb" <<'PYEOF'
import random, struct, sys
path, kind, cover_kb = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(25)
cover = b'\xff\xd8\xff\xe0' + bytes(rng.getrandbits(8) for _ in range(cover_kb * 1024 - 4))
if kind == 'mp3':
    from mutagen.id3 import ID3, APIC, COMM, TALB, TCON, TDRC, TIT2, TPE1, TRCK
    tags = ID3()
    for frame in [TIT2(encoding=3, text='A Title'), TPE1(encoding=3, text='An Artist'),
                  TALB(encoding=3, text='An Album'), TDRC(encoding=3, text='2024'),
                  COMM(encoding=3, lang='eng', desc='', text='A comment'),
                  TRCK(encoding=3, text='3/12'), TCON(encoding=3, text='Rock')]:
        tags.add(frame)
    if cover_kb > 0:
        tags.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=cover))
    tags.save(path, v2_version=4)
else:
    from mutagen.asf import ASF, ASFByteArrayAttribute, ASFUnicodeAttribute
    f = ASF(path)
    for k, v in [('Title', 'A Title'), ('Author', 'An Artist'), ('WM/AlbumTitle', 'An Album'),
                 ('WM/Year', '2024'), ('Description', 'A comment'), ('WM/TrackNumber', '3'),
                 ('WM/Genre', 'Rock')]:
        f[k] = [ASFUnicodeAttribute(v)]
    if cover_kb > 0:
        value = (struct.pack('<bI', 3, len(cover)) + 'image/jpeg'.encode('utf-16-le') +
                 b'\0\0' + b'\0\0' + cover)
        f['WM/Picture'] = [ASFByteArrayAttribute(value)]
    f.save()
PYEOF

rm -rf "$out"
mkdir -p "$out"
for i in $(seq -f %06g 1 "$n"); do
    cp "$work/master.$kind" "$out/Artist $i - Title $i.$kind"
done
