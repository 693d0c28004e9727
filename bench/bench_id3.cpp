// The MP3 layer on a folder of .mp3 files, one pass per command, beside TagLib's own programs
// (the anchors): a read of the fields and audio properties of every file, one field written to
// every file in place, and a write that makes every tag grow (a replaced file, synced).
//
//   bench_id3 read FOLDER        id3::Read of every file
//   bench_id3 set FOLDER VALUE   id3::Write of Album = VALUE to every file
//
// Prints one line: command, files, seconds, files_per_s, failures.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "platform/id3/id3.h"

namespace {

std::vector<std::string> Mp3Files(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::size_t n = std::strlen(e->d_name);
            if (n > 4 && strcasecmp(e->d_name + n - 4, ".mp3") == 0)
                files.push_back(folder + "/" + e->d_name);
        }
        closedir(d);
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "set") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: %s read FOLDER | set FOLDER VALUE\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> files = Mp3Files(argv[2]);
    long failures = 0;
    std::size_t checksum = 0;
    const double start = bench::NowSeconds();
    for (const std::string& path : files) {
        if (command == "read") {
            id3::Fields fields;
            id3::AudioInfo info;
            if (id3::Read(path, &fields, &info) != id3::Result::Ok)
                ++failures;
            checksum += fields.title.size() + info.bitrate;
        } else if (id3::Write(path, {{id3::Field::Album, argv[3]}}) != id3::Result::Ok) {
            ++failures;
        }
    }
    const double seconds = bench::NowSeconds() - start;
    std::printf("%s files=%zu seconds=%.3f files_per_s=%.0f failures=%ld (%zu)\n", command.c_str(),
                files.size(), seconds, files.size() / seconds, failures, checksum);
    return failures != 0;
}
