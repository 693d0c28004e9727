#!/usr/bin/env bash
# Makes a corpus for the scan with pictures: N copies of one file in a flat folder OUTDIR, made by
# ffmpeg (3 s of a 440 Hz tone, stereo; WAV and AIFF 1 s of 16-bit PCM) and tagged by mutagen
# with the seven fields, and with COVER_KB > 0 a front cover of that many kilobytes (JPEG-headed
# bytes, the same in every run) added by mutagen the way each format holds pictures:
#   mp3         an APIC frame of an ID3v2.4 tag (LAME, 128 kb/s)
#   wma         a WM/Picture attribute, in the Metadata Library as it is over 64 KiB (wmav2)
#   flac        a PICTURE metadata block
#   ogg, opus   a METADATA_BLOCK_PICTURE item of the Vorbis comment (Vorbis 128 kb/s; Opus
#               128 kb/s at 48 kHz), over many pages of the comment packet
#   m4a         a covr atom in moov's ilst (AAC 128 kb/s, moov before the audio)
#   wv          a "Cover Art (Front)" binary item of an APEv2 tag (WavPack)
#   wav, aiff   an APIC frame of the ID3 chunk's tag
# Usage: make-picture-corpus.sh OUTDIR N KIND COVER_KB   (needs ffmpeg and python3-mutagen)
set -euo pipefail
out=${1:?usage: make-picture-corpus.sh OUTDIR N KIND COVER_KB}
n=${2:?N}
kind=${3:?mp3, wma, flac, ogg, opus, m4a, wv, wav or aiff}
cover_kb=${4:?COVER_KB}
py=/usr/bin/python3 # mutagen is a module of the system interpreter
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-picture-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds=3 rate=44100 codec=() ext=$kind
case $kind in
mp3) codec=(-c:a libmp3lame -b:a 128k) ;;
wma) codec=(-c:a wmav2 -b:a 128k) ;;
flac) codec=(-c:a flac) ;;
ogg) codec=(-c:a libvorbis -b:a 128k) ;;
opus) codec=(-c:a libopus -b:a 128k) rate=48000 ;;
m4a) codec=(-c:a aac -b:a 128k -movflags +faststart) ;;
wv) codec=(-c:a wavpack) ;;
wav) codec=(-c:a pcm_s16le) seconds=1 ;;
aiff) codec=(-c:a pcm_s16be) seconds=1 ;;
*)
    echo "make-picture-corpus.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" \
    -ac 2 "${codec[@]}" -map_metadata -1 "$work/master.$ext"

"$py" - "$work/master.$ext" "$kind" "$cover_kb" <<'PYEOF'
import base64, random, struct, sys
path, kind, cover_kb = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(25)
cover = b'\xff\xd8\xff\xe0' + bytes(rng.getrandbits(8) for _ in range(cover_kb * 1024 - 4))


def id3_tags(tags):
    from mutagen.id3 import APIC, COMM, TALB, TCON, TDRC, TIT2, TPE1, TRCK
    for frame in [TIT2(encoding=3, text='A Title'), TPE1(encoding=3, text='An Artist'),
                  TALB(encoding=3, text='An Album'), TDRC(encoding=3, text='2024'),
                  COMM(encoding=3, lang='eng', desc='', text='A comment'),
                  TRCK(encoding=3, text='3/12'), TCON(encoding=3, text='Rock')]:
        tags.add(frame)
    if cover_kb > 0:
        tags.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='', data=cover))


def flac_picture():
    from mutagen.flac import Picture
    p = Picture()
    p.type, p.mime, p.desc, p.data = 3, 'image/jpeg', '', cover
    return p


def vorbis_comment(f):
    for k, v in [('TITLE', 'A Title'), ('ARTIST', 'An Artist'), ('ALBUM', 'An Album'),
                 ('DATE', '2024'), ('COMMENT', 'A comment'), ('TRACKNUMBER', '3'),
                 ('TRACKTOTAL', '12'), ('GENRE', 'Rock')]:
        f[k] = v


if kind == 'mp3':
    from mutagen.id3 import ID3
    tags = ID3()
    id3_tags(tags)
    tags.save(path, v2_version=4)
elif kind == 'wma':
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
elif kind == 'flac':
    from mutagen.flac import FLAC
    f = FLAC(path)
    vorbis_comment(f)
    if cover_kb > 0:
        f.add_picture(flac_picture())
    f.save()
elif kind in ('ogg', 'opus'):
    from mutagen.oggopus import OggOpus
    from mutagen.oggvorbis import OggVorbis
    f = (OggVorbis if kind == 'ogg' else OggOpus)(path)
    vorbis_comment(f)
    if cover_kb > 0:
        f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(flac_picture().write()).decode('ascii')]
    f.save()
elif kind == 'm4a':
    from mutagen.mp4 import MP4, MP4Cover
    f = MP4(path)
    for k, v in [('\xa9nam', 'A Title'), ('\xa9ART', 'An Artist'), ('\xa9alb', 'An Album'),
                 ('\xa9day', '2024'), ('\xa9cmt', 'A comment'), ('\xa9gen', 'Rock')]:
        f[k] = [v]
    f['trkn'] = [(3, 12)]
    if cover_kb > 0:
        f['covr'] = [MP4Cover(cover, MP4Cover.FORMAT_JPEG)]
    f.save()
elif kind == 'wv':
    from mutagen.apev2 import APEv2, APEValue, BINARY
    tags = APEv2()
    for k, v in [('Title', 'A Title'), ('Artist', 'An Artist'), ('Album', 'An Album'),
                 ('Year', '2024'), ('Comment', 'A comment'), ('Track', '3/12'),
                 ('Genre', 'Rock')]:
        tags[k] = v
    if cover_kb > 0:
        tags['Cover Art (Front)'] = APEValue(b'cover.jpg\x00' + cover, BINARY)
    tags.save(path)
else:
    from mutagen.aiff import AIFF
    from mutagen.wave import WAVE
    f = (WAVE if kind == 'wav' else AIFF)(path)
    f.add_tags()
    id3_tags(f.tags)
    f.save()
PYEOF

rm -rf "$out"
mkdir -p "$out"
for i in $(seq -f %06g 1 "$n"); do
    cp "$work/master.$ext" "$out/Artist $i - Title $i.$ext"
done
