// The replacing writer: a new file beside the old one, renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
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

// A new empty file in the folder of target under the name TemporaryNameFor gives, removed again
// unless Keep is called. The caller holds the lock of target, so no live writer of this module
// uses that name: a file found there is the leftover of one that was killed, removed when no one
// holds it.
class TempFile {
public:
    explicit TempFile(const std::string& target) : name_(TemporaryNameFor(target)) {
        fd_ = Create();
        if (fd_ < 0 && errno == EEXIST) {
            if (RemoveLeftover(name_, std::chrono::seconds(0)))
                fd_ = Create();
            else
                errno = EEXIST; // something that is not ours, or held
        }
    }
    ~TempFile() {
        if (fd_ >= 0) {
            // Unnamed before it is unlocked: a name left behind is always an abandoned file.
            ::unlink(name_.c_str());
            ::close(fd_);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // It has taken the target's name: the caller owns the descriptor now.
    int Keep() { return std::exchange(fd_, -1); }

private:
    int Create() const {
        return ::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }

    std::string name_;
    int fd_ = -1;
};

constexpr char kTemporaryPrefix[] = ".tagwright-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kTemporaryHashDigits = 16;
constexpr std::size_t kPrefixLength = sizeof kTemporaryPrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kTemporarySuffix - 1;

// FNV-1a, 64 bits: the same for a name in every run and on every machine.
std::uint64_t NameHash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    return h;
}

std::string::size_type NameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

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

bool PatchesInside(const Replacement& r, std::uint64_t tailEnd) {
    return std::all_of(r.tailPatches.begin(), r.tailPatches.end(), [&](const Patch& p) {
        return p.offset >= r.tailFrom && p.offset <= tailEnd &&
               p.bytes.size() <= tailEnd - p.offset;
    });
}

} // namespace

std::string TemporaryNameFor(const std::string& target) {
    static const char kHex[] = "0123456789abcdef";
    const std::size_t start = NameStart(target);
    std::uint64_t h = NameHash(std::string_view(target).substr(start));
    std::string digits(kTemporaryHashDigits, '0');
    for (std::size_t i = kTemporaryHashDigits; i-- > 0; h >>= 4)
        digits[i] = kHex[h & 0xF];
    const std::string folder = start == 0 ? std::string("./") : target.substr(0, start);
    return folder + kTemporaryPrefix + digits + kTemporarySuffix;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kPrefixLength + kTemporaryHashDigits + kSuffixLength ||
        name.substr(0, kPrefixLength) != kTemporaryPrefix ||
        name.substr(kPrefixLength + kTemporaryHashDigits) != kTemporarySuffix)
        return false;
    const std::string_view digits = name.substr(kPrefixLength, kTemporaryHashDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool RemoveLeftover(const std::string& path, std::chrono::seconds minAge) {
    if (!IsTemporaryName(std::string_view(path).substr(NameStart(path))))
        return false;
    // Never through a link, never a FIFO or a device; a fresh one may be a live writer's that
    // it has not locked yet.
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    struct timespec now;
    if (minAge.count() > 0 && (::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
                               now.tv_sec - named.st_mtim.tv_sec < minAge.count()))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && SameFile(st, named)) {
        // A writer holds the write lock of its new file from its creation (but for a moment)
        // until it is renamed or removed: a read lock is refused while it does, and keeps a
        // writer from taking it while this one looks.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            SameFile(named, st))
            removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

namespace detail {

void RemoveLeftoverOf(const std::string& path) {
    const std::string target = RenameTarget(path);
    if (!target.empty())
        RemoveLeftover(TemporaryNameFor(target), std::chrono::seconds(0));
}

} // namespace detail

Status File::Replace(const Replacement& r, FileOps& ops) {
    struct stat now;
    if (Status s = CheckUnchanged(&now); !s.ok())
        return s;
    const std::uint64_t oldSize = static_cast<std::uint64_t>(status_.st_size);
    const std::uint64_t tailEnd = r.tailTo.value_or(oldSize);
    if (tailEnd > oldSize || r.tailFrom > tailEnd || !PatchesInside(r, tailEnd))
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
    if (Status s = CopyKeepingHoles(ops, fd_, r.tailFrom, tailEnd, temp.fd(), r.prefix.size());
        !s.ok())
        return s;
    if (!WriteAll(ops, temp.fd(), r.suffix.data(), r.suffix.size(),
                  static_cast<off_t>(r.prefix.size() + (tailEnd - r.tailFrom))))
        return Fail(Error::WriteFailed, errno);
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
