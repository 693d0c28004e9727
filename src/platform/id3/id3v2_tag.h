// The ID3v2 tag at the start of a file, at the level of its frames: the parse of its layout
// (header, extended header, frames with their flags, padding, footer) and the edit that
// builds a new tag from the old one by keeping every frame it does not edit exactly as
// stored. Versions 2.2 (three-character frame identifiers), 2.3 and 2.4. Plain functions over
// a reader of bytes, so that they can be tested on buffers; every length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/id3/id3.h"
#include "platform/id3/mpeg_audio.h"

namespace id3::detail {

// One frame as stored. Offsets count in the tag's frame space: the file itself, except in an
// unsynchronised ID3v2.2/2.3 tag, whose frames are walked in the resynchronised tag (10 plus
// the position in V2Tag::resynced).
struct V2Frame {
    std::string id;       // 3 characters in ID3v2.2, else 4
    std::uint64_t at = 0; // its header's offset
    std::size_t headerSize = 0;
    std::uint32_t size = 0;  // its body's bytes as stored
    std::uint16_t flags = 0; // the two flag bytes of ID3v2.3/2.4 (status << 8 | format)
    // For the frames of the fields: the field, and whether its body decoded (a compressed or
    // encrypted body does not), its text (several values joined by " / ") and, for a comment,
    // whether its description is empty and its language.
    int field = -1;
    bool decoded = false;
    std::string text;
    bool emptyDescription = false;
    std::string language;

    std::uint64_t end() const { return at + headerSize + size; }
};

struct V2Tag {
    bool present = false; // an ID3v2 tag header at offset 0
    int major = 0;        // 2, 3, 4
    std::uint8_t revision = 0;
    std::uint8_t flags = 0;
    std::uint32_t size = 0;  // the header's size field
    std::uint64_t total = 0; // header, size and footer
    // ID3v2.2/2.3 with the unsynchronisation flag: the bytes after the header, resynchronised,
    // and the positions in them before which a zero byte was taken out.
    bool unsynchronised = false;
    std::vector<std::uint8_t> resynced;
    std::vector<std::uint64_t> dropped;
    std::uint64_t framesStart = 0; // after the header and the extended header
    std::uint64_t framesEnd = 0;   // after the last frame
    std::uint64_t bodyEnd = 0;     // after the padding (where a footer begins)
    // ID3v2.4 frame sizes stored as plain big-endian numbers (not syncsafe), as some taggers
    // write them: taken when only that walks; new frames are sized alike.
    bool sizesBigEndian = false;
    std::vector<V2Frame> frames;
    // Every frame walked, from the extended header to padding (or the end), each with a valid
    // identifier and a size that fits; a tag beyond the file's end is not.
    bool walked = false;

    bool hasFooter() const { return major == 4 && (flags & 0x10) != 0; }
    // The file offset of a frame-space offset.
    std::uint64_t FileOffset(std::uint64_t at) const;
};

// Parses the tag at offset 0 of a file of fileSize bytes, reading the bodies of the fields'
// frames only (other bodies are skipped; an unsynchronised ID3v2.2/2.3 tag is read whole).
// False when the reader fails (errno set); a tag that does not walk is walked = false with
// the frames found before the fault.
bool ParseV2(const ReadAt& read, std::uint64_t fileSize, V2Tag* tag);

// Whether the padding (framesEnd to bodyEnd) holds zero bytes only; false with errno set
// when the reader fails (*zero is then false too).
bool PaddingIsZero(const ReadAt& read, const V2Tag& tag, bool* zero);

// The field values the tag shows (the first frame of each field that decodes; see Field).
Fields V2Fields(const V2Tag& tag);

// A stretch of a new tag: new bytes, bytes of the old file kept, or zero bytes.
struct Piece {
    enum class Kind { Bytes, Kept, Zeros } kind = Kind::Bytes;
    std::uint64_t at = 0; // its offset in the new tag
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes; // Bytes
    std::uint64_t from = 0;          // Kept: the file offset it comes from
};

struct NewTag {
    int major = 4;
    std::uint64_t total = 0;   // the new tag's bytes
    std::vector<Piece> pieces; // in order, covering [0, total)
};

// A field's new value; empty removes its frames.
using FieldChange = std::pair<Field, std::string>;

// The new tag: old's frames in their order, each kept as stored except the frames of the
// changed fields (the first replaced in its place by a fresh frame of the tag's version, the
// others of a text field removed; for the comment the first COMM with an empty description,
// in its language), new frames after the last; an empty value removes every frame of the
// field. Without an old tag (old.present false) an ID3v2.4 tag. Padding fills the old size
// when the frames fit, else the tag grows to its frames and growthPadding; a tag with a
// footer has none. The extended header's padding size and CRC are recomputed. Result::Ok, or
// Malformed (an extended header whose fields do not fit), Unsupported (an unsynchronised
// ID3v2.2/2.3 tag with an extended header), TooLarge (a frame or the tag exceeds what its
// version can hold), OpenFailed (the reader failed, errno set).
Result BuildV2(const V2Tag& old, const std::vector<FieldChange>& changes, std::size_t growthPadding,
               const ReadAt& read, NewTag* tag);

// The new tag's bytes in [from, to), the kept ones read through read; false when it fails.
bool Materialise(const NewTag& tag, const ReadAt& read, std::uint64_t from, std::uint64_t to,
                 std::vector<std::uint8_t>* out);

// ID3v2 unsynchronisation: a zero byte after each 0xFF followed by 0xE0 or more or by zero,
// and after a last 0xFF.
std::vector<std::uint8_t> Unsynchronise(const std::vector<std::uint8_t>& data);

// CRC-32 (ISO 3309), as ID3v2 extended headers hold it.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0);

} // namespace id3::detail
