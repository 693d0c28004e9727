// TagLib beside our MP4 code, on every .m4a file under the given folders (built by
// bench/run-mp4.sh against libtag1-dev; not part of the project's build):
//   taglib_mp4 read DIR...                  one pass of TagLib::FileRef per file: the seven
//                                           fields, length and bit rate, one line each
//   taglib_mp4 set-album [--sync] ALBUM DIR...  the album set and saved by FileRef::save()
//                                           (in place, by TagLib's own rules); --sync: then
//                                           fdatasync, the durable variant
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Collect(const std::string& folder, std::vector<std::string>* out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (e->d_type == DT_DIR)
            Collect(path, out);
        else if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".m4a") == 0)
            out->push_back(path);
    }
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    int first = 2;
    bool sync = false;
    if (mode == "set-album" && std::strcmp(argv[first], "--sync") == 0) {
        sync = true;
        ++first;
    }
    const char* album = mode == "set-album" ? argv[first++] : nullptr;
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i)
        Collect(argv[i], &files);
    long bad = 0;
    for (const std::string& p : files) {
        TagLib::FileRef f(p.c_str(), mode == "read", TagLib::AudioProperties::Average);
        if (f.isNull() || f.tag() == nullptr) {
            ++bad;
            continue;
        }
        TagLib::Tag* t = f.tag();
        if (album == nullptr) {
            const TagLib::AudioProperties* a = f.audioProperties();
            std::printf("%s\t%s\t%s\t%s\t%u\t%s\t%u\t%s\t%d\t%d\n", p.c_str(),
                        t->title().toCString(true), t->artist().toCString(true),
                        t->album().toCString(true), t->year(), t->comment().toCString(true),
                        t->track(), t->genre().toCString(true), a ? a->lengthInMilliseconds() : -1,
                        a ? a->bitrate() : -1);
            continue;
        }
        t->setAlbum(TagLib::String(album, TagLib::String::UTF8));
        bool saved = f.save();
        if (saved && sync) {
            const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
            saved = fd >= 0 && fdatasync(fd) == 0;
            if (fd >= 0)
                close(fd);
        }
        bad += saved ? 0 : 1;
    }
    std::fprintf(stderr, "taglib_mp4 %s: %zu files, %ld failed\n", mode.c_str(), files.size(), bad);
    return bad != 0;
}
