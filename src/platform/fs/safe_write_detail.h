// Helpers shared by the files of the safe-write module. Private to it.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fs/safe_write.h"

namespace safe_write::detail {

inline Status Fail(Error error, int systemError) {
    return {error, systemError};
}

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file with the same contents as far as its status tells: any write, truncation or
// change of attributes since moves the change time.
inline bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

// ops.PWrite until all bytes are written. False with errno set on failure.
bool WriteAll(FileOps& ops, int fd, const std::uint8_t* data, std::size_t size, off_t offset,
              std::size_t* written = nullptr);

// Gives the new file `to` what `from` has besides its bytes. Each returns Ok or the error with
// errno. Inode flags first, while `to` is still empty (some only take effect then).
Status KeepInodeFlags(int from, int to);
// Owner and group, then extended attributes (ACLs), then the mode, then a check of all three
// against `was`.
Status KeepOwnerAndAttributes(int from, int to, const struct stat& was);
// Why `fd`, with status `st`, cannot be replaced by a new file: HardLinked, AttributesNotKept
// (immutable or append-only), WriteFailed (flags unreadable), or None.
Status CheckReplaceable(int fd, const struct stat& st);

// Removes the leftover new file of an earlier replacing write of path (see RemoveLeftover), for
// a caller that holds path's lock.
void RemoveLeftoverOf(const std::string& path);

} // namespace safe_write::detail
