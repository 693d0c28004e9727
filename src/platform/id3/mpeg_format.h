// The byte layouts this layer reads itself, without the tag library: MPEG audio frame headers
// and the ID3v2 tag header and frame headers. Plain functions on bytes; every length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace id3::detail {

struct FrameHeader {
    int version = 0; // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
    int layer = 0;   // 1, 2, 3
    bool crc = false;
    int bitrateKbps = 0;
    int sampleRate = 0;
    bool padding = false;
    int channelMode = 0; // 0 Stereo, 1 Joint Stereo, 2 Dual Channel, 3 Mono
    bool copyrighted = false;
    bool original = false;
    int emphasis = 0; // 0 None, 1 50/15 ms, 2 reserved, 3 CCIT J.17
    int frameLength = 0;
    int samplesPerFrame = 0;
};

// Parses the 4 bytes at p as an MPEG audio frame header. Free-format and reserved values are
// not accepted.
bool ParseFrameHeader(const std::uint8_t* p, FrameHeader* header);

// Whether two frame headers belong to one stream (version, layer and sample rate agree).
bool SameStream(const FrameHeader& a, const FrameHeader& b);

// The ID3v2 tag header at the start of a file.
struct TagHeader {
    int major = 0; // 2, 3, 4
    std::uint8_t flags = 0;
    std::uint32_t size = 0;  // the size field: bytes after the 10-byte header, footer excluded
    std::uint64_t total = 0; // header + size + footer (when flagged)
};

bool ParseTagHeader(const std::uint8_t* p, std::size_t n, TagHeader* header);

inline constexpr std::size_t kTagHeaderSize = 10;
inline constexpr std::uint32_t kMaxTagSize = 0x0FFFFFFF; // 28 bits of a syncsafe integer
inline constexpr std::uint8_t kUnsynchronisation = 0x80;
inline constexpr std::uint8_t kExtendedHeader = 0x40;
inline constexpr std::uint8_t kFooter = 0x10;

std::uint32_t Syncsafe(const std::uint8_t* p);
void PutSyncsafe(std::uint8_t* p, std::uint32_t v);

// Walks the frames of a whole tag (header included) as stored. True when every frame header
// lies inside the tag, has a valid identifier and a size that fits, and what follows the last
// frame starts with a zero byte (padding) or is the end. *framesEnd is the offset after the last
// frame.
bool FramesWalkCleanly(const std::uint8_t* tag, std::size_t size, std::size_t* framesEnd);

// The body of the first frame with the identifier id (as far as the frames walk cleanly).
bool FindFrame(const std::uint8_t* tag, std::size_t size, std::string_view id,
               std::vector<std::uint8_t>* body);

// The tag bytes with the unsynchronisation of ID3v2.3 (0xFF 0x00 -> 0xFF) undone.
std::vector<std::uint8_t> Resynchronise(const std::uint8_t* data, std::size_t size);

} // namespace id3::detail
