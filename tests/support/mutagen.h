// The tags of a file as mutagen reads them (through the system Python), an independent reader
// that the tests use to check what the tool writes. Header-only and free of Qt.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/files.h"

namespace twtest {

// Runs a Python script of mutagen on the file and reads what it prints: one "name\x1fvalue" line
// per value, into a map by name. A script that fails fails the test.
inline std::map<std::string, std::string> RunMutagenScript(const std::string& script,
                                                           const std::string& path) {
    int status = -1;
    const std::string out =
        Run("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << "mutagen could not read " << path;
    std::map<std::string, std::string> values;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        const std::size_t sep = line.find('\x1f');
        if (sep != std::string::npos)
            values[line.substr(0, sep)] = line.substr(sep + 1);
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    return values;
}

// Every value mutagen reads, by name; values of one name joined by " | ". A file mutagen cannot
// read fails the test.
inline std::map<std::string, std::string> MutagenTags(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from mutagen.asf import ASF\n"
        "f = ASF(sys.argv[1])\n"
        "for k in sorted(f.tags.keys()):\n"
        "    vals = ' | '.join(str(v) for v in f.tags[k])\n"
        "    sys.stdout.buffer.write((k + '\\x1f' + vals + '\\n').encode('utf-8'))\n";
    return RunMutagenScript(script, path);
}

} // namespace twtest
