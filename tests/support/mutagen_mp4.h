// An MP4 file's items and audio as mutagen and ffmpeg read them: the independent readers that
// the MP4 tests check our reads and writes against. Header-only and free of Qt.
#pragma once

#include <map>
#include <string>

#include "support/files.h"
#include "support/mutagen.h"

namespace twtest {

// Every item mutagen reads, by its key ("\xc2\xa9nam", "trkn", "----:com.apple.iTunes:MOOD",
// "covr"), values joined by " | " (trkn and disk as "n/total", pictures and freeform bytes as
// their format and hex); and the audio as "info:length" (seconds, 3 decimals), "info:rate",
// "info:bitrate".
inline std::map<std::string, std::string> MutagenMp4(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm\n"
        "f = MP4(sys.argv[1])\n"
        "def text(v):\n"
        "    if isinstance(v, MP4Cover): return 'cover%d:%s' % (v.imageformat, bytes(v).hex())\n"
        "    if isinstance(v, MP4FreeForm): return 'data%d:%s' % (v.dataformat, bytes(v).hex())\n"
        "    if isinstance(v, tuple): return '%d/%d' % v\n"
        "    return str(v)\n"
        "out = sys.stdout.buffer\n"
        "for k in (f.tags or {}).keys():\n"
        "    vals = f.tags[k]\n"
        "    vals = vals if isinstance(vals, list) else [vals]\n"
        "    out.write((k + '\\x1f' + ' | '.join(text(v) for v in vals) + '\\n').encode())\n"
        "i = f.info\n"
        "out.write(('info:length\\x1f%.3f\\ninfo:rate\\x1f%d\\ninfo:bitrate\\x1f%d\\n' % "
        "(i.length, i.sample_rate, i.bitrate)).encode())\n";
    return RunMutagenScript(script, path);
}

// The map without the audio's entries and the given keys.
inline std::map<std::string, std::string> OtherItems(std::map<std::string, std::string> items,
                                                     std::initializer_list<std::string> keys) {
    for (const std::string& k : keys)
        items.erase(k);
    for (auto it = items.begin(); it != items.end();)
        it = it->first.rfind("info:", 0) == 0 ? items.erase(it) : std::next(it);
    return items;
}

// ffmpeg's md5 of the decoded audio stream.
inline std::string DecodedAudioMd5(const std::string& path) {
    int status = -1;
    const std::string out = Run("ffmpeg -hide_banner -loglevel error -i " + ShellQuote(path) +
                                    " -map 0:a -f md5 - 2>/dev/null",
                                &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace twtest
