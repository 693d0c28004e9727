// File-system services: directory search, file status, rename and the file exception.
// Paths are the exact bytes the system gives (not necessarily valid UTF-8).
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

namespace fs {

inline constexpr char kPathSeparator = '/';

// Attribute byte of a file's status.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

class FileException : public std::exception {
public:
    enum class Kind {
        Generic,
        FileNotFound,
        BadPath,
        AccessDenied,
        SharingViolation,
        AlreadyExists,
        DiskFull,
        NotRegularFile // a folder, FIFO, socket or device, or a link to one
    };
    enum class Operation { Rename, SetStatus, Other };
    // newPath: the name a rename was to give, "" otherwise.
    FileException(Kind kind, Operation op, std::string path, int systemError,
                  std::string newPath = {});

    Kind kind() const { return kind_; }
    Operation operation() const { return op_; }
    const std::string& path() const { return path_; }
    const std::string& newPath() const { return newPath_; }
    int systemError() const { return errno_; }
    // What failed, which file and the system's reason, for the user.
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Kind kind_;
    Operation op_;
    std::string path_;
    std::string newPath_;
    int errno_;
    std::string message_;
};

// A search over one folder. FindFile("dir/*.*") starts it ("*.*" matches every name, "." and
// ".." included; a doubled separator counts as one). Then, as long as the previous step said a
// further entry follows, FindNextFile moves to the next entry and says whether one more follows.
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool FindFile(const std::string& pattern); // false: nothing found or the folder can't be read
    bool FindNextFile();
    void Close();

    std::string GetFileName() const;
    std::string GetFilePath() const; // folder + separator + name, no doubled separator
    bool IsDirectory() const;        // follows symbolic links
    bool IsDots() const;             // "." or ".."
    // A regular file, after following symbolic links: not a FIFO, socket, device or folder,
    // nor a link to one or a dangling link.
    bool IsRegularFile() const;
    // Device and inode of the entry (after following links), to notice folder loops.
    std::uint64_t GetDevice() const;
    std::uint64_t GetInode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct FileStatus {
    std::time_t ctime = 0;
    std::time_t mtime = 0;
    std::time_t atime = 0;
    std::uint64_t size = 0;
    std::uint8_t attribute = 0;
    std::string fullName;
};

// Identity of a folder or file after following links; false when it can't be read.
bool GetFileId(const std::string& path, std::uint64_t& device, std::uint64_t& inode);

bool GetStatus(const std::string& path, FileStatus& status); // false, no exception, on failure
// Sets the attribute byte (kAttrArchive alone gives the owner write permission); keeps the times.
void SetStatus(const std::string& path, const FileStatus& status); // throws FileException
// Never replaces an existing file; renaming onto the identical path does nothing. A new name that
// the file system folds onto the file itself (letter case only, on a case-insensitive file
// system) renames it.
void Rename(const std::string& oldPath, const std::string& newPath); // throws FileException

// Rename of a listed file, as careful as a tag write. oldPath must name a regular file, or a
// symbolic link that leads to one: the link itself is renamed and nothing is changed through it
// (its target keeps its mode). A regular file is given the attribute byte first, as SetStatus
// does but without following links; when the rename then fails, its mode is put back, so that
// a failure leaves the file as it was (name, mode, times). Never replaces an existing file, as
// Rename. Throws FileException (NotRegularFile when the path names anything else).
void RenameRegularFile(const std::string& oldPath, const std::string& newPath,
                       std::uint8_t attribute);

} // namespace fs
