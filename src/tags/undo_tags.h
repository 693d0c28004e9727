// What undo keeps of a file: the tags a command may write, as they were before it, and the
// file's stamp (identity, size, times) as the command left it. Every call opens and closes the
// file itself, so that calls for different files may run on different threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/asf/metadata_editor.h"

namespace undo_tags {

// Identity, size and times of a file (after following links), to see whether anything changed
// it since.
struct FileStamp {
    bool valid = false; // false: the file could not be read
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    std::int64_t ctimeSec = 0;
    std::int64_t ctimeNsec = 0;

    bool operator==(const FileStamp&) const = default;
};

// The window's tag attributes as a file held them: every copy with its place, type and bytes.
struct TagSnapshot {
    asf::Capture capture;
};

// The attributes the window edits, which a command writes and Remove Tags removes.
inline constexpr const char* kEditedAttributes[] = {
    "Title",       "Author",   "WM/AlbumTitle",  "WM/Year",
    "Description", "WM/Track", "WM/TrackNumber", "WM/Genre",
};

// The file's stamp; an invalid one when it cannot be read.
FileStamp StampFile(const std::string& path);

// Records the edited attributes of the file. "" on success, else why not.
std::string CaptureTags(const std::string& path, TagSnapshot* snapshot);

// Puts the captured attributes back in one write of the header, unless the file is no longer
// as expected (another program changed it since the command): then nothing is written. The
// file's other attributes and its audio stay as they are; a failure leaves the file as it was.
// "" on success, else why not.
std::string RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                        const FileStamp& expected);

// Removes every edited attribute from the file in one write; a file that has none is left as
// it is. "" on success, else why not.
std::string RemoveTags(const std::string& path);

// The reason given for a file that another program changed since the command.
inline constexpr char kChangedReason[] = "changed since by another program";

} // namespace undo_tags
