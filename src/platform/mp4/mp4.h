// MP4 audio files (.m4a, .m4b, .mp4: AAC or ALAC) and their iTunes-style item list
// (moov/udta/meta/ilst), read and written by our own code: standard library and POSIX only.
//
// Reads look at the top-level box headers and the moov box only, never the audio (mdat).
// Writes change the item list only; every other box stays byte for byte. In place when the new
// list fits by taking from or giving to a free (or skip) box next to it and every changed byte
// lies in one aligned 4 KiB block; otherwise a new file is built beside the old one and renamed
// over it (fresh padding after the list; when moov lies before the audio, every chunk offset of
// stco and co64 is moved by moov's growth). Fragmented files (moof) are read but never written.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/safe_write.h"

namespace mp4 {

enum class Result {
    Ok,
    OpenFailed,
    NotMp4,      // not an MP4 file: no ftyp box first, or no moov
    Malformed,   // the boxes or the item list do not parse completely (see the text given)
    Unsupported, // a layout or value this layer does not write (see the text given)
    TooLarge,    // moov is larger than kMaxMoov
    InUse,
    NotRegularFile,
    FileChanged,
    WriteFailed,
    Damaged,
    HardLinked,
    OwnerNotKept,
    AttributesNotKept,
};

// What a result means, for messages (static storage).
const char* ResultText(Result r);

// What a read without covers keeps of each cover's bytes.
inline constexpr std::size_t kCoverStart = 16;

// The largest moov box read.
inline constexpr std::uint64_t kMaxMoov = 64ull << 20;

// The window's fields as this layer maps them: Title ©nam, Artist ©ART, Album ©alb, Year ©day,
// Comment ©cmt, Track trkn (number and total), Genre ©gen or gnre (an ID3 genre number + 1).
enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
inline constexpr int kFieldCount = 7;
using Fields = std::array<std::string, kFieldCount>;

// One data atom of an item: its type indicator (1 UTF-8, 2 UTF-16, 0 implicit, 13 JPEG,
// 14 PNG, 21 signed integer, ...) and its value bytes.
struct Value {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0; // of a value read: its whole size (bytes may hold its start only)
};

// One item of the list, in the file's order: its name ("©nam", "trkn"; "----:mean:name" for a
// freeform item) and its values.
struct Item {
    std::string name;
    std::vector<Value> values;
};

struct AudioInfo {
    std::uint64_t fileSize = 0;
    std::uint64_t duration100ns = 0;
    std::uint32_t bitrate = 0; // bits per second
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::string codec; // "AAC", "ALAC", or the sample entry's type
};

// Genre names by ID3 number, for gnre; given by the caller.
struct GenreNames {
    const char* const* names = nullptr;
    int count = 0;
};

// The text shown for a field (several values joined by "; "; "" when absent). Track: "n/total"
// or "n".
std::string FieldText(const std::vector<Item>& items, Field field, const GenreNames& genres);
// A value as text: UTF-8 text, a number, "n/total" for trkn and disk, a genre name for gnre;
// false for a binary value (a picture, data of another type).
bool ValueText(const Item& item, const Value& value, const GenreNames& genres, std::string* text);
// The name of a type indicator ("UTF-8", "JPEG", ...).
const char* TypeName(std::uint32_t type);

// Reads the items (when not null) and the audio details (when not null) in one open. why, when
// not null, receives a text of static storage naming what is wrong (Malformed, NotMp4).
// Without covers (a row's read, a listing), the pictures of a large moov are not read: its covr
// values hold their first bytes only (kCoverStart), with their whole size.
Result Read(const std::string& path, std::vector<Item>* items, AudioInfo* audio,
            const char** why = nullptr, int* systemError = nullptr, bool covers = true);

using Changes = std::vector<std::pair<Field, std::string>>;

struct WriteOptions {
    GenreNames genres;
    safe_write::FileOps* ops = nullptr; // null: POSIX
};

// Replaces every item of each changed field with one item holding the text (an empty text
// removes them); a text equal to the one shown changes nothing. Writing the genre writes ©gen
// and removes gnre. All changes or none.
Result Write(const std::string& path, const Changes& changes, const WriteOptions& options,
             const char** why = nullptr, int* systemError = nullptr);

// The pictures of covr, one per data atom in the list's order: each a type indicator (13 JPEG,
// 14 PNG, 27 BMP) and the image bytes. MP4 keeps no picture type or description.
using Covers = std::vector<Value>;

// The covers (of every covr item, in order).
Covers CoversOf(const std::vector<Item>& items);

// Changes the covers in one write: edit receives them as the file holds them (read under the
// write's lock) and changes them, or answers another result than Ok (with a text of static
// storage), which writes nothing. The new covers go into one covr item in the place of the
// first (at the list's end when there was none; none at all without covers); every other item
// stays byte for byte. Covers as they were write nothing. A list that would make moov larger
// than kMaxMoov is TooLarge.
using CoversEdit = std::function<Result(Covers* covers, const char** why)>;
Result WriteCovers(const std::string& path, const CoversEdit& edit, safe_write::FileOps* ops,
                   const char** why = nullptr, int* systemError = nullptr);

// The item list's bytes for undo: the contents of ilst exactly (present false: there was none).
struct TagRegion {
    bool present = false;
    std::vector<std::uint8_t> list;
};

Result CaptureTagRegion(const std::string& path, TagRegion* region, const char** why = nullptr,
                        int* systemError = nullptr);
// Puts the item list back byte for byte (the rest of the file as it is), when expected accepts
// the file's status under the write's lock (else FileChanged, nothing written).
Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        safe_write::FileOps* ops, const char** why = nullptr,
                        int* systemError = nullptr);

} // namespace mp4
