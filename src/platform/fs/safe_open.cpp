// Opening a regular file, its lock and the "still the same file" check.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/safe_write.h"
#include "platform/fs/safe_write_detail.h"

namespace safe_write {

using namespace detail;

ssize_t FileOps::PWrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileOps::Sync(int fd) {
    return ::fdatasync(fd);
}
int FileOps::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileOps::Lock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

FileOps& PosixOps() {
    static FileOps ops;
    return ops;
}

bool ReadHead(int fd, std::uint64_t fileSize, std::size_t most, std::vector<std::uint8_t>* head) {
    head->resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, fileSize)));
    const ssize_t n = ReadFull(fd, head->data(), head->size(), 0);
    if (n < 0)
        return false;
    head->resize(static_cast<std::size_t>(n));
    return true;
}

ssize_t ReadFull(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

namespace detail {

bool WriteAll(FileOps& ops, int fd, const std::uint8_t* data, std::size_t size, off_t offset,
              std::size_t* written) {
    std::size_t done = 0;
    const auto finish = [&](bool ok) {
        if (written)
            *written = done;
        return ok;
    };
    while (done < size) {
        const ssize_t n =
            ops.PWrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return finish(false);
        }
        if (n == 0) {
            errno = EIO;
            return finish(false);
        }
        done += static_cast<std::size_t>(n);
    }
    return finish(true);
}

} // namespace detail

namespace {

// Opens that race with a rename over the path are tried again this often.
constexpr int kOpenAttempts = 5;

// Takes the lock, waiting up to kLockWait with growing pauses. waited: it was held at first.
Status LockWaiting(FileOps& ops, int fd, bool* waited) {
    *waited = false;
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (ops.Lock(fd) == 0)
            return {};
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return Fail(Error::OpenFailed, errno);
        *waited = true;
        if (std::chrono::steady_clock::now() - start >= kLockWait)
            return Fail(Error::InUse, 0);
        const struct timespec ts = {0, static_cast<long>(pause.count()) * 1000};
        ::nanosleep(&ts, nullptr);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// Opens what the path names after it was looked at (named, a regular file). O_NONBLOCK: should
// the path turn into a FIFO between the look and the open, the open must not hang; on a
// regular file it changes nothing.
int OpenNamed(const std::string& path, Mode mode, const struct stat& named) {
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (mode == Mode::Write ? O_RDWR : O_RDONLY);
    // A write's own read is no access to the contents: O_NOATIME (allowed to the owner) spares
    // the inode an atime update, which otherwise follows every earlier write. The user id is
    // asked once: should it change later, the open without the flag below still follows a
    // refusal.
    static const uid_t euid = ::geteuid();
    const bool noAtime = mode == Mode::Write && named.st_uid == euid;
    int f = ::open(path.c_str(), flags | (noAtime ? O_NOATIME : 0));
    if (f < 0 && noAtime && errno == EPERM)
        f = ::open(path.c_str(), flags);
    return f;
}

} // namespace

Status File::Open(const std::string& path, Mode mode, FileOps& ops) {
    Close();
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // What the path names is looked at before it is opened: opening a FIFO or a device has
        // effects of its own (a FIFO's writer is let through, a tape rewinds).
        struct stat named;
        if (::stat(path.c_str(), &named) != 0)
            return Fail(Error::OpenFailed, errno);
        if (!S_ISREG(named.st_mode))
            return Fail(Error::NotRegularFile, 0);
        const int f = OpenNamed(path, mode, named);
        if (f < 0)
            return Fail(Error::OpenFailed, errno);
        bool waited = false;
        if (mode == Mode::Write) {
            const Status locked = LockWaiting(ops, f, &waited);
            if (!locked.ok()) {
                ::close(f);
                return locked;
            }
        }
        // After the lock, so that size and times are those of the contents about to be read.
        if (::fstat(f, &status_) != 0) {
            const int error = errno;
            ::close(f);
            return Fail(Error::OpenFailed, error);
        }
        if (!S_ISREG(status_.st_mode)) {
            ::close(f);
            return Fail(Error::NotRegularFile, 0);
        }
        bool same = SameFile(status_, named) && status_.st_nlink > 0;
        if (same && waited) {
            // The writer waited for may have renamed a new file over the path meanwhile.
            struct stat now;
            same = ::stat(path.c_str(), &now) == 0 && SameFile(now, status_);
        }
        if (same) {
            fd_ = f;
            mode_ = mode;
            if (mode == Mode::Write) {
                path_ = path; // for the checks before a write
                // Under the lock no live writer is making a new file for this one: what a killed
                // one left goes.
                RemoveLeftoverOf(path);
            }
            return {};
        }
        ::close(f); // replaced while being opened: open what the path names now
    }
    return Fail(Error::FileChanged, 0);
}

void File::Close() {
    if (fd_ >= 0)
        ::close(fd_); // also ends the lock of a Mode::Write open
    fd_ = -1;
    mode_ = Mode::Read;
    path_.clear();
}

Status File::Refresh() {
    if (::fstat(fd_, &status_) == 0)
        return {};
    const int error = errno;
    status_ = {};
    return Fail(Error::OpenFailed, error);
}

Status File::CheckUnchanged(struct stat* now) const {
    struct stat named;
    struct stat& st = now ? *now : named;
    if (::stat(path_.c_str(), &st) != 0)
        return Fail(Error::FileChanged, errno);
    if (!Unchanged(st, status_))
        return Fail(Error::FileChanged, 0);
    return {};
}

Status File::CheckOpenFileUnchanged() const {
    struct stat now;
    if (::fstat(fd_, &now) != 0)
        return Fail(Error::FileChanged, errno);
    if (!Unchanged(now, status_))
        return Fail(Error::FileChanged, 0);
    return {};
}

} // namespace safe_write
