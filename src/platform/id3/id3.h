// The MP3 layer: reads the ID3 tags and audio properties of an MPEG audio file and writes the
// ID3v2 tag (and an ID3v1 tag that is already there) without ever moving the audio.
//
// Every call opens the file, does its work and closes it again. Nothing here throws; every
// failure is a Result. Text is UTF-8 in std::string; a path is the exact bytes of its name.
//
// The ID3v2 tag (2.2, 2.3, 2.4) is parsed and edited frame by frame by this layer's own code:
// a write replaces only the frames of the fields it changes and keeps every other frame's bytes
// exactly as stored (order, flags, encoding), in the tag's own version.
//
// What a write changes: only the ID3v2 tag at the start of the file (created when there is
// none) and the 128 bytes of an ID3v1 tag at its end. The bytes between them (a second ID3v2
// tag, junk, the audio, an APE tag) stay exactly as they are. When the new ID3v2 tag has the
// old one's size (its padding takes up the difference) and every byte that changes, in both
// tags, lies in one aligned 4 KiB block, it is one write of that stretch in place; otherwise a
// new file is built beside the old one (a tag that grows gets kGrowthPadding bytes of padding
// so later writes fit in place) and renamed over it. Either way a failure, or a kill at any
// moment, leaves the old file or the new one. One exception: a file with other hard links cannot
// be replaced, so when its ID3v2 change lies in one block and its ID3v1 change in another, the
// two blocks are written in place one after the other (a kill between them leaves the new
// ID3v2 tag beside the old ID3v1 tag, every frame whole); anything more is HardLinked.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace safe_write {
class FileOps;
}

namespace id3 {

enum class Result {
    Ok,
    OpenFailed,        // the file could not be opened or read (see the systemError out-parameter)
    NotMpeg,           // the content is not MPEG audio (whatever the file's name says)
    Malformed,         // the ID3v2 tag's frames do not walk completely (a frame running past the
                       // tag, an invalid identifier, non-zero padding): not written
    Unsupported,       // an unsynchronised ID3v2.2/2.3 tag with an extended header: not written
    InUse,             // another program holds the file's write lock; nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    FileChanged,       // the file was changed or replaced by another program meanwhile; unchanged
    WriteFailed,       // the write failed; the file is as it was
    Damaged,           // a write failed part way and the old bytes could not be put back
    HardLinked,        // a new file must replace the old (see above) and the file has other
                       // hard links; unchanged
    OwnerNotKept,      // ... and the new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
    TooLarge,          // the new tag would exceed what ID3v2 can hold (256 MiB); unchanged
                       // (CaptureTagRegion: the tag is larger than kMaxKeptRegion)
    YearNotStorable,   // a year other than four digits for an ID3v2.2/2.3 tag; unchanged
};

// A short English description, for messages.
const char* ResultText(Result result);

// The tag fields, in the tool's column order.
enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
inline constexpr int kFieldCount = 7;

// The frames they map to (ID3v2.4; ID3v2.2 in brackets): Title TIT2 (TT2), Artist TPE1 (TP1),
// Album TALB (TAL), Year TDRC (TYER in ID3v2.3, TYE), Comment the first COMM with an empty
// description, in any language (COM), Track TRCK (TRK), Genre TCON (TCO). A COMM with a
// description (iTunNORM, iTunSMPB, ...) is another frame: never read, written or removed as
// the comment.
const char* FrameId(Field field);

// The field values as read; an empty text is an absent field. A frame of several values gives
// them joined by " / ". Each field comes from the ID3v2 tag, or from the ID3v1 tag when the
// ID3v2 tag has no such frame (or the file has only an ID3v1 tag); an APE tag is not read.
//   year:  the frame's text as stored ("1999", "1999-05-03").
//   track: as stored ("3/12" keeps its total).
//   genre: as stored ("Rock", a numeric "(17)" of ID3v2.3, "17" of ID3v2.4), except that an
//          ID3v2.2/2.3 "(3)Dance" shows its refinement "Dance" and "((Paren)" shows "(Paren)";
//          an ID3v1 genre byte reads as its number ("8"). GenreNumber says whether it is a
//          number.
struct Fields {
    std::string title, artist, album, year, comment, track, genre;

