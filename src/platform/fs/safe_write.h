// Safe writes to an existing file, for tag writers of any format. Standard library and POSIX
// only; errors are values, nothing here throws.
//
// What it guarantees:
// - File::Open opens regular files only. The path is looked at before it is opened (a FIFO,
//   socket, device or folder is never opened: NotRegularFile) and the open file is checked to
//   be the file looked at; symbolic links are followed. Mode::Write takes the exclusive
//   open-file-description lock of the whole file (F_OFD_SETLK through FileOps::Lock), waiting
//   up to kLockWait for another holder (then InUse), and keeps it until Close. The status
//   (fstat) taken at open, under the lock, is kept: it is what "unchanged" means below.
// - File::CheckUnchanged: the path still names the open file, with the size, modification and
//   change times it had at open (or at the last Refresh); otherwise FileChanged. Under the
//   lock nobody who locks can have written; this catches those who do not.
// - File::WritePatches (in place): every patch's old bytes are known before the first write. When a
//   write fails, the old bytes of every patch written so far are put back: WriteFailed if that
//   succeeded (the file is as it was), Damaged if it did not.
// - File::Replace (a new file renamed over the old one): the new file is the prefix, then the old
//   file's bytes from tailFrom to its end copied unchanged (holes stay holes), with the tail
//   patches applied (or the old bytes up to tailTo, then a suffix). It is made beside the file the
//   path names (through a symbolic link: beside the link's target, which is what is replaced; the
//   link stays), locked before it takes the name, and given the old file's inode flags (first,
//   while it is empty), owner and group, extended attributes (ACLs included) and mode; owner, group
//   and mode are checked afterwards. A file with other hard links is refused (HardLinked: they
//   would keep the old bytes), as is an immutable or append-only one. Its data is made durable
//   (FileOps::Sync, fdatasync) and CheckUnchanged is made again just before the rename. On any
//   failure the new file is removed and the old one is untouched; on success the File holds the new
//   file (open, locked) and the old descriptor is closed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace safe_write {

enum class Error {
    None,
    OpenFailed,        // open, stat or read failed (see systemError)
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    InUse,             // another program held the lock for longer than kLockWait
    FileChanged,       // the path no longer names the file as it was opened
    WriteFailed,       // nothing was changed
    Damaged,           // an in-place write failed part way and the old bytes could not be put back
    HardLinked,        // Replace: the file has other hard links
    OwnerNotKept,      // Replace: the new file could not get the owner, group or mode
    AttributesNotKept, // Replace: ... the extended attributes, ACL or inode flags
};

struct Status {
    Error error = Error::None;
    int systemError = 0; // errno of the failed call, 0 if none
    bool ok() const { return error == Error::None; }
};

// A tag writer's own result for an Error: every writer's Result names these errors alike, with Ok
// for None, so this one mapping serves them all (an error it does not know is WriteFailed).
template <typename Result> constexpr Result ResultOf(Error error) {
    switch (error) {
    case Error::None:
        return Result::Ok;
    case Error::OpenFailed:
        return Result::OpenFailed;
    case Error::NotRegularFile:
        return Result::NotRegularFile;
    case Error::InUse:
        return Result::InUse;
    case Error::FileChanged:
        return Result::FileChanged;
    case Error::WriteFailed:
        return Result::WriteFailed;
    case Error::Damaged:
        return Result::Damaged;
    case Error::HardLinked:
        return Result::HardLinked;
    case Error::OwnerNotKept:
        return Result::OwnerNotKept;
    case Error::AttributesNotKept:
        return Result::AttributesNotKept;
    }
    return Result::WriteFailed;
}

// How long a Mode::Write open waits for another holder of the lock.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// The file operations of writes, replaceable so that tests can inject failures. Each function
// behaves like the POSIX call of the same name and sets errno on failure.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset);
    virtual int Sync(int fd); // fdatasync: makes a new file's data durable before the rename
    virtual int Rename(const char* from, const char* to);
    // The exclusive lock of the whole file for the open file description (fcntl F_OFD_SETLK):
    // -1 with EAGAIN at once when another holds it.
    virtual int Lock(int fd);
};

