// The codec headers at the start of the audio: what each says of the stream.
#include <cstring>

#include "platform/ape/ape.h"
#include "platform/ape/ape_bytes.h"

namespace ape {

namespace {

using detail::Le16;
using detail::Le32;

// Monkey's Audio: from version 3.98 a descriptor (its own size at 8) and then the header;
// before it, one older header right after the version.
bool MonkeysAudio(const std::uint8_t* p, std::size_t n, AudioDetails* d) {
    d->codec = Codec::MonkeysAudio;
    if (n < 6)
        return true;
    const unsigned version = Le16(p + 4);
    std::uint64_t blocksPerFrame = 0, finalBlocks = 0, frames = 0;
    if (version >= 3980) {
        if (n < 12)
            return true;
        const std::uint32_t at = Le32(p + 8);
        if (at > n || n - at < 24)
            return true;
        const std::uint8_t* h = p + at;
        blocksPerFrame = Le32(h + 4);
        finalBlocks = Le32(h + 8);
        frames = Le32(h + 12);
        d->bitsPerSample = Le16(h + 16);
        d->channels = Le16(h + 18);
        d->sampleRate = static_cast<int>(Le32(h + 20));
    } else {
        if (n < 32)
            return true;
        const unsigned compression = Le16(p + 6);
        const unsigned flags = Le16(p + 8);
        d->channels = Le16(p + 10);
        d->sampleRate = static_cast<int>(Le32(p + 12));
        frames = Le32(p + 24);
        finalBlocks = Le32(p + 28);
        if (version >= 3950)
            blocksPerFrame = 73728 * 4;
        else if (version >= 3900 || (version >= 3800 && compression == 4000))
            blocksPerFrame = 73728;
        else
            blocksPerFrame = 9216;
        d->bitsPerSample = (flags & 1) != 0 ? 8 : (flags & 8) != 0 ? 24 : 16;
    }
    if (frames > 0)
        d->samples = (frames - 1) * blocksPerFrame + finalBlocks;
    return true;
}

// WavPack: the first block's header (32 bytes), then its metadata sub-blocks, of which the
// channel count and a sample rate outside the table are read.
bool WavPack(const std::uint8_t* p, std::size_t n, AudioDetails* d) {
    d->codec = Codec::WavPack;
    if (n < 32)
        return true;
    static const int kRates[] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                 32000, 44100, 48000, 64000, 88200, 96000, 192000};
    const std::uint32_t flags = Le32(p + 24);
    const std::uint32_t total = Le32(p + 12);
    if (total != 0xFFFFFFFFu)
        d->samples = (std::uint64_t{p[11]} << 32) | total;
    const unsigned rateIndex = (flags >> 23) & 0xF;
    if (rateIndex < sizeof kRates / sizeof kRates[0])
        d->sampleRate = kRates[rateIndex];
    d->channels = (flags & 4) != 0 ? 1 : 2;
    d->bitsPerSample = static_cast<int>((flags & 3) + 1) * 8;
    const std::size_t end = std::min<std::size_t>(n, std::size_t{Le32(p + 4)} + 8);
    for (std::size_t at = 32; at + 2 <= end;) {
        const std::uint8_t id = p[at];
        std::size_t header = 2, words = p[at + 1];
        if ((id & 0x80) != 0) {
            if (at + 4 > end)
                break;
            header = 4;
            words = p[at + 1] | (std::size_t{p[at + 2]} << 8) | (std::size_t{p[at + 3]} << 16);
        }
        const std::size_t bytes = words * 2 - ((id & 0x40) != 0 && words > 0 ? 1 : 0);
        const std::uint8_t* data = p + at + header;
        if (at + header + bytes > end)
            break;
        const int unique = id & 0x3F;
        if (unique == 0x0D && bytes >= 1) // channel info
            d->channels = data[0];
        else if (unique == 0x27 && bytes >= 3) // sample rate
            d->sampleRate = data[0] | (data[1] << 8) | (data[2] << 16);
        at += header + words * 2;
    }
    return true;
}

constexpr int kMusepackRates[] = {44100, 48000, 37800, 32000};

// Musepack SV7: "MP+", the frame count, a word whose bits 16-17 index the sample rate; 1152
// samples a frame, less the decoder's delay of 576.
bool MusepackSv7(const std::uint8_t* p, std::size_t n, AudioDetails* d) {
    d->codec = Codec::Musepack;
    if (n < 12 || (p[3] & 0x0F) != 7)
        return true;
    const std::uint64_t frames = Le32(p + 4);
    d->sampleRate = kMusepackRates[(Le32(p + 8) >> 16) & 3];
    d->channels = 2;
    if (frames > 0)
        d->samples = frames * 1152 - 576;
    return true;
}

// A variable-size number of SV8 (7 bits a byte, the high bit: more follow); false when it runs
// past end.
bool Sv8Number(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t* v) {
    *v = 0;
    for (int i = 0; i < 9 && p < end; ++i) {
        const std::uint8_t b = *p++;
        *v = (*v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// Musepack SV8: "MPCK", then packets (a two-letter key, the packet's size with key and size);
// the stream header "SH" has the sample count, the silence at the start, the rate and channels.
bool MusepackSv8(const std::uint8_t* p, std::size_t n, AudioDetails* d) {
    d->codec = Codec::Musepack;
    const std::uint8_t* end = p + n;
    const std::uint8_t* at = p + 4;
    while (end - at >= 3) {
        const std::uint8_t* key = at;
        const std::uint8_t* q = at + 2;
        std::uint64_t size = 0;
        if (!Sv8Number(q, end, &size) || size < static_cast<std::uint64_t>(q - key))
            return true;
        if (std::memcmp(key, "SH", 2) == 0) {
            const std::uint8_t* packetEnd =
                size > static_cast<std::uint64_t>(end - key) ? end : key + size;
            std::uint64_t samples = 0, silence = 0;
            if (packetEnd - q < 5)
                return true;
            q += 5; // CRC, stream version
            if (!Sv8Number(q, packetEnd, &samples) || !Sv8Number(q, packetEnd, &silence) ||
                packetEnd - q < 2)
                return true;
            const int rateIndex = q[0] >> 5;
            if (rateIndex < 4)
                d->sampleRate = kMusepackRates[rateIndex];
            d->channels = (q[1] >> 4) + 1;
            d->samples = samples > silence ? samples - silence : 0;
            return true;
        }
        if (std::memcmp(key, "AP", 2) == 0 || size > static_cast<std::uint64_t>(end - at))
            return true;
        at += size;
    }
    return true;
}

// TrueAudio: "TTA1", format, channels, bits, sample rate, samples.
bool Tta(const std::uint8_t* p, std::size_t n, AudioDetails* d) {
    d->codec = Codec::Tta;
    if (n < 18)
        return true;
    d->channels = Le16(p + 6);
    d->bitsPerSample = Le16(p + 8);
    d->sampleRate = static_cast<int>(Le32(p + 10));
    d->samples = Le32(p + 14);
    return true;
}

} // namespace

const char* CodecName(Codec codec) {
    switch (codec) {
    case Codec::MonkeysAudio:
        return "Monkey's Audio";
    case Codec::WavPack:
        return "WavPack";
    case Codec::Musepack:
        return "Musepack";
    case Codec::Tta:
        return "TTA";
    }
    return "";
}

bool ParseAudioHeader(const std::uint8_t* data, std::size_t size, AudioDetails* details) {
    *details = AudioDetails();
    if (size < 4)
        return false;
    if (std::memcmp(data, "MAC ", 4) == 0)
        return MonkeysAudio(data, size, details);
    if (std::memcmp(data, "wvpk", 4) == 0)
        return WavPack(data, size, details);
    if (std::memcmp(data, "MPCK", 4) == 0)
        return MusepackSv8(data, size, details);
    if (std::memcmp(data, "MP+", 3) == 0)
        return MusepackSv7(data, size, details);
    if (std::memcmp(data, "TTA1", 4) == 0)
        return Tta(data, size, details);
    return false;
}

} // namespace ape
