// An ID3v2 tag held in memory, as an AIFF or WAV file keeps it in a chunk of its own: parsed
// and edited by the same code as the tag at the start of an MP3 file (frames kept as stored,
// the fields' frames replaced), with the edited tag built as bytes for the caller to place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/id3/id3.h"

namespace id3 {

// One frame of the tag, in its order.
struct ChunkFrame {
    std::string id; // "TIT2", "APIC", ...; 3 characters in ID3v2.2
    int field = -1; // the Field it shows (decoded; a comment without description), or -1
    // A field's frame, or another text frame (T..., not TXXX) read with its bodies: its text
    // (several values joined by " / ").
    bool isText = false;
    std::string text;
    std::vector<std::uint8_t> body; // any other frame read with its bodies: its body as stored
};

struct ChunkTag {
    bool present = false; // the bytes begin with an ID3v2 tag header
    int major = 0;        // 2, 3, 4
    // Every frame walked, its padding zero bytes, and the whole tag inside the bytes: only such
    // a tag is edited.
    bool complete = false;
    std::uint64_t total = 0; // the tag's bytes (header, frames, padding, footer)
    Fields fields;           // what the fields show (the first frame of each that decodes)
    std::vector<ChunkFrame> frames;
};

// Reads size bytes at offset of the chunk into data: the bytes read (fewer at its end), or -1
// with errno set.
using ChunkReader =
    std::function<long long(std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

// Parses the tag at the start of a chunk of size bytes (frame bodies of other frames kept when
// withBodies), reading only the frame headers and the bodies it needs; false when the reader
// fails (errno set).
bool ParseChunkTag(const ChunkReader& read, std::uint64_t size, bool withBodies, ChunkTag* tag);
// The same over bytes in memory.
ChunkTag ParseChunkTag(std::span<const std::uint8_t> bytes, bool withBodies);

// The edited tag for changes (each a field's new value, empty to remove its frames; every
// change is applied, the caller leaves out those that change nothing): Write's edit of an MP3
// file's tag, on the tag at the start of old (none there: a new ID3v2.4 tag). A tag that grows
// gets growthPadding bytes of padding; one that still fits keeps its size. Ok, Malformed (the
// tag is not complete), YearNotStorable (a year of other than four digits for ID3v2.2/2.3),
// Unsupported, TooLarge as Write gives them.
Result BuildChunkTag(std::span<const std::uint8_t> old, const Changes& changes,
                     std::size_t growthPadding, std::vector<std::uint8_t>* out);

} // namespace id3
