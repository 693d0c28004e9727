#include "platform/id3/mpeg_format.h"

#include <cstring>

namespace id3::detail {

namespace {

// kbps by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 (free format) and 15 are not accepted.
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

bool FrameIdChar(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

} // namespace

bool ParseFrameHeader(const std::uint8_t* p, FrameHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (p[1] >> 1) & 3;   // 0 reserved, 1 Layer III, 2 II, 3 I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3)
        return false;
    FrameHeader r;
    r.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    r.layer = 4 - layerBits;
    r.crc = (p[1] & 1) == 0;
    r.bitrateKbps = kBitrates[r.version == 10 ? 0 : 1][r.layer - 1][bitrateIndex];
    if (r.bitrateKbps == 0)
        return false;
    r.sampleRate = kSampleRates[r.version == 10 ? 0 : r.version == 20 ? 1 : 2][rateIndex];
    r.padding = (p[2] >> 1) & 1;
    r.channelMode = p[3] >> 6;
    r.copyrighted = (p[3] >> 3) & 1;
    r.original = (p[3] >> 2) & 1;
    r.emphasis = p[3] & 3;
    if (r.layer == 1) {
        r.samplesPerFrame = 384;
        r.frameLength = (12 * r.bitrateKbps * 1000 / r.sampleRate + (r.padding ? 1 : 0)) * 4;
    } else {
        r.samplesPerFrame = (r.layer == 3 && r.version != 10) ? 576 : 1152;
        r.frameLength =
            r.samplesPerFrame / 8 * r.bitrateKbps * 1000 / r.sampleRate + (r.padding ? 1 : 0);
    }
    *h = r;
    return true;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

std::uint32_t Syncsafe(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 21) | (std::uint32_t{p[1]} << 14) | (std::uint32_t{p[2]} << 7) |
           p[3];
}

void PutSyncsafe(std::uint8_t* p, std::uint32_t v) {
    p[0] = (v >> 21) & 0x7F;
    p[1] = (v >> 14) & 0x7F;
    p[2] = (v >> 7) & 0x7F;
    p[3] = v & 0x7F;
}

bool ParseTagHeader(const std::uint8_t* p, std::size_t n, TagHeader* h) {
    if (n < kTagHeaderSize || std::memcmp(p, "ID3", 3) != 0)
        return false;
    if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF)
        return false;
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
        return false;
    h->major = p[3];
    h->flags = p[5];
    h->size = Syncsafe(p + 6);
    h->total = kTagHeaderSize + h->size + (h->major == 4 && (h->flags & kFooter) ? 10 : 0);
    return true;
}

std::vector<std::uint8_t> Resynchronise(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0x00)
            ++i;
    }
    return out;
}

namespace {

// Walks the frames as WalkFrames says, calling visit(id, body, size) for each.
template <typename Visit>
bool Walk(const std::uint8_t* tag, std::size_t size, std::size_t* framesEnd, Visit visit) {
    TagHeader h;
    if (!ParseTagHeader(tag, size, &h) || kTagHeaderSize + std::uint64_t{h.size} > size)
        return false;
    std::vector<std::uint8_t> resynced;
    const std::uint8_t* body = tag + kTagHeaderSize;
    std::size_t n = h.size;
    if (h.major < 4 && (h.flags & kUnsynchronisation)) {
        resynced = Resynchronise(body, n);
        body = resynced.data();
        n = resynced.size();
    }
    std::size_t pos = 0;
    if (h.flags & kExtendedHeader) {
        if (h.major == 2 || n < 4)
            return false;
        // ID3v2.3 counts the size field out of the extended header, ID3v2.4 counts it in.
        const std::uint64_t ext =
            h.major == 3 ? 4 + std::uint64_t{BigEndian32(body)} : Syncsafe(body);
        if (ext > n || (h.major == 4 && ext < 6))
            return false;
        pos = static_cast<std::size_t>(ext);
    }
    const std::size_t idSize = h.major == 2 ? 3 : 4;
    const std::size_t headSize = h.major == 2 ? 6 : 10;
    while (pos + headSize <= n && body[pos] != 0) {
        for (std::size_t i = 0; i < idSize; ++i) {
            if (!FrameIdChar(body[pos + i]))
                return false;
        }
        const std::uint8_t* s = body + pos + idSize;
        const std::uint64_t frameSize = h.major == 2
                                            ? (std::uint32_t{s[0]} << 16) | (s[1] << 8) | s[2]
                                        : h.major == 3 ? BigEndian32(s)
                                                       : Syncsafe(s);
        if (frameSize > n - pos - headSize)
            return false;
        visit(body + pos, idSize, body + pos + headSize, static_cast<std::size_t>(frameSize));
        pos += headSize + static_cast<std::size_t>(frameSize);
    }
    // What follows a zero byte is padding, whatever it holds (some taggers leave old bytes
    // there); a frame header cut off by the end of the tag is not.
    if (pos < n && body[pos] != 0)
        return false;
    const std::size_t end = pos;
    // Offsets in a resynchronised tag are not offsets in the file; report the whole body then.
    *framesEnd = kTagHeaderSize + (resynced.empty() ? end : h.size);
    return true;
}

} // namespace

bool FramesWalkCleanly(const std::uint8_t* tag, std::size_t size, std::size_t* framesEnd) {
    return Walk(tag, size, framesEnd,
                [](const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t) {});
}

bool FindFrame(const std::uint8_t* tag, std::size_t size, std::string_view id,
               std::vector<std::uint8_t>* body) {
    bool found = false;
    std::size_t end;
    Walk(tag, size, &end,
         [&](const std::uint8_t* frameId, std::size_t idSize, const std::uint8_t* data,
             std::size_t n) {
             if (!found && idSize == id.size() && std::memcmp(frameId, id.data(), idSize) == 0) {
                 body->assign(data, data + n);
                 found = true;
             }
         });
    return found;
}

} // namespace id3::detail
