// FLAC and Ogg (Vorbis, Opus, Speex, FLAC) files: their Vorbis comments read and written, and
// their audio properties, by this layer's own code (standard library and POSIX; no tag library).
//
// Every call opens the file, does its work and closes it again. Nothing here throws; every
// failure is an Outcome. Text is UTF-8 in std::string; a path is the exact bytes of its name.
//
// What a write changes:
// - FLAC: the metadata from "fLaC" to the end of the comment block and the PADDING blocks right
//   after it (or, without a comment block, after STREAMINFO). An ID3v2 tag in front, the other
//   blocks (pictures, seek table ...) and the audio frames stay byte for byte. When the new
//   comment fits in the comment block and that padding, and every changed byte lies in one
//   aligned 4 KiB block, it is one write in place; otherwise a new file (the comment followed by
//   kGrowthPadding bytes of padding) is built beside the old one and renamed over it. A picture
//   write (xiph_pictures.h) changes the metadata from "fLaC" to the audio instead.
// - Ogg: the header pages after the first (the comment packet and the other header packets,
//   whose bytes are kept). A Vorbis, Opus or Speex comment packet that ends in zero bytes (after
//   Vorbis's framing bit) keeps its size when the new comment fits: the zero tail gets shorter
//   or longer, the pages keep their layout. Non-zero bytes after the comment are kept as they
//   are and give no room. When the new pages are as long as the old ones and every changed
//   byte lies in one aligned 4 KiB block, one write in place; otherwise a new file. When the
//   number of header pages changes, the stream's later pages get their sequence numbers moved
//   by the difference and their checksums recomputed; their packets stay byte for byte.
// Either way a failure, or a kill at any moment, leaves the old file or the new one.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace safe_write {
class FileOps;
}

