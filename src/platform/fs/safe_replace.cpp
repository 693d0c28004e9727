// The replacing writer: a new file beside the old one, renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/fs/safe_write.h"
#include "platform/fs/safe_write_detail.h"

namespace safe_write {

using namespace detail;

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;

// The name the new file takes: the path, or the file a symbolic link there points to (the link
// is kept, never replaced by a file). Empty with errno set when the link cannot be resolved.
std::string RenameTarget(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string target = real;
    std::free(real);
    return target;
}

// A new empty file in the folder of target, removed again unless Keep is called.
class TempFile {
public:
    explicit TempFile(const std::string& target) {
        const std::size_t slash = target.rfind('/');
        name_ = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
        name_ += "/.tagwright-XXXXXX";
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    }
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(name_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // It has taken the target's name: the caller owns the descriptor now.
    int Keep() { return std::exchange(fd_, -1); }

private:
    std::string name_;
    int fd_ = -1;
};

// Copies the bytes [from, end) of `in` to `out` at `to` onwards; holes stay holes (a hole at
// the end is made by setting the size). A file that ends early has changed (FileChanged).
Status CopyKeepingHoles(FileOps& ops, int in, std::uint64_t from, std::uint64_t end, int out,
                        std::uint64_t to) {
    const std::uint64_t length = end - from;
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyChunk));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunk ? chunk : 1]);
    std::uint64_t written = 0; // bytes of the copy up to the end of the last data written
    for (std::uint64_t pos = from; pos < end;) {
        std::uint64_t dataAt = pos, holeAt = end;
        const off_t data = ::lseek(in, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole remains
        if (data >= 0) {
            dataAt = static_cast<std::uint64_t>(data);
            const off_t hole = ::lseek(in, data, SEEK_HOLE);
            if (hole >= 0)
                holeAt = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
        } else if (errno != EINVAL && errno != ENOTSUP) {
            return Fail(Error::WriteFailed, errno);
        }
        if (dataAt >= end)
            break;
        for (std::uint64_t at = dataAt; at < holeAt;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(holeAt - at, chunk));
            const ssize_t n = ReadFull(in, buffer.get(), want, static_cast<off_t>(at));
            if (n < 0)
                return Fail(Error::WriteFailed, errno);
            if (static_cast<std::size_t>(n) != want)
                return Fail(Error::FileChanged, 0);
            if (!WriteAll(ops, out, buffer.get(), want, static_cast<off_t>(at - from + to)))
                return Fail(Error::WriteFailed, errno);
            at += want;
            written = at - from;
        }
        pos = holeAt;
    }
    if (written < length && ::ftruncate(out, static_cast<off_t>(to + length)) != 0)
        return Fail(Error::WriteFailed, errno);
    return {};
}

// The tail patches, at their places in the new file.
Status ApplyTailPatches(FileOps& ops, int out, const Replacement& r) {
    for (const Patch& p : r.tailPatches) {
        const off_t at = static_cast<off_t>(r.prefix.size() + (p.offset - r.tailFrom));
        if (!WriteAll(ops, out, p.bytes.data(), p.bytes.size(), at))
            return Fail(Error::WriteFailed, errno);
    }
    return {};
}

bool PatchesInside(const Replacement& r, std::uint64_t oldSize) {
    return std::all_of(r.tailPatches.begin(), r.tailPatches.end(), [&](const Patch& p) {
        return p.offset >= r.tailFrom && p.offset <= oldSize &&
               p.bytes.size() <= oldSize - p.offset;
    });
}

} // namespace

Status File::Replace(const Replacement& r, FileOps& ops) {
    struct stat now;
    if (Status s = CheckUnchanged(&now); !s.ok())
        return s;
    const std::uint64_t oldSize = static_cast<std::uint64_t>(status_.st_size);
    if (r.tailFrom > oldSize || !PatchesInside(r, oldSize))
        return Fail(Error::WriteFailed, EINVAL);
    if (Status s = CheckReplaceable(fd_, now); !s.ok())
        return s;

    const std::string target = RenameTarget(path_);
    if (target.empty())
        return Fail(Error::WriteFailed, errno);
    TempFile temp(target);
    if (temp.fd() < 0)
        return Fail(Error::WriteFailed, errno);
    // Locked before it takes the file's name, so that the lock goes on covering the path.
    if (ops.Lock(temp.fd()) != 0)
        return Fail(Error::WriteFailed, errno);
    if (Status s = KeepInodeFlags(fd_, temp.fd()); !s.ok())
        return s;

    if (!WriteAll(ops, temp.fd(), r.prefix.data(), r.prefix.size(), 0))
        return Fail(Error::WriteFailed, errno);
    if (Status s = CopyKeepingHoles(ops, fd_, r.tailFrom, oldSize, temp.fd(), r.prefix.size());
        !s.ok())
        return s;
    // Before the owner and mode: a write may clear set-id bits.
    if (Status s = ApplyTailPatches(ops, temp.fd(), r); !s.ok())
        return s;
    if (Status s = KeepOwnerAndAttributes(fd_, temp.fd(), status_); !s.ok())
        return s;
    if (ops.Sync(temp.fd()) != 0)
        return Fail(Error::WriteFailed, errno);

    // What another program wrote during the copy would be lost with the old file.
    struct stat current;
    if (::stat(target.c_str(), &current) != 0 || !Unchanged(current, status_))
        return Fail(Error::FileChanged, 0);
    if (ops.Rename(temp.name().c_str(), target.c_str()) != 0)
        return Fail(Error::WriteFailed, errno);
    ::close(fd_); // the replaced file
    fd_ = temp.Keep();
    return {};
}

} // namespace safe_write
