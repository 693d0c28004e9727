// The in-place writer: patches written with their old bytes kept, put back when a write fails.
#include <cerrno>

#include "platform/fs/safe_write.h"
#include "platform/fs/safe_write_detail.h"

namespace safe_write {

using namespace detail;

namespace {

// Fills the old bytes of the patches that have none. False with errno set (0 for a short read).
bool ReadOldBytes(int fd, std::vector<Patch>& patches) {
    for (Patch& p : patches) {
        if (!p.old.empty() || p.bytes.empty())
            continue;
        p.old.resize(p.bytes.size());
        errno = 0;
        if (ReadFull(fd, p.old.data(), p.old.size(), static_cast<off_t>(p.offset)) !=
            static_cast<ssize_t>(p.old.size()))
            return false;
    }
    return true;
}

// Puts back the old bytes of patches [0, count) and the first `partial` bytes of patch count:
// false if one could not be written.
bool PutBack(FileOps& ops, int fd, const std::vector<Patch>& patches, std::size_t count,
             std::size_t partial) {
    bool restored = true;
    for (std::size_t j = 0; j <= count && j < patches.size(); ++j) {
        const Patch& q = patches[j];
        const std::size_t size = j < count ? q.old.size() : partial;
        if (size != 0)
            restored =
                WriteAll(ops, fd, q.old.data(), size, static_cast<off_t>(q.offset)) && restored;
    }
    return restored;
}

} // namespace

Status File::WritePatches(std::vector<Patch>& patches, FileOps& ops) {
    if (!ReadOldBytes(fd_, patches))
        return Fail(Error::WriteFailed, errno);
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const Patch& p = patches[i];
        std::size_t written = 0;
        if (WriteAll(ops, fd_, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.offset),
                     &written))
            continue;
        const int error = errno;
        // What reached the file is put back: the earlier patches and the part of this one that
        // was written. When nothing was written the file is as it was.
        return Fail(PutBack(ops, fd_, patches, i, written) ? Error::WriteFailed : Error::Damaged,
                    error);
    }
    return {};
}

} // namespace safe_write
