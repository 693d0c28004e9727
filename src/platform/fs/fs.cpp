#include "platform/fs/fs.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/text/ascii.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace fs {

namespace {

FileException::Kind KindOf(int error) {
    using Kind = FileException::Kind;
    switch (error) {
    case ENOENT:
        return Kind::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EXDEV:
        return Kind::BadPath;
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::AccessDenied;
    case EBUSY:
    case ETXTBSY:
        return Kind::SharingViolation;
    case EEXIST:
    case ENOTEMPTY:
        return Kind::AlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return Kind::DiskFull;
    default:
        return Kind::Generic;
    }
}

std::string Reason(int error) {
    if (error == 0)
        return "unknown error";
    return std::strerror(error);
}

// Runs of separators count as one; a trailing separator goes, except for the root itself.
std::string CollapseSeparators(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == kPathSeparator && !out.empty() && out.back() == kPathSeparator)
            continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == kPathSeparator)
        out.pop_back();
    return out;
}

std::string BaseName(const std::string& path) {
    std::string trimmed = CollapseSeparators(path);
    const std::string::size_type slash = trimmed.rfind(kPathSeparator);
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool IsDotsName(const std::string& name) {
    return name == "." || name == "..";
}

// Two names of one directory entry: the same file, and not merely another hard link of it.
// This is what a case-insensitive file system reports for a change of letter case only.
bool SameEntry(const struct stat& a, const struct stat& b) {
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return false;
    return S_ISDIR(a.st_mode) || a.st_nlink == 1;
}

// The folder part of a path, "." when it has none.
std::string FolderOf(const std::string& path) {
    const std::string trimmed = CollapseSeparators(path);
    const std::string::size_type slash = trimmed.rfind(kPathSeparator);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string(1, kPathSeparator) : trimmed.substr(0, slash);
}

// Whether newPath reaches the entry of oldPath only through the file system's folding of letter
// case: the names differ in case alone, in one folder, and the folder lists the old name but not
// the new one (a case-sensitive folder lists every name it resolves). Where inode numbers come
// from each lookup and differ for the two spellings (FUSE drivers of FAT), this tells the file
// itself from another file.
bool FoldsOntoItself(const std::string& oldPath, const std::string& newPath) {
    const std::string oldName = BaseName(oldPath);
    const std::string newName = BaseName(newPath);
    const std::string folder = FolderOf(oldPath);
    if (oldName == newName || !text::EqualsNoCase(oldName, newName) || folder != FolderOf(newPath))
        return false;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool sawOld = false;
    bool sawNew = false;
    while (const dirent* entry = ::readdir(dir)) {
        sawOld = sawOld || oldName == entry->d_name;
        sawNew = sawNew || newName == entry->d_name;
    }
    ::closedir(dir);
    return sawOld && !sawNew;
}

// Whether the existing newPath is oldPath's own entry under another spelling (from and to: their
// status, links not followed). Beside the folder's listing, kind, size and modification time
// must agree, which every lookup of one file reports alike.
bool IsOwnEntry(const std::string& oldPath, const std::string& newPath, const struct stat& from,
                const struct stat& to) {
    if (SameEntry(from, to))
        return true;
    return (from.st_mode & S_IFMT) == (to.st_mode & S_IFMT) && from.st_size == to.st_size &&
           from.st_mtim.tv_sec == to.st_mtim.tv_sec && from.st_mtim.tv_nsec == to.st_mtim.tv_nsec &&
           FoldsOntoItself(oldPath, newPath);
}

// The permission bits an attribute byte asks for. Only read-only carries an attribute here:
// hidden follows the name and folder the file's kind.
mode_t ModeFor(mode_t current, std::uint8_t attribute) {
    mode_t mode = current & 07777;
    if (attribute & kAttrReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return mode;
}

// Sets the mode of the regular file open as fd (a path-only descriptor of path, status st),
// never through a link. 0, or the system's error.
int ChangeMode(int fd, const std::string& path, const struct stat& st, mode_t mode) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::chmod(self.c_str(), mode) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    // No /proc: the path itself, once it is seen to name the same regular file, not a link.
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0)
        return errno;
    if (!S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return ENOENT;
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The system reads a path up to its first NUL byte: a path with one inside would name another
// file, so it names none.
bool HasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

[[noreturn]] void ThrowRename(int error, const std::string& oldPath, const std::string& newPath) {
    FileException::Kind kind = KindOf(error);
    if (error == ENOENT) {
        // ENOENT names no side: a present source means the target's folder is missing.
        struct stat st;
        if (::lstat(oldPath.c_str(), &st) == 0)
            kind = FileException::Kind::BadPath;
    }
    throw FileException(kind, FileException::Operation::Rename, oldPath, error, newPath);
}

// error is taken before the exception is built: copying the path may allocate and change errno.
[[noreturn]] void ThrowSetStatus(int error, const std::string& path) {
    throw FileException(KindOf(error), FileException::Operation::SetStatus, path, error);
}

// Rename without the kernel's no-replace flag: a hard link fails atomically on an existing
// target; where links are refused, check first and rename.
void RenameByLink(const std::string& oldPath, const std::string& newPath) {
    if (::link(oldPath.c_str(), newPath.c_str()) == 0) {
        if (::unlink(oldPath.c_str()) == 0)
            return;
        const int error = errno;
        ::unlink(newPath.c_str());
        ThrowRename(error, oldPath, newPath);
    }
    const int linkError = errno;
    if (linkError == EEXIST || linkError == ENOENT || linkError == ENOTDIR ||
        linkError == ENAMETOOLONG || linkError == ELOOP || linkError == EROFS)
        ThrowRename(linkError, oldPath, newPath);
    struct stat target;
    if (::lstat(newPath.c_str(), &target) == 0)
        ThrowRename(EEXIST, oldPath, newPath);
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0)
        ThrowRename(errno, oldPath, newPath);
}

} // namespace

