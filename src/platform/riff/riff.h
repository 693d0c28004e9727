// AIFF/AIFC and WAV files: their chunks walked, their audio described, and their tags read and
// written by our own code (standard library and POSIX; no Qt, no tag library).
//
// A WAV file is "RIFF" size "WAVE" followed by little-endian chunks; an AIFF file is "FORM"
// size "AIFF" (or "AIFC") followed by big-endian chunks; every chunk is padded to an even size.
// The tags are an ID3v2 tag in a chunk "ID3 " (WAV also "id3 ") and, in WAV, a "LIST" chunk
// of type "INFO" (RIFF INFO). Each field is read from the ID3 chunk when there is one, else
// (WAV) from RIFF INFO.
//
// What a write changes: the tag chunks and the form's size, nothing else; every other chunk
// (fmt, data, COMM, SSND, anything unknown) keeps its bytes and its place. A WAV file's write
// goes to its ID3 chunk when it has one, and to its INFO chunk as well when it has both (kept in
// step); to the INFO chunk alone when it has only that; and a file with neither gets an ID3v2.4
// chunk ("id3 ") after its last chunk. An AIFF file's write goes to its ID3 chunk, made after
// the last chunk when there is none. When the new chunks have the old ones' sizes and every
// byte that changes lies in one aligned 4 KiB block, it is one write in place; otherwise a new
// file is built beside the old one (a grown ID3 tag gets padding so later writes fit in place)
// and renamed over it. Either way a failure, or a kill at any moment, leaves the old file or the
// new one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/id3/id3.h"
#include "platform/id3/id3_chunk.h"

namespace safe_write {
class FileOps;
}

namespace riff {

enum class Result {
    Ok,
    OpenFailed,        // the file could not be opened or read (see the systemError out-parameter)
    NotRiff,           // neither a WAV nor an AIFF file (whatever its name says)
    Malformed,         // the chunks or the tags do not parse completely: not written
    Unsupported,       // a tag layout this layer does not write
    InUse,             // another program holds the file's write lock; nothing written
    NotRegularFile,    // a FIFO, socket, device or folder: not opened at all
    FileChanged,       // the file was changed or replaced by another program meanwhile
    WriteFailed,       // the write failed; the file is as it was
    Damaged,           // a write failed part way and the old bytes could not be put back
    HardLinked,        // a new file must replace the old and the file has other hard links
    OwnerNotKept,      // ... and the new file could not get the owner; unchanged
    AttributesNotKept, // ... could not get the extended attributes, ACL or flags; unchanged
    TooLarge,          // a tag chunk is too large to edit or keep (16 MiB)
    YearNotStorable,   // a year other than four digits for an ID3v2.2/2.3 tag; unchanged
};

// A short English description, for messages (static storage).
const char* ResultText(Result result);

// Why a call failed: the failed system call's errno, and for Malformed what is wrong (static
// storage: "a chunk runs past the end of the file", ...).
struct Problem {
    int systemError = 0;
    const char* what = nullptr;
};

enum class Container { Wav, Aiff };

struct AudioInfo {
    Container container = Container::Wav;
    std::string codec; // "PCM", "IEEE float", "MP3", "A-law", ... or the AIFC name
    int channels = 0;
    int sampleRate = 0;        // Hz
    int bitsPerSample = 0;     // 0 when the format does not say
    std::uint32_t bitrate = 0; // bits per second
    std::uint64_t duration100ns = 0;
    std::uint64_t fileSize = 0;
};

// One tag item as the file holds it, in its order.
struct Item {
    std::string place; // "ID3" or "RIFF INFO"
    std::string id;    // the frame's identifier ("TIT2") or the INFO item's ("INAM")
    int field = -1;    // the id3::Field it holds, or -1
    bool binary = false;
    std::string text;                // a text item's text
    std::vector<std::uint8_t> bytes; // a binary item's bytes
};

// The tags and the audio (any pointer may be null) in one open. A file whose tag chunks do not
// parse gives what could be read (Ok); the write refuses it.
Result Read(const std::string& path, id3::Fields* fields, AudioInfo* info, std::vector<Item>* items,
            Problem* problem = nullptr);

struct WriteOptions {
    // Genre names by number (the tool's genre table): a value that is the name of the numeric
    // genre the field shows changes nothing.
    const char* const* genreNames = nullptr;
    int genreCount = 0;
    safe_write::FileOps* ops = nullptr; // null: POSIX
};

// Sets the given fields (later entries win) in one write, as described above. A value that is
// what the field shows already changes nothing; nothing changing writes no byte. An empty value
// removes the field's frames or items. Every other frame and item is kept as stored.
Result Write(const std::string& path, const id3::Changes& changes, Problem* problem = nullptr,
             const WriteOptions& options = {});

// Removes the fields' values in one write (the tag chunks stay, with every other item).
Result Remove(const std::string& path, Problem* problem = nullptr,
              const WriteOptions& options = {});

// Reads the ID3 chunk's tag in one open: use gets a reader of the chunk's data and its size (0
// without an ID3 chunk), and answers for the call (Ok, or OpenFailed with errno set).
using Id3ChunkUse = std::function<id3::Result(const id3::ChunkReader& read, std::uint64_t size)>;
Result ReadId3Chunk(const std::string& path, const Id3ChunkUse& use, Problem* problem = nullptr);

// Writes the ID3 chunk's tag as build makes it (a picture edit) in one write: build gets the old
// tag's bytes (empty without an ID3 chunk) and the field changes that keep what the fields show
// (a new ID3 chunk would hide a RIFF INFO chunk's fields: it starts with them) and leaves out
// empty when nothing changes (nothing written). A new tag gets a chunk after the last; the RIFF
// INFO chunk and every other chunk stay as they are. build's refusals as Write's: Unsupported,
// TooLarge, Malformed; a tag above 16 MiB is TooLarge too.
using Id3TagBuild = std::function<id3::Result(
    std::span<const std::uint8_t> old, const id3::Changes& kept, std::vector<std::uint8_t>* out)>;
Result WriteId3Tag(const std::string& path, const Id3TagBuild& build, Problem* problem = nullptr,
                   const WriteOptions& options = {});

// The bytes a write can change, kept exactly: the form's header and its chunks' order, with the
// tag chunks' bytes (the others by identifier and size only).
struct TagRegion {
    struct Entry {
        std::uint32_t id = 0;
        std::uint64_t size = 0; // the chunk's whole bytes, header and pad included
        bool tag = false;
        std::vector<std::uint8_t> bytes; // a tag chunk's bytes
    };
    std::vector<std::uint8_t> header; // the form's 12 bytes
    std::vector<Entry> chunks;
    std::uint64_t trailing = 0; // bytes after the form, kept as they are
};

// Reads a file's TagRegion in one open (no lock). Tag chunks above 16 MiB: TooLarge.
Result CaptureTagRegion(const std::string& path, TagRegion* region, Problem* problem = nullptr);

// Puts a captured region back, under the write lock, when expected accepts the file's status
// and its other chunks are the captured ones (identifiers and sizes, in order; else
// FileChanged): the file is then byte for byte what it was when captured, if only tag writes
// changed it since. In place when that changes one block, else a new file.
Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        Problem* problem = nullptr, safe_write::FileOps* ops = nullptr);

} // namespace riff
