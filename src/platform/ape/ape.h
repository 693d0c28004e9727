// The APEv2 layer: Monkey's Audio, WavPack, Musepack and TrueAudio files, read and written by
// our own code (standard library and POSIX; no tag library).
//
// Such a file is [an ID3v2 tag] audio [APE tag] [ID3v1 tag]. The audio starts with its codec's
// signature ("MAC ", "wvpk", "MP+", "MPCK", "TTA1"), after an ID3v2 tag when there is one (kept
// byte for byte, never read for the fields). The APE tag (APEv2, or APEv1 read only) is
// [header] items footer: the 32-byte footer "APETAGEX" gives the version, the size of items and
// footer, the item count and flags (bit 31: a header is there too). Each item is its value's
// size and flags (4 bytes each, little-endian), a NUL-terminated ASCII key and the value; bits
// 1-2 of the flags say UTF-8 text (0), binary (1) or an external link (2).
//
// A write changes only what lies after the audio: the APE tag (rebuilt from its items, every
// one a write does not edit kept byte for byte, in its order) and the ID3v1 tag. When the new
// end of the file has the old one's size and every changed byte lies in one aligned 4 KiB block,
// it is one write in place; otherwise a new file (the file up to the tag, then the new tag)
// is built beside the old one and renamed over it. A kill at any moment leaves the old file or
// the new one.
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

namespace ape {

enum class Result {
    Ok,
    OpenFailed,        // the file could not be opened or read (see the system error)
    NotApe,            // the content is none of the four codecs (whatever the name says)
    Malformed,         // the APE tag does not parse completely (see the text): not written
    Unsupported,       // an APEv1 tag: read, never written
    InUse,             // another program holds the file's write lock; nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    FileChanged,       // the file was changed or replaced by another program meanwhile
    WriteFailed,       // the write failed; the file is as it was
    Damaged,           // a write failed part way and the old bytes could not be put back
    HardLinked,        // a new file must replace the old and the file has other hard links
    OwnerNotKept,      // ... and the new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
    TooLarge,          // a tag larger than kMaxTagSize (or a region than kMaxKeptRegion)
};

// A call's outcome: its result, a text of static storage saying what is wrong (for Malformed,
// which part of the tag; else the result's own words), and the errno of a failed system call.
struct Status {
    Result result = Result::Ok;
    const char* text = "";
    int systemError = 0;
    bool ok() const { return result == Result::Ok; }
};

const char* ResultText(Result result);

// The tag fields, in the tool's column order, and their APE keys (matched in any ASCII case).
enum class Field { Title, Artist, Album, Year, Comment, Track, Genre };
inline constexpr int kFieldCount = 7;
const char* KeyOf(Field field); // "Title", "Artist", "Album", "Year", "Comment", "Track", "Genre"

enum class ItemKind { Text = 0, Binary = 1, Link = 2, Reserved = 3 };

// One item as stored.
struct Item {
    std::string key;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> value;
    // false: a binary value not read whole: value holds its first bytes only (up to a few
    // hundred; its size is valueSize)
    bool valueRead = true;
    std::uint32_t valueSize = 0;
    ItemKind kind() const { return static_cast<ItemKind>((flags >> 1) & 3); }
};

enum class Codec { MonkeysAudio, WavPack, Musepack, Tta };
const char* CodecName(Codec codec); // "Monkey's Audio", "WavPack", "Musepack", "TTA"

struct AudioDetails {
    Codec codec = Codec::MonkeysAudio;
    int sampleRate = 0; // Hz; 0: not known
    int channels = 0;   // 0: not known
    int bitsPerSample = 0;
    std::uint64_t samples = 0; // per channel; 0: not known
    std::uint64_t duration100ns = 0;
    std::uint32_t bitrate = 0;    // the audio's bytes over its length; 0: not known
    std::uint64_t audioStart = 0; // after an ID3v2 tag in front
    std::uint64_t audioBytes = 0; // from there to the APE tag (or an ID3v1 tag, or the end)
    std::uint64_t fileSize = 0;
};

// What a file holds.
struct Contents {
    bool hasApe = false;
    int apeVersion = 0; // 2000 (APEv2) or 1000 (APEv1)
    std::vector<Item> items;
    bool hasV1 = false;
    std::array<std::uint8_t, 128> v1{};
    AudioDetails audio;
};

// The text each field shows: the text items of its key (several values, NUL-separated in one
// item or in items of the same key, joined by "; "); without an APE tag, the ID3v1 tag's
// (the genre as its number: "8").
std::array<std::string, kFieldCount> ShownFields(const Contents& contents);

// An item's text values joined by "; ".
std::string JoinedText(const Item& item);

// Reads the file's tags and audio details in one open. Not one of the four codecs: NotApe.
// Without binaryValues, the values of binary items (pictures) of a large tag are not read beyond
// their first bytes.
Status Read(const std::string& path, Contents* contents, bool binaryValues = true);

struct WriteOptions {
    // Genre names by number (the tool's table) for an ID3v1 genre byte and for an ID3v1 genre
    // number taken into a new APE tag; null: numbers only.
    const char* const* genreNames = nullptr;
    int genreCount = 0;
    safe_write::FileOps* ops = nullptr; // null: POSIX
};

// Sets the fields (later entries win) in one write. A value the field shows already changes
// nothing; a write where nothing changes writes no byte. A changed field's first item is
// replaced in its place by a UTF-8 text item (its key's spelling kept), its other items go; a
// field without an item gets one at the end ("Title", ...); an empty value removes the key's
// items. A file without an APE tag gets one (header and footer, APEv2) that starts with the
// values of an ID3v1 tag when there is one. An ID3v1 tag is kept in step (none is added). An
// APEv1 tag is not written (Unsupported), nor a tag that does not parse (Malformed).
using Changes = std::vector<std::pair<Field, std::string>>;
Status Write(const std::string& path, const Changes& changes, const WriteOptions& options = {});

// Removes the fields' items and clears every field of an ID3v1 tag (those an APE tag hides
// too) in one write; a file without an APE tag gets none. The tag itself stays, empty or not.
Status Remove(const std::string& path, const WriteOptions& options = {});

// Changes the items in one write: edit receives the APE tag's items as stored (every value read;
// none without an APE tag) and changes them, or answers a status that is not ok (nothing
// written). Items as they were write nothing. A file without an APE tag gets one (header and
// footer, APEv2) that starts with what its ID3v1 tag shows, before the edit's items; an ID3v1
// tag stays as it is. An APEv1 tag is not written (Unsupported), nor a tag that does not parse.
using ItemsEdit = std::function<Status(std::vector<Item>* items)>;
Status EditItems(const std::string& path, const ItemsEdit& edit, const WriteOptions& options = {});

// The bytes a write can change: from the APE tag's start (or the end of the audio) to the end
// of the file.
struct TagRegion {
    std::uint64_t from = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kMaxTagSize = std::size_t{64} << 20;
inline constexpr std::size_t kMaxKeptRegion = std::size_t{16} << 20;

// Reads the region (no lock). A region larger than kMaxKeptRegion: TooLarge.
Status CaptureTagRegion(const std::string& path, TagRegion* region);

// Puts a captured region back under the write lock, when expected accepts the file's status
// and the audio still ends where it did (else FileChanged, nothing written); in place or by a
// new file as Write decides.
Status RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        safe_write::FileOps* ops = nullptr);

// Parsing on bytes, for the tests and the fuzzer: the audio details of the codec header at
// data (the start of the audio), false when it is none of the four.
bool ParseAudioHeader(const std::uint8_t* data, std::size_t size, AudioDetails* details);

} // namespace ape
