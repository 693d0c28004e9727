// The MP3 layer: reads the ID3 tags and audio properties of an MPEG audio file and writes the
// ID3v2 tag (and an ID3v1 tag that is already there) without ever moving the audio.
//
// Every call opens the file, does its work and closes it again. Nothing here throws; every
// failure is a Result. Text is UTF-8 in std::string; a path is the exact bytes of its name.
//
// What a write changes: only the ID3v2 tag at the start of the file (created when there is
// none) and the 128 bytes of an ID3v1 tag at its end. The bytes between them (the audio, an APE
// tag, trailing junk) stay exactly as they are. When the new ID3v2 tag fits into the old one's
// space (its padding takes up the difference) it is written in place; otherwise a new file is
// built beside the old one, with kGrowthPadding bytes of padding so later writes fit in place,
// and renamed over it. Either way a failure, or a kill at any moment, leaves the old file or
// the new one.
#pragma once

#include <cstddef>
#include <cstdint>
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
    Malformed,         // the ID3v2 tag does not parse cleanly; a write refuses to drop its rest
    Unsupported,       // an ID3v2 tag that is not at the start of the file: not written
    InUse,             // another program holds the file's write lock; nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    FileChanged,       // the file was changed or replaced by another program meanwhile; unchanged
    WriteFailed,       // the write failed; the file is as it was
    Damaged,           // a write failed part way and the old bytes could not be put back
    HardLinked,        // the tag must grow and the file has other hard links; unchanged
    OwnerNotKept,      // the tag must grow and a new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
    TooLarge,          // the new tag would exceed what ID3v2 can hold (256 MiB); unchanged
};

// A short English description, for messages.
const char* ResultText(Result result);

// The tag fields, in the tool's column order.
enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
inline constexpr int kFieldCount = 7;

// The frames they map to: Title TIT2, Artist TPE1, Album TALB, Year TDRC (TYER in ID3v2.3),
// Comment the first COMM with text and no description (any language), else the first with text,
// Track TRCK, Genre TCON.
const char* FrameId(Field field);

// The field values as read; an empty text is an absent field. A frame of several values gives
// them joined by " / ". Each field comes from the ID3v2 tag, or from the ID3v1 tag when the
// ID3v2 tag has no such frame (or the file has only an ID3v1 tag); an APE tag is not read.
//   year:  the frame's text as stored ("1999", "1999-05-03").
//   track: as stored ("3/12" keeps its total).
//   genre: as stored ("Rock", a numeric "(17)" of ID3v2.3, "17" of ID3v2.4); an ID3v1 genre
//          byte reads as its number ("8"). GenreNumber says whether it is a number.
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

// Whether the first n bytes of a file begin MPEG audio: an ID3v2 tag header, or an MPEG audio
// frame header followed by a second one where the first frame says (when that lies within n).
// Decided by content, never by name; 4 bytes are enough, 4 KiB decide better.
bool LooksLikeMpeg(const std::uint8_t* head, std::size_t n);

// Reads the tags and audio properties (either pointer may be null) in one open of the file.
// Only a regular file is read (after following symbolic links). Not MPEG audio, or nothing the
// tag library can parse: NotMpeg; an ID3v2 tag whose frames do not all parse gives what could
// be read, and Ok. On failure *fields and *info are empty.
Result Read(const std::string& path, Fields* fields, AudioInfo* info, int* systemError = nullptr);

// How a write maps a genre name to an ID3v1 genre byte, and the file operations it makes.
struct WriteOptions {
    // Names by genre number (the tool's genre table), matched without regard to ASCII case;
    // null: the tag library's list. A numeric "17" or "(17)" needs no table; no match is 255.
    const char* const* genreNames = nullptr;
    int genreCount = 0;
    // Replaces the POSIX file operations (tests inject failures); null: the POSIX ones.
    safe_write::FileOps* ops = nullptr;
};

// Sets the given fields (later entries win) in one write. An empty value removes the field's
// frames (for Comment: every COMM frame; a comment set replaces the COMM frames without a
// description and keeps those with one). Only the named frames change; every other frame is
// kept. A file without an ID3v2 tag gets an ID3v2.4 tag, which starts with the values of an
// ID3v1 tag when there is one; ID3v2.3 and ID3v2.4 tags keep their version (ID3v2.2 becomes
// ID3v2.4). A changed text frame is stored in ISO-8859-1 when it is ASCII, else in UTF-8
// (ID3v2.4) or UTF-16 (ID3v2.3). An existing ID3v1 tag is set to the same values as far as it
// can hold them (30 ISO-8859-1 characters, the year's and the track's leading number, a genre
// number); none is added. The write takes an exclusive open-file-description lock (waiting
// up to safe_write::kLockWait for another writer, then InUse) and checks before writing, and
// again before a rename, that the path still names the file it read (else FileChanged). A
// file whose ID3v2 tag's frames do not walk cleanly is not written (Malformed). On any failure
// other than Damaged the file is as it was.
using Changes = std::vector<std::pair<Field, std::string>>;
Result Write(const std::string& path, const Changes& changes, int* systemError = nullptr,
             const WriteOptions& options = {});

// Removes the frames of the given fields (and clears them in an ID3v1 tag), as one write:
// Write with an empty value for each.
Result Remove(const std::string& path, const std::vector<Field>& fields, int* systemError = nullptr,
              const WriteOptions& options = {});

// Padding given to an ID3v2 tag that has to grow, so later writes fit in place.
inline constexpr std::size_t kGrowthPadding = 4096;

} // namespace id3
