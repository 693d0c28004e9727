#include "platform/id3/mpeg_audio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace id3::detail {

namespace {

constexpr std::uint64_t kUnitsPerSecond = 10000000; // 100-ns units
constexpr std::size_t kId3v1Size = 128;
constexpr std::size_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;
constexpr std::size_t kLyricsTrailerSize = 15; // six digits of size, then "LYRICS200"
// How far beyond the tags the first frame is looked for, and how much is read at once.
constexpr std::uint64_t kSearchLimit = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024 + 4096;

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// a * b / c without overflow of the product (c > 0), saturated to 64 bits.
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
    return q > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(q);
}

// Bytes of the file read through a window that moves forward: At() gives n bytes at an offset,
// reading a new chunk there when the window does not hold them.
class Window {
public:
    Window(const ReadAt& read, std::uint64_t fileSize) : read_(read), fileSize_(fileSize) {}

    // Null when the file ends before offset + n, or the read failed (failed() then).
    const std::uint8_t* At(std::uint64_t offset, std::size_t n) {
        if (offset >= base_ && offset - base_ <= data_.size() &&
            n <= data_.size() - (offset - base_))
            return data_.data() + (offset - base_);
        if (failed_ || offset >= fileSize_ || n > fileSize_ - offset)
            return nullptr;
        const std::uint64_t want =
            std::max<std::uint64_t>(n, std::min<std::uint64_t>(kChunk, fileSize_ - offset));
        data_.resize(static_cast<std::size_t>(want));
        const long long got = read_(data_.data(), data_.size(), offset);
        if (got < 0) {
            failed_ = true;
            data_.clear();
            return nullptr;
        }
        data_.resize(static_cast<std::size_t>(got));
        base_ = offset;
        return data_.size() >= n ? data_.data() : nullptr;
    }

    bool failed() const { return failed_; }

private:
    const ReadAt& read_;
    std::uint64_t fileSize_;
    std::uint64_t base_ = 0;
    std::vector<std::uint8_t> data_;
    bool failed_ = false;
};

// The start of the trailing tags (APEv2, Lyrics3v2, ID3v1) above floor, reading the file's
// last bytes once (and a little more only when there are several trailing tags).
bool FindAudioEnd(const ReadAt& read, std::uint64_t fileSize, std::uint64_t floor, Layout* layout) {
    std::uint8_t tail[kId3v1Size + kApeFooterSize];
    const std::uint64_t tailSize = std::min<std::uint64_t>(sizeof tail, fileSize);
    const std::uint64_t tailStart = fileSize - tailSize;
    if (tailSize > 0) {
        const long long got = read(tail, static_cast<std::size_t>(tailSize), tailStart);
        if (got < 0)
            return false;
        if (static_cast<std::uint64_t>(got) < tailSize) {
            errno = EIO;
            return false;
        }
    }
    // n bytes ending at end, from the tail or read anew into buffer.
    std::uint8_t buffer[kApeFooterSize];
    bool failed = false;
    auto bytesBefore = [&](std::uint64_t end, std::size_t n) -> const std::uint8_t* {
        if (end < n)
            return nullptr;
        if (end - n >= tailStart)
            return tail + (end - n - tailStart);
        const long long got = read(buffer, n, end - n);
        if (got < 0)
            failed = true;
        return got == static_cast<long long>(n) ? buffer : nullptr;
    };

    std::uint64_t end = fileSize;
    layout->hasV1 = false;
    if (fileSize >= kId3v1Size && fileSize - kId3v1Size >= floor &&
        std::memcmp(tail + (tailSize - kId3v1Size), "TAG", 3) == 0) {
        layout->hasV1 = true;
        end -= kId3v1Size;
    }
    // An APEv2 tag and a Lyrics3v2 block may both stand before the ID3v1 tag, in either order.
    bool ape = false, lyrics = false;
    for (int round = 0; round < 2; ++round) {
        const std::uint8_t* p = ape ? nullptr : bytesBefore(end, kApeFooterSize);
        if (p != nullptr && std::memcmp(p, "APETAGEX", 8) == 0) {
            const std::uint64_t size = LittleEndian32(p + 12);
            const std::uint64_t total =
                size + ((LittleEndian32(p + 20) & kApeHasHeader) ? kApeFooterSize : 0);
            if (size >= kApeFooterSize && total <= end - floor) {
                end -= total;
                ape = true;
                continue;
            }
        }
        p = lyrics || !layout->hasV1 ? nullptr : bytesBefore(end, kLyricsTrailerSize);
        if (p != nullptr && std::memcmp(p + 6, "LYRICS200", 9) == 0) {
            std::uint64_t size = 0;
            bool digits = true;
            for (int i = 0; i < 6; ++i) {
                digits = digits && p[i] >= '0' && p[i] <= '9';
                size = size * 10 + (p[i] - '0');
            }
            const std::uint64_t total = size + kLyricsTrailerSize;
            if (digits && total <= end - floor) {
                const std::uint8_t* begin = bytesBefore(end - total + 11, 11);
                if (begin != nullptr && std::memcmp(begin, "LYRICSBEGIN", 11) == 0) {
                    end -= total;
                    lyrics = true;
                    continue;
                }
            }
        }
        break;
    }
    if (failed)
        return false;
    layout->audioEnd = end;
    return true;
}

} // namespace

