// Undo of a tag command, format by format: what a file's tags were before the command wrote it
// (a TagSnapshot, taken just before), how the command left the file (a FileStamp, taken just
// after), and the tags put back or removed in one write. Every format of the tag layer handles
// them (ASF files and MP3 files), decided by content as the tag accessor decides.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "tags/tag_result.h"

class FileFormat;
struct FormatCapture;
namespace safe_write {
class FileOps;
}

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
// The stamp of a status.
FileStamp StampOfStatus(const struct stat& status);

// What an undo needs for one file. ASF: the attributes the main window edits as the file held
// them, with their places, positions, types and bytes. MP3: the bytes of the ID3v2 tag region
// and of an ID3v1 tag (at most about 1 MiB, shared by copies). Opaque; copy and move it freely.
class TagSnapshot {
public:
    // The name of the format that captured it ("ASF", "MP3"); "" when nothing was captured.
    std::string_view FormatName() const;
    // The bytes it holds (the undo history's memory budget counts them); 0 when empty.
    std::size_t Bytes() const;

private:
    friend struct TagSnapshotAccess;
    FileFormat* format_ = nullptr;
    std::shared_ptr<const FormatCapture> data_;
};

// The results of these calls are TagResults; what they mean here:
//   FileChanged        the file is not as the command left it: left alone
//   UnsupportedFormat  not a format whose tags the tag layer handles: nothing read or written
//   TooLarge           the tags are too large to keep for undo: nothing captured
//   NotCaptured        the snapshot holds nothing to put back
//   any other failure  read or write failed; a failed write leaves the file as it was
// Their text is the tag layer's (TagStatusText), or the undo's own for FileChanged and
// TooLarge.

// ASF: the attributes of the window's tag fields and WM/TrackNumber, as the file holds them. MP3:
// the ID3v2 tag region and ID3v1 tag exactly; TooLarge when the ID3v2 tag exceeds 1 MiB. One
// open and one read (two for a file whose name suggests the other format), no lock; safe to
// call from several threads at once.
TagResult CaptureTags(const std::string& path, TagSnapshot* snapshot);

// Before a picture command: what RestoreTags needs to put the file's pictures back. MP3: as
// CaptureTags (the tag region holds the pictures; TooLarge past 1 MiB). ASF: every WM/Picture
// attribute (TooLarge past 16 MiB of them). FLAC: the metadata from "fLaC" to the audio,
// which a picture write rebuilds (TooLarge past 16 MiB). Formats without pictures: as
// CaptureTags.
TagResult CapturePictureTags(const std::string& path, TagSnapshot* snapshot);

// Puts the snapshot's tags back, as safely as every tag write: the file's lock, the checks and
// the in-place or replacing write. ASF: the attributes (every other attribute and the audio stay
// as they are). MP3: the old tag bytes, so that the file is byte for byte what it was when
// captured. FileChanged, with nothing written, when the file is not as expected says (a stamp
// taken after the command). io replaces the file operations (for tests; nullptr: POSIX).
TagResult RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                      const FileStamp& expected, safe_write::FileOps* io = nullptr);

// Removes the window's tag fields in one write, nothing else. ASF: the attributes and
// WM/TrackNumber, every stream-0 copy at every place. MP3: their ID3v2 frames (TIT2, TPE1, TALB,
// TDRC/TYER, every COMM, TRCK, TCON) and the ID3v1 tag's values; other frames stay. A file
// without any is left untouched.
TagResult RemoveTags(const std::string& path);