FileException::FileException(Kind kind, Operation op, std::string path, int systemError,
                             std::string newPath)
    : kind_(kind), op_(op), path_(std::move(path)), newPath_(std::move(newPath)),
      errno_(systemError) {
    switch (op_) {
    case Operation::Rename:
        message_ = "Could not rename \"" + path_ + "\"";
        if (!newPath_.empty() && newPath_ != path_)
            message_ += " to \"" + newPath_ + "\"";
        break;
    case Operation::SetStatus:
        message_ = "Could not change the attributes of \"" + path_ + "\"";
        break;
    case Operation::Other:
        message_ = "Could not access \"" + path_ + "\"";
        break;
    }
    if (kind_ == Kind::NotRegularFile)
        message_ += ": not a regular file";
    else if (op_ == Operation::Rename && kind_ == Kind::AlreadyExists)
        message_ += ": a file of that name already exists";
    else if (op_ == Operation::Rename && kind_ == Kind::BadPath && errno_ == ENOENT)
        message_ += ": the folder of the new name does not exist";
    else
        message_ += ": " + Reason(errno_);
    message_ += '.';
}

struct DirectorySearch::Impl {
    DIR* dir = nullptr;
    std::string folder;
    std::string namePattern;
    bool matchAll = false;

    // The entry FindNextFile moved to, and the one after it, read ahead.
    bool haveCurrent = false;
    std::string current;
    unsigned char currentType = DT_UNKNOWN;
    bool haveNext = false;
    std::string next;
    unsigned char nextType = DT_UNKNOWN;

    // The current entry's status, read when first asked for.
    mutable bool statDone = false;
    mutable bool statOk = false;
    mutable struct stat st {};

    ~Impl() { CloseDir(); }

    void CloseDir() {
        if (dir != nullptr)
            ::closedir(dir);
        dir = nullptr;
    }

    bool Matches(const char* name) const {
        return matchAll || ::fnmatch(namePattern.c_str(), name, 0) == 0;
    }

