// The Vorbis comment of a FLAC or Ogg file as mutagen reads it (through the system Python): an
// independent reader for the tests of the FLAC and Ogg formats. Header-only and free of Qt.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/mutagen.h"

namespace twtest {

struct MutagenVorbis {
    std::vector<std::string> items;           // "KEY=value" in the file's order
    std::vector<std::string> pictures;        // the MD5 of each FLAC picture's data
    std::map<std::string, std::string> shown; // the seven fields by the tool's mapping
    double length = 0;
    int sampleRate = 0, channels = 0;
    std::string kind; // mutagen's class: FLAC, OggVorbis, OggOpus, OggSpeex, OggFLAC
};

// What mutagen reads; texts travel as hexadecimal UTF-8, so that any byte survives the pipe.
// The shown fields are worked out here from mutagen's items by the mapping the tool keeps:
// values of a key joined by "; ", COMMENT else DESCRIPTION, TRACKNUMBER with TRACKTOTAL (else
// TOTALTRACKS) as "n/total" unless it holds a '/' already.
inline MutagenVorbis ReadMutagenVorbis(const std::string& path) {
    const std::string script =
        "import sys, hashlib, mutagen\n"
        "f = mutagen.File(sys.argv[1])\n"
        "out = sys.stdout.buffer\n"
        "def put(k, v):\n"
        "    out.write((k + '\\x1f' + v.encode('utf-8').hex() + '\\n').encode())\n"
        "items = list(f.tags) if f.tags is not None else []\n"
        "for i, (k, v) in enumerate(items):\n"
        "    put('item.%04d' % i, k + '=' + v)\n"
        "for i, p in enumerate(getattr(f, 'pictures', [])):\n"
        "    put('picture.%04d' % i, hashlib.md5(p.data).hexdigest())\n"
        "vals = lambda k: [v for (kk, v) in items if kk.lower() == k]\n"
        "join = lambda k: '; '.join(vals(k))\n"
        "track = join('tracknumber')\n"
        "total = join('tracktotal') if vals('tracktotal') else join('totaltracks')\n"
        "if track and '/' not in track and total:\n"
        "    track += '/' + total\n"
        "shown = {'Title': join('title'), 'Author': join('artist'), 'WM/AlbumTitle': "
        "join('album'), 'WM/Year': join('date'), 'Description': join('comment') if "
        "vals('comment') else join('description'), 'WM/Track': track, 'WM/Genre': join('genre')}\n"
        "for k, v in shown.items():\n"
        "    put('shown.' + k, v)\n"
        "put('length', repr(f.info.length))\n"
        "put('rate', str(getattr(f.info, 'sample_rate', 48000)))\n"
        "put('channels', str(f.info.channels))\n"
        "put('kind', type(f).__name__)\n";
    const auto unhex = [](const std::string& hex) {
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    };
    MutagenVorbis m;
    for (const auto& [name, hex] : RunMutagenScript(script, path)) {
        const std::string value = unhex(hex);
        if (name.rfind("item.", 0) == 0)
            m.items.push_back(value);
        else if (name.rfind("picture.", 0) == 0)
            m.pictures.push_back(value);
        else if (name.rfind("shown.", 0) == 0)
            m.shown[name.substr(6)] = value;
        else if (name == "length")
            m.length = std::stod(value);
        else if (name == "rate")
            m.sampleRate = std::stoi(value);
        else if (name == "channels")
            m.channels = std::stoi(value);
        else if (name == "kind")
            m.kind = value;
    }
    return m;
}

} // namespace twtest
