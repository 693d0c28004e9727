#!/usr/bin/env bash
# Makes a benchmark corpus: N separate real .wma files in one flat folder OUTDIR.
# Every file is a 3-second 128 kb/s WMA encoded by ffmpeg and tagged by mutagen with all seven
# tags the tool reads (Title, Author, WM/AlbumTitle, WM/Year, Description, WM/Track as a DWORD,
# WM/Genre) plus the WM/TrackNumber string other tools read. Sixteen tag variants of different
# lengths are used in turn, and each file gets its own number in its Title, Author and name
# ("Artist 000042 - Title 000042.wma"). No padding, so the first write must grow the header; the
# File Properties File Size is the real size.
# Usage: make-corpus.sh OUTDIR [N=10000]   (needs ffmpeg and python3-mutagen)
set -euo pipefail
out=${1:?usage: make-corpus.sh OUTDIR [N]}
n=${2:-10000}
py=/usr/bin/python3  # mutagen is a module of the system interpreter

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
    -ac 2 -ar 44100 -c:a wmav2 -b:a 128k -metadata title="Title 000000" \
    -metadata artist="Artist 000000" -metadata album="Master Album" -metadata genre="Rock" \
    -metadata comment="Master comment" -metadata track=1 "$work/master.wma"

rm -rf "$out"
mkdir -p "$out"
"$py" - "$work/master.wma" "$out" "$n" <<'PYEOF'
import os, shutil, struct, sys, uuid
from mutagen.asf import ASF, ASFValue, DWORD

master, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
HEADER = uuid.UUID('75B22630-668E-11CF-A6D9-00AA0062CE6C').bytes_le
FILE_PROPERTIES = uuid.UUID('8CABDCA1-A947-11CF-8EE4-00C00C205365').bytes_le
GENRES = ['Rock', 'Jazz', 'Classical', 'Electronic', 'Hip-Hop', 'Folk', 'Blues', 'Soundtrack']
ALBUMS = ['Blue', 'Songs for a Long Drive Home', 'Live at the Old Mill', 'B-Sides and Rarities']


def header_end_and_file_size_offset(data):
    """Size of the Header Object and the position of the File Size field."""
    if data[:16] != HEADER:
        raise SystemExit('not an ASF file')
    size, count = struct.unpack_from('<QI', data, 16)
    pos = 30
    for _ in range(count):
        guid, obj_size = data[pos:pos + 16], struct.unpack_from('<Q', data, pos + 16)[0]
        if guid == FILE_PROPERTIES:
            return size, pos + 40
        pos += obj_size
    raise SystemExit('no File Properties object')


variants = []
for k in range(16):
    path = os.path.join(out, '.variant.wma')
    shutil.copyfile(master, path)
    f = ASF(path)
    for key in ('title', 'WM/EncodingSettings'):
        if key in f.tags:
            del f.tags[key]
    f.tags['Title'] = ['Title 000000']
    f.tags['Author'] = ['Artist 000000']
    f.tags['WM/AlbumTitle'] = [ALBUMS[k % len(ALBUMS)]]
    f.tags['WM/Year'] = [str(1960 + 3 * k)]
    f.tags['Description'] = ['Corpus file, variant %d' % k + ' with a longer comment' * (k % 3)]
    f.tags['WM/Track'] = [ASFValue(k, DWORD)]
    f.tags['WM/TrackNumber'] = [str(k + 1)]
    f.tags['WM/Genre'] = [GENRES[k % len(GENRES)]]
    f.save(padding=lambda info: 0)
    with open(path, 'rb') as fh:
        data = bytearray(fh.read())
    os.unlink(path)
    header_size, size_at = header_end_and_file_size_offset(data)
    struct.pack_into('<Q', data, size_at, len(data))  # mutagen leaves it stale
    variants.append((bytes(data[:header_size]), bytes(data[header_size:])))

# Each file's own number replaces the placeholder digits; lengths stay the same, so sizes hold.
placeholder = '000000'.encode('utf-16-le')
for i in range(n):
    header, rest = variants[i % len(variants)]
    number = ('%06d' % i).encode('utf-16-le')
    with open(os.path.join(out, 'Artist %06d - Title %06d.wma' % (i, i)), 'wb') as fh:
        fh.write(header.replace(placeholder, number))
        fh.write(rest)
print('%d files in %s' % (n, out))
PYEOF
