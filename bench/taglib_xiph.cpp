// The TagLib comparison for FLAC and Ogg files: every file with the given ending under DIR read
// through TagLib::FileRef (the seven fields and the audio properties, one open per file), or its
// album set and saved (--sync: and the file fdatasynced after its save, as a crash-safe writer
// makes its change durable).
//   taglib_xiph read EXT DIR
//   taglib_xiph set-album [--sync] EXT ALBUM DIR
// Prints the number of files done on stderr; exits 1 when a file fails.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Collect(const std::string& folder, const std::string& ending, std::vector<std::string>* out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (e->d_type == DT_DIR)
            Collect(path, ending, out);
        else if (name.size() > ending.size() &&
                 strcasecmp(name.c_str() + name.size() - ending.size(), ending.c_str()) == 0)
            out->push_back(path);
    }
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool read = args.size() == 3 && args[0] == "read";
    const bool sync = args.size() == 5 && args[0] == "set-album" && args[1] == "--sync";
    const bool set = (args.size() == 4 && args[0] == "set-album") || sync;
    if (!read && !set) {
        std::fprintf(stderr,
                     "usage: taglib_xiph read EXT DIR | set-album [--sync] EXT ALBUM DIR\n");
        return 2;
    }
    const std::size_t at = sync ? 2 : 1;
    std::vector<std::string> files;
    Collect(args.back(), args[at], &files);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    long done = 0, failed = 0;
    for (const std::string& path : files) {
        TagLib::FileRef f(path.c_str(), read, TagLib::AudioProperties::Average);
        if (f.isNull() || f.tag() == nullptr) {
            ++failed;
            continue;
        }
        TagLib::Tag* t = f.tag();
        if (read) {
            const TagLib::AudioProperties* a = f.audioProperties();
            std::printf("%s\t%s\t%s\t%s\t%u\t%s\t%u\t%s\t%d\t%d\n", path.c_str(),
                        t->title().toCString(true), t->artist().toCString(true),
                        t->album().toCString(true), t->year(), t->comment().toCString(true),
                        t->track(), t->genre().toCString(true), a ? a->lengthInMilliseconds() : -1,
                        a ? a->bitrate() : -1);
            ++done;
            continue;
        }
        t->setAlbum(TagLib::String(args[at + 1], TagLib::String::UTF8));
        bool saved = f.save();
        if (saved && sync) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            saved = fd >= 0 && fdatasync(fd) == 0;
            if (fd >= 0)
                close(fd);
        }
        saved ? ++done : ++failed;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "taglib_xiph: %ld files done, %ld failed\n", done, failed);
    return failed != 0;
}