LayoutResult FindLayout(const ReadAt& read, std::uint64_t fileSize, Layout* layout) {
    *layout = Layout();
    layout->fileSize = fileSize;
    Window window(read, fileSize);
    TagHeader tag;
    const std::uint8_t* head = window.At(0, kTagHeaderSize);
    const bool hasTag = head != nullptr && ParseTagHeader(head, kTagHeaderSize, &tag);
    if (window.failed())
        return LayoutResult::ReadFailed;
    layout->tagEnd = hasTag ? tag.total : 0;
    const LayoutResult none = hasTag ? LayoutResult::NoAudio : LayoutResult::NotMpeg;
    if (layout->tagEnd >= fileSize)
        return none;
    if (!FindAudioEnd(read, fileSize, layout->tagEnd, layout))
        return LayoutResult::ReadFailed;
    const std::uint64_t end = layout->audioEnd;

    // Zero bytes, further tags and junk until a frame header that the next one confirms.
    std::uint64_t pos = layout->tagEnd;
    std::uint64_t scanned = 0;
    while (pos + 4 <= end && scanned < kSearchLimit) {
        const std::uint8_t* p = window.At(pos, 4);
        if (p == nullptr)
            break;
        if (p[0] == 'I') {
            const std::uint8_t* t = window.At(pos, kTagHeaderSize);
            TagHeader inner;
            if (t != nullptr && ParseTagHeader(t, kTagHeaderSize, &inner)) {
                if (inner.total > end - pos)
                    break;
                pos += inner.total;
                scanned += kTagHeaderSize; // a chain of empty tags ends the search too
                continue;
            }
        }
        FrameHeader a;
        if (p[0] == 0xFF && ParseFrameHeader(p, &a)) {
            const std::uint64_t next = pos + static_cast<std::uint64_t>(a.frameLength);
            bool confirmed = false;
            if (next <= end && next + 4 > end) {
                confirmed = true; // the audio ends with this frame
            } else if (next + 4 <= end) {
                // The frame and the next header in one piece, so that a window refilled here
                // still holds what the search reads next.
                FrameHeader b;
                const std::size_t length = static_cast<std::size_t>(a.frameLength);
                const std::uint8_t* q = window.At(pos, length + 4);
                confirmed = q != nullptr && ParseFrameHeader(q + length, &b) && SameStream(a, b);
            }
            if (confirmed) {
                layout->audioStart = pos;
                layout->first = a;
                return LayoutResult::Ok;
            }
        }
        ++pos;
        ++scanned;
    }
    if (window.failed())
        return LayoutResult::ReadFailed;
    return none;
}