    std::string& operator[](Field f);
    const std::string& operator[](Field f) const;
};

// The ID3v1 genre number of a genre text "17" or "(17)" (0 to 255, whole text, no spaces), or
// -1 for any other text. The caller turns a number into the name of its own genre table.
int GenreNumber(std::string_view genre);

// The audio properties, from the first MPEG frame (and its Xing/VBRI header when there is one).
struct AudioInfo {
    std::uint64_t duration100ns = 0; // play time in 100-nanosecond units
    std::uint32_t bitrate = 0;       // bits per second (the average of a VBR file)
    int sampleRate = 0;              // Hz
    int channels = 0;                // 1 or 2
    std::uint64_t frames = 0;        // MPEG frames (Xing/VBRI count, else from the duration)
    std::string mode;                // "Stereo", "Joint Stereo", "Dual Channel", "Mono"
    std::string mpegVersion;         // "MPEG-1", "MPEG-2", "MPEG-2.5"
    int layer = 0;                   // 1, 2 or 3
    bool crc = false;                // the frames carry a CRC
    bool copyrighted = false;
    bool original = false;
    std::string emphasis;       // "None", "50/15 ms", "Reserved", "CCIT J.17"
    bool vbr = false;           // a Xing or VBRI header says the bit rate varies
    std::uint64_t fileSize = 0; // the whole file, in bytes
};

// Reads the tags and audio properties (either pointer may be null) in one open of the file.
// Only a regular file is read (after following symbolic links). The first MPEG frame is found
// as players find it (past junk and a second ID3v2 tag, within a bounded search). Not MPEG
// audio: NotMpeg; an ID3v2 tag header but no audio: NotMpeg when its frames walk, Malformed
// when not; an ID3v2 tag whose frames do not all walk gives what could be read, and Ok. The
// first 68 KiB are read at once; frame headers beyond them are read one by one, and only the
// fields' frame bodies are read (a large picture is skipped). MPEG frames found inside another
// format's file (a WAV, FLAC, Ogg, MP4, Musepack, ... file) are NotMpeg. On failure *fields and
// *info are empty.
Result Read(const std::string& path, Fields* fields, AudioInfo* info, int* systemError = nullptr);

// How a write maps a genre name to an ID3v1 genre byte, and the file operations it makes.
struct WriteOptions {
    // Names by genre number (the tool's genre table), matched without regard to ASCII case;
    // null: only a numeric "17" or "(17)" maps to its byte. No match is 255. A value that is
    // the table's name of a numeric genre the field shows leaves the field as it is.
    const char* const* genreNames = nullptr;
    int genreCount = 0;
    // Replaces the POSIX file operations (tests inject failures); null: the POSIX ones.
    safe_write::FileOps* ops = nullptr;
};

// Sets the given fields (later entries win) in one write. A value that is what the field shows
// already changes nothing (its frame is not rewritten); a write in which nothing changes writes
// no byte. A changed field's first frame is replaced in its place by a fresh one (for Comment:
// the first COMM with an empty description, in its language), the field's other frames of a
// text field go, a field without a frame gets one after the last frame; an empty value removes
// the field's frames (for Comment: every COMM with an empty description, none other). Every
// other frame is kept byte for byte, and the extended header's padding size and CRC are
// recomputed. A file without an ID3v2 tag gets an ID3v2.4 tag, which starts with the values of
// an ID3v1 tag when there is one; ID3v2.2, 2.3 and 2.4 tags keep their version. A changed text
// frame is stored in ISO-8859-1 when it is ASCII, else in UTF-8 (ID3v2.4) or UTF-16 with a byte
// order mark (ID3v2.2/2.3). A year other than four digits for an ID3v2.2/2.3 tag refuses the
// write (YearNotStorable). An ID3v2.4 tag with a footer gets no padding: it keeps its size
// when its frames do, else it is rewritten to its frames' size. An existing ID3v1 tag is set to
// the same values as far as it can hold them (30 ISO-8859-1 characters, each other character
// one "?", the year's and the track's leading number, a genre number); none is added. The write
// takes an exclusive open-file-description lock (waiting up to safe_write::kLockWait for another
// writer, then InUse) and checks before writing, and again before a rename, that the path still
// names the file it read (else FileChanged). A file whose ID3v2 tag's frames do not walk completely
// is not written (Malformed), nor an unsynchronised ID3v2.2/2.3 tag with an extended header
// (Unsupported). On any failure other than Damaged the file is as it was.
using Changes = std::vector<std::pair<Field, std::string>>;
Result Write(const std::string& path, const Changes& changes, int* systemError = nullptr,
             const WriteOptions& options = {});

// Removes the frames of the given fields (and clears them in an ID3v1 tag), as one write:
// Write with an empty value for each, except that a file without an ID3v2 tag gets none (only
// its ID3v1 tag is cleared) and a file that has none of the frames or ID3v1 values is not
// written at all.
Result Remove(const std::string& path, const std::vector<Field>& fields, int* systemError = nullptr,
              const WriteOptions& options = {});

// The bytes a write can change, kept exactly so that they can be put back: the ID3v2 tag region
// at the start of the file ([0, tag end): header, frames, padding, footer; empty without a tag)
// and the 128 bytes of an ID3v1 tag at its end (empty without one). Everything between them
// stays as it is through every write.
struct TagRegion {
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> v1;
    std::uint64_t fileSize = 0; // the whole file's size then
};

// The largest ID3v2 tag region CaptureTagRegion keeps.
inline constexpr std::size_t kMaxKeptRegion = std::size_t{1} << 20;

// Reads a file's TagRegion in one open (no lock; safe on several threads at once). Not MPEG
// audio (decided as Read decides): NotMpeg. An ID3v2 tag region larger than kMaxKeptRegion is
// not kept: TooLarge. On failure *region is empty.
Result CaptureTagRegion(const std::string& path, TagRegion* region, int* systemError = nullptr);

// Puts a captured region back, so that a file only this layer wrote since the capture gets its
// old bytes back exactly: under the write lock, when expected accepts the file's status
// (else FileChanged, nothing written) and the bytes between the tags are as long as they were
// (else FileChanged). A region of the current ID3v2 tag's size whose changed bytes (with the
// ID3v1 tag's) lie in one aligned 4 KiB block is patched in place by one write; otherwise a new
// file (the old region, then the current file from its tag's end, the ID3v1 tag patched)
// replaces the file, as Write does. Nothing to change: nothing written.
// ops replaces the file operations (null: POSIX). On any failure other than Damaged the file
// is as it was.
Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        int* systemError = nullptr, safe_write::FileOps* ops = nullptr);

// Padding given to an ID3v2 tag that has to grow, so later writes fit in place.
inline constexpr std::size_t kGrowthPadding = 4096;

} // namespace id3
