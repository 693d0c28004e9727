// The byte-built MP3 case files of tests/fixtures/make-id3-cases.py, made once per test program
// into a scratch folder of its own, and mutagen's list of a file's ID3v2 frames. Header-only and
// free of Qt.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"

namespace twtest {

inline std::string CaseScript() {
    return std::string(TW_FIXTURES_DIR) + "/make-id3-cases.py";
}

// The folder holding every case file ("v23-ext.mp3" ...), made on the first call.
inline const std::string& CaseFolder() {
    static const std::unique_ptr<ScratchDir> dir = [] {
        auto d = std::make_unique<ScratchDir>();
        int status = -1;
        Run("/usr/bin/python3 " + ShellQuote(CaseScript()) + " " + ShellQuote(d->PathOf("cases")),
            &status);
        if (status != 0)
            throw std::runtime_error("make-id3-cases.py failed");
        return d;
    }();
    static const std::string folder = dir->PathOf("cases");
    return folder;
}

// A copy of the case file name (without ".mp3") in dir, under that name.
inline std::string CopyCase(const ScratchDir& dir, const std::string& name) {
    const std::string to = dir.PathOf(name + ".mp3");
    WriteBytes(to, ReadBytes(CaseFolder() + "/" + name + ".mp3"));
    return to;
}

// A file with an ID3v2.3 tag holding a picture of `bytes` bytes, made by the case script; the
// title frame comes before the picture, or after it with titleLast.
inline std::string PictureFile(const std::string& path, std::size_t bytes, bool titleLast) {
    int status = -1;
    Run("/usr/bin/python3 " + ShellQuote(CaseScript()) +
            (titleLast ? " --picture-late " : " --picture ") + std::to_string(bytes) + " " +
            ShellQuote(path),
        &status);
    if (status != 0)
        throw std::runtime_error("make-id3-cases.py --picture failed");
    return path;
}

// mutagen's view of the ID3v2 tag at the start (no ID3v1, frames as stored, not converted):
// "version" ("2.2" ...), "frame.<key>" the repr of each frame it parses by its key
// ("frame.TIT2", "frame.COMM:iTunNORM:eng"), "unknown.<hex>" each frame it keeps unparsed. A
// file without a tag gives {"error": ...}.
inline std::map<std::string, std::string> MutagenFrames(const std::string& path) {
    const std::string script = R"(
import sys
from mutagen.id3 import ID3
out = {}
try:
    t = ID3(sys.argv[1], load_v1=False, translate=False)
    out['version'] = '2.%d' % t.version[1]
    for k in t.keys():
        out['frame.' + k] = repr(t[k])
    for u in t.unknown_frames:
        out['unknown.' + u.hex()] = ''
except Exception as e:
    out = {'error': type(e).__name__}
for k in sorted(out):
    sys.stdout.buffer.write((k + '\x1f' + out[k].replace('\n', '\\n') + '\n').encode('utf-8'))
)";
    return RunMutagenScript(script, path);
}

} // namespace twtest
