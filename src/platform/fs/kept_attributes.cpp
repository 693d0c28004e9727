// What a replacing write keeps of the old file besides its bytes: inode flags, owner and group,
// extended attributes (ACLs) and mode.
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/safe_write_detail.h"

namespace safe_write::detail {

namespace {

// Inode flags a rewritten file must keep (chattr's letters s u c S d A m j t C x P). Immutable
// and append-only files cannot be opened for writing in the first place.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                           FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

bool FlagsUnsupported(int error) {
    return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS;
}

// The inode flags of fd: false when the file system has none (or with errno set on failure,
// when error receives it).
bool GetFlags(int fd, int* flags, int* error) {
    *error = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, flags) == 0)
        return true;
    if (!FlagsUnsupported(errno))
        *error = errno;
    return false;
}

// The names of a file's extended attributes (ACLs included). False with errno set on failure;
// a file system without extended attributes gives none.
bool XattrNames(int fd, std::vector<std::string>* names) {
    names->clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return size == 0 || errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < buffer.size();) {
        const std::size_t len = std::strlen(buffer.data() + at);
        names->emplace_back(buffer.data() + at, len);
        at += len + 1;
    }
    return true;
}

bool XattrValue(int fd, const std::string& name, std::vector<std::uint8_t>* value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
        if (got >= 0) {
            value->resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives `to` exactly the extended attributes of `from`: the access ACL
// (system.posix_acl_access) travels with them. An attribute `to` got on its own (a default ACL
// of the folder) is removed. False with errno set when one cannot be copied or removed.
bool CopyXattrs(int from, int to) {
    std::vector<std::string> names, present;
    if (!XattrNames(from, &names) || !XattrNames(to, &present))
        return false;
    std::vector<std::uint8_t> value, existing;
    for (const std::string& name : names) {
        if (!XattrValue(from, name, &value))
            return false;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            // A value the new file already holds (a security label given at creation) will do.
            const int error = errno;
            if (!XattrValue(to, name, &existing) || existing != value) {
                errno = error;
                return false;
            }
        }
    }
    for (const std::string& name : present) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

} // namespace

Status CheckReplaceable(int fd, const struct stat& st) {
    // Another name of the file would keep the old bytes: the names would part silently.
    if (st.st_nlink > 1)
        return Fail(Error::HardLinked, 0);
    int flags = 0, error = 0;
    if (!GetFlags(fd, &flags, &error))
        return error ? Fail(Error::WriteFailed, error) : Status{};
    if ((flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return Fail(Error::AttributesNotKept, 0);
    return {};
}

Status KeepInodeFlags(int from, int to) {
    int flags = 0, error = 0;
    if (!GetFlags(from, &flags, &error))
        return error ? Fail(Error::WriteFailed, error) : Status{};
    int fresh = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &fresh) != 0)
        return Fail(Error::AttributesNotKept, errno);
    const int wanted = (fresh & ~kKeptFlags) | (flags & kKeptFlags);
    if (wanted == fresh)
        return {};
    (void)::ioctl(to, FS_IOC_SETFLAGS, &wanted);
    if (::ioctl(to, FS_IOC_GETFLAGS, &fresh) != 0 || (fresh & kKeptFlags) != (flags & kKeptFlags))
        return Fail(Error::AttributesNotKept, errno);
    return {};
}

Status KeepOwnerAndAttributes(int from, int to, const struct stat& was) {
    // Owner and group as they were, or no replacement: a member of the file's group (or of its
    // ACL) would otherwise take the file over and lock its owner out. Owner first: changing it
    // may clear set-id bits that the mode then restores.
    struct stat made;
    if (::fstat(to, &made) != 0)
        return Fail(Error::WriteFailed, errno);
    if ((made.st_uid != was.st_uid || made.st_gid != was.st_gid) &&
        ::fchown(to, was.st_uid, was.st_gid) != 0)
        return Fail(Error::OwnerNotKept, errno);
    if (!CopyXattrs(from, to))
        return Fail(Error::AttributesNotKept, errno);
    // After the ACL: a mode set on a file with an ACL sets its mask from the group bits, which
    // are the original's mask already.
    if (::fchmod(to, was.st_mode & 07777) != 0)
        return Fail(Error::WriteFailed, errno);
    if (::fstat(to, &made) != 0)
        return Fail(Error::WriteFailed, errno);
    if (made.st_mode != was.st_mode || made.st_uid != was.st_uid || made.st_gid != was.st_gid)
        return Fail(Error::OwnerNotKept, EPERM);
    return {};
}

} // namespace safe_write::detail
