// An MP3 file's ID3 tags and audio properties as mutagen reads them (through the system Python),
// an independent reader that the tests use to check what the tool reads and writes. Header-only
// and free of Qt.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/files.h"
#include "support/mutagen.h"

namespace twtest {

// Keys: "version" ("2.3", "2.4", empty without an ID3v2 tag); the frames TIT2 TPE1 TALB TDRC
// TRCK TCON (their texts joined by " / ") and COMM (the first without a description, else the
// first), from the ID3v2 tag alone; "genre" (TCON as mutagen names it); "v1.TIT2" ... "v1.TCON"
// and "v1.COMM" from an ID3v1 tag; "length" (seconds), "bitrate", "sample_rate", "channels",
// "mode" ("Stereo" ... "Mono"). Absent values have no key. A file mutagen cannot read as MP3
// gives {"error": the exception's name}.
inline std::map<std::string, std::string> MutagenId3(const std::string& path) {
    const std::string script = R"(
import sys
from mutagen.mp3 import MP3
from mutagen.id3 import ID3, ParseID3v1
out = {}
def put(k, v):
    if v != '':
        out[k] = v
def texts(frames, prefix):
    for key in ('TIT2', 'TPE1', 'TALB', 'TDRC', 'TRCK', 'TCON'):
        if key in frames:
            put(prefix + key, ' / '.join(str(t) for t in frames[key].text))
    comms = [f for k, f in frames.items() if k.startswith('COMM')]
    if comms:
        plain = [c for c in comms if c.desc == ''] or comms
        put(prefix + 'COMM', ' / '.join(plain[0].text))
try:
    f = MP3(sys.argv[1])
    i = f.info
    out['length'] = repr(i.length)
    out['bitrate'] = str(i.bitrate)
    out['sample_rate'] = str(i.sample_rate)
    out['channels'] = str(i.channels)
    out['mode'] = ['Stereo', 'Joint Stereo', 'Dual Channel', 'Mono'][i.mode]
    try:
        tags = ID3(sys.argv[1], load_v1=False)
        out['version'] = '2.%d' % tags.version[1]
        frames = {k: tags[k] for k in tags.keys()}
        texts(frames, '')
        if 'TCON' in tags:
            put('genre', ' / '.join(tags['TCON'].genres))
    except Exception:
        out['version'] = ''
    with open(sys.argv[1], 'rb') as g:
        g.seek(0, 2)
        if g.tell() >= 128:
            g.seek(-128, 2)
            v1 = ParseID3v1(g.read(128))
            if v1:
                texts(v1, 'v1.')
except Exception as e:
    out = {'error': type(e).__name__}
for k in sorted(out):
    sys.stdout.buffer.write((k + '\x1f' + out[k] + '\n').encode('utf-8'))
)";
    return RunMutagenScript(script, path);
}

} // namespace twtest