namespace {

// The Xing/Info or VBRI header in the first frame.
struct VbrHeader {
    bool found = false;
    bool info = false; // "Info": written for a constant bit rate
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

VbrHeader ParseVbrHeader(const std::uint8_t* frame, std::size_t n, const FrameHeader& h) {
    VbrHeader v;
    const bool mono = h.channelMode == 3;
    const std::size_t sideInfo = h.version == 10 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::size_t x = 4 + sideInfo;
    if (x + 8 <= n &&
        (std::memcmp(frame + x, "Xing", 4) == 0 || std::memcmp(frame + x, "Info", 4) == 0)) {
        v.found = true;
        v.info = frame[x] == 'I';
        const std::uint32_t flags = BigEndian32(frame + x + 4);
        std::size_t at = x + 8;
        if ((flags & 1) && at + 4 <= n) {
            v.frames = BigEndian32(frame + at);
            at += 4;
        }
        if ((flags & 2) && at + 4 <= n)
            v.bytes = BigEndian32(frame + at);
        return v;
    }
    constexpr std::size_t kVbri = 4 + 32;
    if (kVbri + 18 <= n && std::memcmp(frame + kVbri, "VBRI", 4) == 0) {
        v.found = true;
        v.bytes = BigEndian32(frame + kVbri + 10);
        v.frames = BigEndian32(frame + kVbri + 14);
    }
    return v;
}

} // namespace

bool ReadAudioInfo(const ReadAt& read, const Layout& layout, AudioInfo* info) {
    const FrameHeader& h = layout.first;
    static const char* const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
    static const char* const kEmphasis[] = {"None", "50/15 ms", "Reserved", "CCIT J.17"};
    if (h.sampleRate <= 0 || h.samplesPerFrame <= 0 || h.bitrateKbps <= 0 ||
        layout.audioEnd < layout.audioStart) {
        errno = EINVAL;
        return false;
    }
    info->sampleRate = h.sampleRate;
    info->channels = h.channelMode == 3 ? 1 : 2;
    info->mode = kModes[h.channelMode & 3];
    info->mpegVersion = h.version == 10 ? "MPEG-1" : h.version == 20 ? "MPEG-2" : "MPEG-2.5";
    info->layer = h.layer;
    info->crc = h.crc;
    info->copyrighted = h.copyrighted;
    info->original = h.original;
    info->emphasis = kEmphasis[h.emphasis & 3];
    info->vbr = false;

    const std::uint64_t audioBytes = layout.audioEnd - layout.audioStart;
    // The first frame and the header after it, in one read.
    const std::size_t frameLength = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(h.frameLength), audioBytes));
    std::vector<std::uint8_t> frame(
        static_cast<std::size_t>(std::min<std::uint64_t>(frameLength + 4, audioBytes)));
    const long long got = frame.empty() ? 0 : read(frame.data(), frame.size(), layout.audioStart);
    if (got < 0)
        return false;
    const auto have = static_cast<std::size_t>(got);
    const VbrHeader v = ParseVbrHeader(frame.data(), std::min(have, frameLength), h);

    // The first frame of audio: the one after a Xing/Info/VBRI frame, which holds none.
    FrameHeader real = h;
    std::uint64_t bytes = audioBytes;
    if (v.found) {
        bytes = audioBytes - frameLength;
        FrameHeader n;
        if (have >= frameLength + 4 && ParseFrameHeader(frame.data() + frameLength, &n) &&
            SameStream(n, h))
            real = n;
    }
    const std::uint64_t realRate = static_cast<std::uint64_t>(real.bitrateKbps) * 1000;
    if (v.found && v.frames > 0) {
        info->frames = v.frames;
        info->duration100ns =
            MulDiv(v.frames, static_cast<std::uint64_t>(h.samplesPerFrame) * kUnitsPerSecond,
                   static_cast<std::uint64_t>(h.sampleRate));
        // The Xing byte count includes the header's own frame.
        if (v.bytes > frameLength)
            bytes = v.bytes - frameLength;
        if (v.info) {
            info->bitrate = static_cast<std::uint32_t>(realRate);
        } else {
            info->vbr = true;
            const std::uint64_t bps = info->duration100ns > 0
                                          ? MulDiv(bytes * 8, kUnitsPerSecond, info->duration100ns)
                                          : realRate;
            info->bitrate = static_cast<std::uint32_t>(bps > UINT32_MAX ? UINT32_MAX : bps);
        }
        return true;
    }
    // A constant bit rate: the play time of the audio's bytes at the first frame's rate.
    info->bitrate = static_cast<std::uint32_t>(realRate);
    info->duration100ns = MulDiv(bytes * 8, kUnitsPerSecond, realRate);
    info->frames = MulDiv(info->duration100ns, static_cast<std::uint64_t>(real.sampleRate),
                          kUnitsPerSecond * static_cast<std::uint64_t>(real.samplesPerFrame));
    return true;
}

} // namespace id3::detail