    void ReadAhead() {
        haveNext = false;
        if (dir == nullptr)
            return;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (Matches(entry->d_name)) {
                next = entry->d_name;
                nextType = entry->d_type;
                haveNext = true;
                return;
            }
        }
        CloseDir();
    }

    // Whether the current entry is of one type (after following links). The entry's type spares
    // a status read, except for links and file systems that do not report types.
    bool Is(unsigned char entryType, mode_t fileType) const {
        if (!haveCurrent)
            return false;
        if (currentType != DT_LNK && currentType != DT_UNKNOWN)
            return currentType == entryType;
        const struct stat* status = Stat();
        return status != nullptr && (status->st_mode & S_IFMT) == fileType;
    }

    const struct stat* Stat() const {
        if (!haveCurrent)
            return nullptr;
        if (!statDone) {
            statDone = true;
            statOk = ::stat(Path().c_str(), &st) == 0;
        }
        return statOk ? &st : nullptr;
    }

    std::string Path() const {
        std::string path = folder;
        if (path.empty() || path.back() != kPathSeparator)
            path += kPathSeparator;
        return path + current;
    }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}

DirectorySearch::~DirectorySearch() = default;

bool DirectorySearch::FindFile(const std::string& pattern) {
    Close();
    const std::string::size_type slash = pattern.rfind(kPathSeparator);
    std::string folder;
    std::string name;
    if (slash == std::string::npos) {
        folder = ".";
        name = pattern;
    } else {
        folder = CollapseSeparators(pattern.substr(0, slash));
        if (folder.empty())
            folder = std::string(1, kPathSeparator);
        name = pattern.substr(slash + 1);
    }
    if (name.empty())
        return false;
    impl_->folder = std::move(folder);
    impl_->matchAll = name == "*.*" || name == "*";
    impl_->namePattern = std::move(name);
    impl_->dir = ::opendir(impl_->folder.c_str());
    if (impl_->dir == nullptr)
        return false;
    impl_->ReadAhead();
    return impl_->haveNext;
}

bool DirectorySearch::FindNextFile() {
    Impl& s = *impl_;
    if (!s.haveNext) {
        s.haveCurrent = false;
        return false;
    }
    s.current.swap(s.next);
    s.currentType = s.nextType;
    s.haveCurrent = true;
    s.statDone = false;
    s.ReadAhead();
    return s.haveNext;
}

void DirectorySearch::Close() {
    Impl& s = *impl_;
    s.CloseDir();
    s.haveCurrent = false;
    s.haveNext = false;
    s.current.clear();
    s.next.clear();
    s.statDone = false;
}

std::string DirectorySearch::GetFileName() const {
    return impl_->haveCurrent ? impl_->current : std::string();
}

std::string DirectorySearch::GetFilePath() const {
    return impl_->haveCurrent ? impl_->Path() : std::string();
}

bool DirectorySearch::IsDirectory() const {
    return impl_->Is(DT_DIR, S_IFDIR);
}

bool DirectorySearch::IsRegularFile() const {
    return impl_->Is(DT_REG, S_IFREG);
}

bool DirectorySearch::IsDots() const {
    return impl_->haveCurrent && IsDotsName(impl_->current);
}

std::uint64_t DirectorySearch::GetDevice() const {
    const struct stat* st = impl_->Stat();
    return st != nullptr ? static_cast<std::uint64_t>(st->st_dev) : 0;
}

std::uint64_t DirectorySearch::GetInode() const {
    const struct stat* st = impl_->Stat();
    return st != nullptr ? static_cast<std::uint64_t>(st->st_ino) : 0;
}

bool GetFileId(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
    struct stat st;
    if (path.empty() || HasNul(path) || ::stat(path.c_str(), &st) != 0)
        return false;
    device = static_cast<std::uint64_t>(st.st_dev);
    inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool GetStatus(const std::string& path, FileStatus& status) {
    struct stat st;
    if (path.empty() || HasNul(path) || ::stat(path.c_str(), &st) != 0)
        return false;
    std::uint8_t attribute = 0;
    if ((st.st_mode & S_IWUSR) == 0)
        attribute |= kAttrReadOnly;
    const std::string name = BaseName(path);
    if (!name.empty() && name.front() == '.' && !IsDotsName(name))
        attribute |= kAttrHidden;
    attribute |= S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;

    std::string full = path;
    if (full.front() != kPathSeparator) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr)
            full = std::string(cwd) + kPathSeparator + full;
    }
    status.ctime = st.st_ctime;
    status.mtime = st.st_mtime;
    status.atime = st.st_atime;
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.attribute = attribute;
    status.fullName = CollapseSeparators(full);
    return true;
}

