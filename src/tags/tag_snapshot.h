// Undo of a tag command, format by format: what a file's tags were before the command wrote it
// (a TagSnapshot, taken just before), how the command left the file (a FileStamp, taken just
// after), and the tags put back or removed in one header write.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <variant>

#include "platform/asf/metadata_editor.h"

// The identity and state of a file as a command left it. An undo changes only a file that is
// still exactly so.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{}; // the status change time, which every write and chmod moves

    bool operator==(const FileStamp& other) const;
};

// The stamp of the file the path names (symbolic links followed, as tag writes follow them).
// False when its status cannot be read.
bool StampFile(const std::string& path, FileStamp* stamp);

enum class TagFormat {
    None, // nothing captured
    Asf,
};

// What an undo needs for one file: the attributes the main window edits as the file held them,
// with their places, positions, types and bytes. Opaque; copy and move it freely.
class TagSnapshot {
public:
    TagFormat Format() const;

private:
    friend struct TagSnapshotAccess;
    std::variant<std::monostate, asf::Capture> data_;
};

enum class TagStatus {
    Ok,
    FileChanged,       // the file is not as the command left it: left alone
    UnsupportedFormat, // not a format whose tags this undo handles: nothing read or written
    Failed,            // read or write failed; a failed write leaves the file as it was
};

struct TagResult {
    TagStatus status = TagStatus::Ok;
    std::string error; // why it failed, worded as LastTagWriteError(); "" when Ok

    bool Ok() const { return status == TagStatus::Ok; }
};

// The attributes of the window's tag fields and WM/TrackNumber, as the file holds them. One open
// and one read of the header, no lock; safe to call from several threads at once.
TagResult CaptureTags(const std::string& path, TagSnapshot* snapshot);

// Puts the snapshot's attributes back (every other attribute and the audio stay as they are), as
// safely as every tag write: the file's lock, the checks and the in-place or replacing write of
// the ASF editor. FileChanged, with nothing written, when the file is not as expected says (a
// stamp taken after the command). io replaces the file operations (for tests; nullptr: POSIX).
TagResult RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                      const FileStamp& expected, asf::FileIo* io = nullptr);

// Removes the attributes of the window's tag fields and WM/TrackNumber, every stream-0 copy at
// every place, in one header write. A file without any is left untouched.
TagResult RemoveTags(const std::string& path);
