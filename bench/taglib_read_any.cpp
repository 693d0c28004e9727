// The comparison for the window's scan on any format: one pass over the listed files under DIR,
// each opened once by TagLib's FileRef (the type chosen by TagLib), its seven fields and its
// audio properties read as the list shows them. One TSV line per file on stdout: path, title,
// artist, album, year, comment, track, genre, length (ms), bit rate (kb/s), sample rate (Hz),
// channels.
//
//   taglib_read_any DIR...
//
// Ends with "taglib_read_any: N files read, M not opened" on stderr; exit status 1 when TagLib
// could not open one of them.
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corpus.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: taglib_read_any DIR...\n");
        return 2;
    }
    const std::vector<std::string> files =
        bench::CollectMediaFiles(std::vector<std::string>(argv + 1, argv + argc));
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    long read = 0;
    long failed = 0;
    for (const std::string& path : files) {
        const TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
        if (file.isNull() || file.tag() == nullptr) {
            std::fprintf(stderr, "taglib_read_any: not opened: %s\n", path.c_str());
            ++failed;
            continue;
        }
        const TagLib::Tag* tag = file.tag();
        const TagLib::AudioProperties* audio = file.audioProperties();
        std::printf("%s\t%s\t%s\t%s\t%u\t%s\t%u\t%s\t%d\t%d\t%d\t%d\n", path.c_str(),
                    tag->title().toCString(true), tag->artist().toCString(true),
                    tag->album().toCString(true), tag->year(), tag->comment().toCString(true),
                    tag->track(), tag->genre().toCString(true),
                    audio ? audio->lengthInMilliseconds() : -1, audio ? audio->bitrate() : -1,
                    audio ? audio->sampleRate() : -1, audio ? audio->channels() : -1);
        ++read;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "taglib_read_any: %ld files read, %ld not opened\n", read, failed);
    return failed == 0 ? 0 : 1;
}