void SetStatus(const std::string& path, const FileStatus& status) {
    if (HasNul(path))
        ThrowSetStatus(EINVAL, path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        ThrowSetStatus(errno, path);
    // A change of mode leaves the access and modification times alone.
    const mode_t mode = ModeFor(st.st_mode, status.attribute);
    if (mode == (st.st_mode & 07777))
        return;
    if (::chmod(path.c_str(), mode) != 0)
        ThrowSetStatus(errno, path);
}

void Rename(const std::string& oldPath, const std::string& newPath) {
    if (HasNul(oldPath) || HasNul(newPath))
        ThrowRename(EINVAL, oldPath, newPath);
    if (oldPath == newPath) {
        struct stat st;
        if (::lstat(oldPath.c_str(), &st) != 0)
            ThrowRename(errno, oldPath, newPath);
        return;
    }
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(),
                  RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error == EEXIST) {
        struct stat from, to;
        if (::lstat(oldPath.c_str(), &from) == 0 && ::lstat(newPath.c_str(), &to) == 0 &&
            IsOwnEntry(oldPath, newPath, from, to)) {
            if (::rename(oldPath.c_str(), newPath.c_str()) != 0)
                ThrowRename(errno, oldPath, newPath);
            return;
        }
        ThrowRename(EEXIST, oldPath, newPath);
    }
    // Kernels or file systems without the no-replace flag answer ENOSYS or EINVAL.
    if (error != ENOSYS && error != EINVAL)
        ThrowRename(error, oldPath, newPath);
#endif
    struct stat from, to;
    if (::lstat(oldPath.c_str(), &from) == 0 && ::lstat(newPath.c_str(), &to) == 0) {
        if (!IsOwnEntry(oldPath, newPath, from, to))
            ThrowRename(EEXIST, oldPath, newPath);
        if (::rename(oldPath.c_str(), newPath.c_str()) != 0)
            ThrowRename(errno, oldPath, newPath);
        return;
    }
    RenameByLink(oldPath, newPath);
}

void RenameRegularFile(const std::string& oldPath, const std::string& newPath,
                       std::uint8_t attribute) {
    if (HasNul(oldPath) || HasNul(newPath))
        ThrowRename(EINVAL, oldPath, newPath);
    // A path-only descriptor of the entry itself: it opens no FIFO or device and follows no link,
    // and the mode is changed through it, on the file that was looked at.
    const Descriptor entry{::open(oldPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    if (entry.fd < 0)
        ThrowRename(errno, oldPath, newPath);
    struct stat st;
    if (::fstat(entry.fd, &st) != 0)
        ThrowRename(errno, oldPath, newPath);
    const bool link = S_ISLNK(st.st_mode);
    struct stat target;
    if (!(S_ISREG(st.st_mode) ||
          (link && ::stat(oldPath.c_str(), &target) == 0 && S_ISREG(target.st_mode))))
        throw FileException(FileException::Kind::NotRegularFile, FileException::Operation::Rename,
                            oldPath, 0, newPath);
    // A link has no mode of its own to give, and its target is not this folder's file.
    const mode_t before = st.st_mode & 07777;
    const mode_t wanted = link ? before : ModeFor(st.st_mode, attribute);
    if (wanted != before) {
        if (const int error = ChangeMode(entry.fd, oldPath, st, wanted))
            ThrowSetStatus(error, oldPath);
    }
    try {
        Rename(oldPath, newPath);
    } catch (const FileException&) {
        // A refused rename leaves the file as it was.
        if (wanted != before)
            ChangeMode(entry.fd, oldPath, st, before);
        throw;
    }
}

} // namespace fs