namespace xiph {

enum class Result {
    Ok,
    OpenFailed,        // the file could not be opened or read (see systemError)
    NotThisContainer,  // the content is not of the container asked for (whatever the name says)
    Malformed,         // the container or its comment does not parse completely: not written
    Unsupported,       // a layout this layer does not write (see the Outcome's text)
    InUse,             // another program holds the file's write lock; nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    FileChanged,       // the file was changed or replaced by another program meanwhile
    WriteFailed,       // the write failed; the file is as it was
    Damaged,           // a write failed part way and the old bytes could not be put back
    HardLinked,        // a new file must replace the old and the file has other hard links
    OwnerNotKept,      // ... and the new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
    TooLarge,          // the comment would not fit its container (or the region to keep)
};

// What a call did: its result, a text of static storage saying why (never null), and the
// errno of a failed system call (0 if none).
struct Outcome {
    Result result = Result::Ok;
    const char* why = "";
    int systemError = 0;
    bool ok() const { return result == Result::Ok; }
};

// The container a call expects. An Ogg file holding FLAC is Ogg.
enum class Container { Flac, Ogg };

// One Vorbis comment: the vendor string and the items "KEY=value" in their order.
struct Comment {
    std::string vendor;
    std::vector<std::string> items;
};

// The key of an item ("" when it has no '='), and its value.
std::string KeyOf(const std::string& item);
std::string ValueOf(const std::string& item);

// The tag fields, in the tool's column order, and their keys (compared without regard to
// ASCII case): Title TITLE, Artist ARTIST, Album ALBUM, Year DATE, Comment COMMENT (else
// DESCRIPTION), Track TRACKNUMBER with TRACKTOTAL (else TOTALTRACKS), Genre GENRE.
enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
inline constexpr int kFieldCount = 7;
using Fields = std::array<std::string, kFieldCount>;

// The fields as shown: the values of a key joined by "; "; Track "3/12" from TRACKNUMBER "3"
// and a total (a TRACKNUMBER holding "3/12" already shows as it is).
Fields Shown(const Comment& comment);

// Sets a field to a value (an empty one removes it, for Comment both keys): nothing when it
// shows that value already.
// The first item of its key takes the value in its place and the key's other items go; a key
// without an item gets one at the end. Track "7/12" goes to TRACKNUMBER "7/12" when the file
// keeps its total there, else to TRACKNUMBER "7" and the total key the file uses (TRACKTOTAL
// unless it has only TOTALTRACKS); the other total key's items go. True when the comment changed.
bool SetField(Comment& comment, Field field, const std::string& value);
// Removes every item of the field's keys (Comment: COMMENT and DESCRIPTION; Track: the total
// keys too). True when there was one.
bool RemoveField(Comment& comment, Field field);

struct Audio {
    const char* codec = "";          // "FLAC", "Vorbis", "Opus", "Speex"
    std::uint64_t duration100ns = 0; // play time in 100-nanosecond units
    std::uint32_t bitrate = 0;       // bits per second (0: not known)
    int sampleRate = 0;              // Hz (Opus: 48000)
    int channels = 0;
    int bitsPerSample = 0; // FLAC only
    std::uint64_t fileSize = 0;
};

// Whether an item's key is METADATA_BLOCK_PICTURE (without regard to ASCII case).
bool IsPictureItem(const std::string& item);

// The picture an item METADATA_BLOCK_PICTURE holds (the bytes of a FLAC PICTURE block, in
// base64): false for any other item, or one whose value is no base64.
bool PictureOfItem(const std::string& item, std::vector<std::uint8_t>* picture);

// A picture of the file (a FLAC PICTURE block) as it is stored, for listing.
struct Picture {
    std::vector<std::uint8_t> bytes;
};

// Reads the comment and the audio properties (either may be null) in one open. Only the first
// pages or metadata blocks and the comment are read, and for an Ogg file's length the last
// page (found near the end). A file with no comment reads as an empty one.
Outcome Read(const std::string& path, Container container, Comment* comment, Audio* audio);

// Reads as Read does, for a row: an Ogg Vorbis, Opus or Speex comment's METADATA_BLOCK_PICTURE
// items (key in any ASCII case) are left out of *comment, and of each only its length and key
// are read. The pages that lie wholly within such items are skipped: their headers and segment
// tables are read (the packet's layout) and their bytes are not; where a page stands at the
// place that pages alike to the first one within the item would put it (the sequence number
// and lacing to match), the pages between are passed over unread. Their checksums are not
// checked here (every other header page's is, and a write, a capture and Read check them all:
// a damaged file is still refused there). Everything else reads exactly as Read reads it; an
// item that runs past the end of its packet is Malformed as there. FLAC reads as Read does
// (its PICTURE blocks are not read by either).
Outcome ReadForRow(const std::string& path, Container container, Comment* comment, Audio* audio);

// Reads the comment and the FLAC PICTURE blocks' bodies (Ogg: none), for listing.
Outcome ReadWithPictures(const std::string& path, Container container, Comment* comment,
                         std::vector<Picture>* pictures);

// Changes the comment by edit in one write, as described at the top: edit gets the comment as
// the file holds it and returns whether it changed it (false: nothing written). The write takes
// the exclusive lock (waiting up to safe_write::kLockWait, then InUse) and checks before
// writing, and again before a rename, that the path still names the file it read. A file whose
// container or comment does not parse completely is not written (Malformed), nor an Ogg stream
// whose header pages hold another stream's pages or audio (Unsupported). ops replaces the file
// operations (null: POSIX). On any failure other than Damaged the file is as it was.
Outcome Edit(const std::string& path, Container container,
             const std::function<bool(Comment&)>& edit, safe_write::FileOps* ops = nullptr);

// Which bytes a TagRegion keeps: those a comment write changes, or those a picture write
// changes (FLAC: the metadata from "fLaC" to the audio; Ogg: the same as a comment write's).
enum class RegionKind { Comment, Pictures };

// The bytes a write can change, kept exactly so that they can be put back (the FLAC metadata
// from "fLaC" to the end of the comment's padding, or to the audio; the Ogg header pages after
// the first).
struct TagRegion {
    std::uint64_t offset = 0;        // where it starts
    std::vector<std::uint8_t> bytes; // the region
    std::uint64_t fileSize = 0;      // the whole file's size then
    RegionKind kind = RegionKind::Comment;
};

// The largest region CaptureTagRegion keeps (TooLarge beyond it).
inline constexpr std::size_t kMaxKeptRegion = std::size_t{16} << 20;

// Reads a file's TagRegion of that kind in one open (no lock).
Outcome CaptureTagRegion(const std::string& path, Container container, TagRegion* region,
                         RegionKind kind = RegionKind::Comment);

// Puts a captured region back under the write lock when expected accepts the file's status
// (else FileChanged, nothing written) and the file's region of the same kind starts where it
// did and what follows it is as long as it was (else FileChanged); in place or by a new file as
// Edit decides.
Outcome RestoreTagRegion(const std::string& path, Container container, const TagRegion& region,
                         const std::function<bool(const struct stat&)>& expected,
                         safe_write::FileOps* ops = nullptr);

// Padding given to a FLAC comment that has to grow, so later writes fit in place.
inline constexpr std::size_t kGrowthPadding = 4096;
// Zero bytes an Ogg Vorbis, Opus or Speex comment packet ends in after it had to grow (or shrank
// by more than its zero tail and this), so later writes keep the packet's size.
inline constexpr std::size_t kOggGrowthRoom = 1024;

} // namespace xiph
