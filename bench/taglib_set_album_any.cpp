// The comparison for Write Tags of Album on any format: TagLib's FileRef opens each listed file
// under DIR, sets its album and saves it (TagLib's save() rewrites the file in place, moving what
// follows the tag when the tag's size changes). With --sync each saved file is also
// fdatasync'ed, the durable variant to set beside a crash-safe writer (TagLib never syncs).
//
//   taglib_set_album_any [--sync] DIR ALBUM
//
// It changes the files: give it a copy. Ends with "taglib_set_album_any: N files saved, M failed"
// on stderr; exit status 1 when one could not be opened or saved.
#include <fcntl.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"

namespace {

bool SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fdatasync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return synced;
}

bool SetAlbum(const std::string& path, const TagLib::String& album, bool sync) {
    bool saved = false;
    {
        TagLib::FileRef file(path.c_str(), false);
        if (file.isNull() || file.tag() == nullptr)
            return false;
        file.tag()->setAlbum(album);
        saved = file.save();
    } // closed before the sync, as a program that saves and exits leaves it
    return saved && (!sync || SyncFile(path));
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool sync = argc > 1 && std::strcmp(argv[1], "--sync") == 0;
    if (sync)
        ++first;
    if (argc != first + 2) {
        std::fprintf(stderr, "usage: taglib_set_album_any [--sync] DIR ALBUM\n");
        return 2;
    }
    const TagLib::String album(argv[first + 1], TagLib::String::UTF8);
    long saved = 0;
    long failed = 0;
    for (const std::string& path : bench::CollectMediaFiles({argv[first]})) {
        if (SetAlbum(path, album, sync)) {
            ++saved;
        } else {
            std::fprintf(stderr, "taglib_set_album_any: not saved: %s\n", path.c_str());
            ++failed;
        }
    }
    std::fprintf(stderr, "taglib_set_album_any: %ld files saved, %ld failed\n", saved, failed);
    return failed == 0 ? 0 : 1;
}