// The POSIX operations.
FileOps& PosixOps();

// pread until size bytes or the end of the file: the bytes read, -1 with errno on error.
ssize_t ReadFull(int fd, std::uint8_t* data, std::size_t size, off_t offset);

// The first bytes of a file of fileSize bytes, most at the most, into *head (as many as were
// read); false on a failed read.
bool ReadHead(int fd, std::uint64_t fileSize, std::size_t most, std::vector<std::uint8_t>* head);

// The new file Replace makes for target (the file it replaces, not a link to it): in target's
// folder, named ".tagwright-" + 16 lower-case hex digits (a hash of target's name) + ".tmp".
std::string TemporaryNameFor(const std::string& target);
// Whether a file name (without folder) has that form.
bool IsTemporaryName(std::string_view name);

// How long a writer may take between making its new file and locking it, at the most.
inline constexpr std::chrono::seconds kLeftoverAge{10};

// Removes path when it is the leftover of a writer that is gone (killed before its rename): a
// name of TemporaryNameFor's form, a regular file (not a link), last modified at least minAge
// ago, and not locked by anyone. Anything else stays. True when it was removed. Every Write open
// removes the leftover of the file it opens (it holds that file's lock, so no live writer can
// be making one); a scan of a folder passes kLeftoverAge.
bool RemoveLeftover(const std::string& path, std::chrono::seconds minAge);

enum class Mode { Read, Write };

// One stretch of a file to write: bytes at offset. old holds the bytes there before the write
// (the same size as bytes); WritePatches reads them from the file when it is left empty.
struct Patch {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> old;
};

struct Replacement {
    std::span<const std::uint8_t> prefix; // the new file's first bytes
    std::uint64_t tailFrom = 0;           // then the old file's bytes from here to its end
    // Bytes replaced in the copied tail; offsets count in the old file and each patch must lie
    // inside [tailFrom, tailTo or old size) (else WriteFailed with EINVAL, nothing done). old is
    // unused.
    std::vector<Patch> tailPatches;
    // A tag kept at the end of the file: when tailTo is set, the copy of the old file stops
    // there (patches lie inside [tailFrom, tailTo)) and suffix follows it.
    std::optional<std::uint64_t> tailTo;
    std::span<const std::uint8_t> suffix;
};

// One open regular file. Closing it (Close, destruction) ends the lock.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path (raw bytes) as described above. Opens that race with a rename over the path
    // are tried again a few times (then FileChanged). Closes any file open before.
    Status Open(const std::string& path, Mode mode, FileOps& ops = PosixOps());
    void Close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    Mode mode() const { return mode_; }
    // The path given to Open; kept for Mode::Write only (empty otherwise).
    const std::string& path() const { return path_; }
    // The status taken at open (Mode::Write: under the lock) or at the last Refresh.
    const struct stat& status() const { return status_; }

    // Takes the status again (after this program's own write). On failure it is cleared.
    Status Refresh();
    // Whether the path still names the open file with the size and times of status(); now
    // receives what the path names (when not null).
    Status CheckUnchanged(struct stat* now = nullptr) const;
    // Whether the open file itself (whatever the path names now) still has the size and times
    // of status(): for a reader that reads more of it later.
    Status CheckOpenFileUnchanged() const;

    // Writes the patches in order into the file (Mode::Write), in place. A failure to read old
    // bytes writes nothing (WriteFailed).
    Status WritePatches(std::vector<Patch>& patches, FileOps& ops = PosixOps());

    // Replaces the file (Mode::Write) as described above; the old size is status().st_size.
    Status Replace(const Replacement& replacement, FileOps& ops = PosixOps());

private:
    int fd_ = -1;
    Mode mode_ = Mode::Read;
    std::string path_;
    struct stat status_ {};
};

} // namespace safe_write
