// Where the parts of an MPEG audio file lie and what its audio is, on files built byte by byte
// here (frame headers, Xing/Info/VBRI frames, junk, tags before and after the audio) and on
// files made by ffmpeg, checked against ffprobe.
#include "platform/id3/mpeg_audio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using id3::detail::FindLayout;
using id3::detail::FrameHeader;
using id3::detail::Layout;
using id3::detail::LayoutResult;
using id3::detail::ReadAudioInfo;
using twtest::Bytes;

// The second byte of a frame header: sync, version, layer, no CRC.
constexpr std::uint8_t kMpeg1L3 = 0xFB;
constexpr std::uint8_t kMpeg2L3 = 0xF3;
constexpr std::uint8_t kMpeg1L2 = 0xFD;
// The third: bit rate index, sample rate index (0: 44.1 kHz for MPEG-1, 22.05 kHz for MPEG-2).
constexpr std::uint8_t k128k = 0x90;
constexpr std::uint8_t k192k = 0xB0;
constexpr std::uint8_t k64k = 0x50;
constexpr std::uint8_t k320k = 0xE0;
constexpr std::uint8_t kPad = 0x02;
// The fourth: channel mode in the top bits.
constexpr std::uint8_t kJointStereo = 0x40;
constexpr std::uint8_t kMono = 0xC0;

constexpr std::uint64_t kUnits = 10000000; // 100-ns units per second

Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes operator+(Bytes a, const Bytes& b) {
    return a += b;
}

// Audio-like filler: bytes of every value, so that false syncs occur as in real frames.
Bytes Noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (std::uint8_t& c : b)
        c = static_cast<std::uint8_t>(random() >> 24);
    return b;
}

FrameHeader Parsed(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    const std::uint8_t h[4] = {0xFF, b1, b2, b3};
    FrameHeader header;
    if (!id3::detail::ParseFrameHeader(h, &header))
        throw std::runtime_error("not a frame header");
    return header;
}

// One whole frame: its header, then filler.
Bytes Frame(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3 = kJointStereo,
            std::uint32_t seed = 1) {
    Bytes f = Noise(static_cast<std::size_t>(Parsed(b1, b2, b3).frameLength), seed);
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    return f;
}

// n frames of MPEG-1 Layer III at 44.1 kHz, padded as an encoder pads them to keep the rate
// exact (418 and 417 bytes at 128 kb/s).
Bytes Stream(int n, std::uint8_t rate = k128k, std::uint8_t b1 = kMpeg1L3,
             std::uint8_t b3 = kJointStereo) {
    const FrameHeader h = Parsed(b1, rate, b3);
    const std::uint64_t perFrame = static_cast<std::uint64_t>(h.bitrateKbps) * 1000 *
                                   static_cast<std::uint64_t>(h.samplesPerFrame) / 8;
    Bytes s;
    std::uint64_t owed = 0; // bytes times the sample rate not yet written
    for (int i = 0; i < n; ++i) {
        owed += perFrame;
        const std::uint64_t whole = owed / static_cast<std::uint64_t>(h.sampleRate);
        const bool pad = whole > static_cast<std::uint64_t>(h.frameLength);
        s += Frame(b1, static_cast<std::uint8_t>(rate | (pad ? kPad : 0)), b3,
                   static_cast<std::uint32_t>(i + 2));
        owed -= (static_cast<std::uint64_t>(h.frameLength) + (pad ? 1 : 0)) *
                static_cast<std::uint64_t>(h.sampleRate);
    }
    return s;
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A Xing or Info frame: the tag at the side information's end, its flags, frames and bytes.
Bytes XingFrame(const char* tag, std::uint32_t flags, std::uint32_t frames, std::uint32_t bytes,
                std::uint8_t b1 = kMpeg1L3, std::uint8_t b2 = k128k,
                std::uint8_t b3 = kJointStereo) {
    Bytes f(static_cast<std::size_t>(Parsed(b1, b2, b3).frameLength));
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    const bool mono = (b3 >> 6) == 3;
    const std::size_t at = 4 + (b1 == kMpeg1L3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    std::memcpy(f.data() + at, tag, 4);
    PutBe32(f, at + 4, flags);
    std::size_t field = at + 8;
    if (flags & 1) {
        PutBe32(f, field, frames);
        field += 4;
    }
    if (flags & 2)
        PutBe32(f, field, bytes);
    return f;
}

Bytes VbriFrame(std::uint32_t frames, std::uint32_t bytes) {
    Bytes f(static_cast<std::size_t>(Parsed(kMpeg1L3, k128k, kJointStereo).frameLength));
    f[0] = 0xFF;
    f[1] = kMpeg1L3;
    f[2] = k128k;
    f[3] = kJointStereo;
    std::memcpy(f.data() + 36, "VBRI", 4);
    f[41] = 1; // version
    PutBe32(f, 46, bytes);
    PutBe32(f, 50, frames);
    return f;
}

// The header of an ID3v2 tag of the given size field.
Bytes Id3v2Header(std::uint32_t size, std::uint8_t major = 3, std::uint8_t flags = 0) {
    Bytes t = {'I', 'D', '3', major, 0, flags, 0, 0, 0, 0};
    id3::detail::PutSyncsafe(t.data() + 6, size);
    return t;
}

// An ID3v2 tag of the given size field whose body is body, then zeros up to the size.
Bytes Id3v2(std::uint32_t size, const Bytes& body = {}, std::uint8_t major = 3,
            std::uint8_t flags = 0) {
    Bytes t = Id3v2Header(size, major, flags);
    t += body;
    if (body.size() < size)
        t.resize(10 + size, 0);
    return t;
}

// A TIT2 frame of ID3v2.3 holding text.
Bytes Title(const std::string& text) {
    Bytes f = {'T', 'I', 'T', '2', 0, 0, 0, 0, 0, 0, 0};
    PutBe32(f, 4, static_cast<std::uint32_t>(text.size() + 1));
    f.insert(f.end(), text.begin(), text.end());
    return f;
}

Bytes Id3v1() {
    Bytes t(128, 0);
    std::memcpy(t.data(), "TAG", 3);
    std::memcpy(t.data() + 3, "Title", 5);
    t[127] = 255;
    return t;
}

Bytes ApeFooterOrHeader(std::uint32_t size, bool withHeader, bool isHeader) {
    Bytes f(32, 0);
    std::memcpy(f.data(), "APETAGEX", 8);
    twtest::SetLe(f, 8, 4, 2000);
    twtest::SetLe(f, 12, 4, size);
    twtest::SetLe(f, 16, 4, 1);
    twtest::SetLe(f, 20, 4, (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0));
    return f;
}

// An APEv2 tag of one item, with or without its header.
Bytes Ape(bool withHeader) {
    Bytes item = {5, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 'T', 'u', 'n', 'e', '!'};
    const auto size = static_cast<std::uint32_t>(item.size() + 32);
    Bytes t = withHeader ? ApeFooterOrHeader(size, true, true) : Bytes();
    return t + item + ApeFooterOrHeader(size, withHeader, false);
}

Bytes Lyrics3v2() {
    const std::string body = "LYRICSBEGININD0000210LYR00012[00:01]Hello";
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    const std::string all = body + size + "LYRICS200";
    return Bytes(all.begin(), all.end());
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads from a buffer, counting the reads; fails every read once failAfter reads were made.
struct Reader {
    const Bytes& file;
    int reads = 0;
    int failAfter = 1 << 30;

    id3::detail::ReadAt At() {
        return [this](std::uint8_t* data, std::size_t size, std::uint64_t offset) -> long long {
            if (reads++ >= failAfter) {
                errno = EIO;
                return -1;
            }
            if (offset >= file.size())
                return 0;
            const std::size_t n =
                std::min<std::size_t>(size, file.size() - static_cast<std::size_t>(offset));
            std::memcpy(data, file.data() + offset, n);
            return static_cast<long long>(n);
        };
    }
};

struct Found {
    LayoutResult result;
    Layout layout;
};

Found Find(const Bytes& file) {
    Reader reader{file};
    Found f;
    f.result = FindLayout(reader.At(), file.size(), &f.layout);
    return f;
}

// --- FindLayout ------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    Bytes file;
    LayoutResult result;
    std::uint64_t tagEnd, audioStart, audioEnd;
    bool hasV1;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, FindsTheTagTheFirstFrameAndTheTrailingTags) {
    const LayoutCase& c = GetParam();
    const Found f = Find(c.file);
    ASSERT_EQ(f.result, c.result);
    EXPECT_EQ(f.layout.fileSize, c.file.size());
    EXPECT_EQ(f.layout.tagEnd, c.tagEnd);
    if (c.result != LayoutResult::Ok)
        return;
    EXPECT_EQ(f.layout.audioStart, c.audioStart);
    EXPECT_EQ(f.layout.audioEnd, c.audioEnd);
    EXPECT_EQ(f.layout.hasV1, c.hasV1);
    EXPECT_EQ(f.layout.first.sampleRate, 44100);
}

// The cases, each built from its parts so that the expected offsets are their sizes.
std::vector<LayoutCase> LayoutCases() {
    const Bytes stream = Stream(12);
    const Bytes tag = Id3v2(1000, Title("Song"));
    const auto n = [](const Bytes& b) { return static_cast<std::uint64_t>(b.size()); };
    const std::uint64_t s = n(stream), t = n(tag);
    // A chain of two frame headers inside a second tag: a search that read the tag's inside
    // would take it for audio.
    const Bytes falseChain = Id3v2(2000, Title("x") + Stream(2));
    // A frame header among junk that no second header confirms.
    Bytes junk = Noise(3000, 7);
    std::memcpy(junk.data() + 100, "\xFF\xFB\x90\x40", 4);
    const Bytes v1 = Id3v1(), ape = Ape(true), apeNoHeader = Ape(false), lyrics = Lyrics3v2();
    // A stream cut in mid-frame: 101 bytes into its first frame.
    const Bytes cut(stream.begin() + 101, stream.end());
    const std::uint64_t frame1 =
        static_cast<std::uint64_t>(Parsed(stream[1], stream[2], stream[3]).frameLength);
    const Bytes truncated(stream.begin(), stream.end() - 200);
    const Bytes zeros(777, 0);
    const Bytes farJunk = Noise(70 * 1024, 9);
    Bytes footed = Id3v2(500, Title("Song"), 4, id3::detail::kFooter);
    footed += Bytes{'3', 'D', 'I', 4, 0, id3::detail::kFooter};
    footed += Bytes(footed.begin() + 6, footed.begin() + 10);
    const Bytes freeFormat = Bytes{0xFF, 0xFB, 0x00, 0x40} + Bytes(600, 0x55);

    return {
        {"Plain", stream, LayoutResult::Ok, 0, 0, s, false},
        {"TagAndV1", tag + stream + v1, LayoutResult::Ok, t, t, t + s, true},
        // An ID3v2.4 tag's footer counts to the tag.
        {"TagWithFooter", footed + stream, LayoutResult::Ok, n(footed), n(footed), n(footed) + s,
         false},
        {"ZerosBeyondTheTagsSize", tag + zeros + stream, LayoutResult::Ok, t, t + 777, t + 777 + s,
         false},
        {"SecondTag", tag + falseChain + stream, LayoutResult::Ok, t, t + n(falseChain),
         t + n(falseChain) + s, false},
        {"SecondTagAfterZeros", tag + zeros + falseChain + stream + v1, LayoutResult::Ok, t,
         t + 777 + n(falseChain), t + 777 + n(falseChain) + s, true},
        {"TagAmongJunk", tag + junk + falseChain + stream, LayoutResult::Ok, t,
         t + 3000 + n(falseChain), t + 3000 + n(falseChain) + s, false},
        {"JunkWithoutTag", junk + stream, LayoutResult::Ok, 0, 3000, 3000 + s, false},
        {"MidFrameStart", cut, LayoutResult::Ok, 0, frame1 - 101, s - 101, false},
        {"MidFrameAfterTag", tag + cut + v1, LayoutResult::Ok, t, t + frame1 - 101, t + s - 101,
         true},
        {"TruncatedLastFrame", tag + truncated, LayoutResult::Ok, t, t, t + s - 200, false},
        {"SingleFrame", tag + Stream(1), LayoutResult::Ok, t, t, t + n(Stream(1)), false},
        {"ApeWithHeaderAndV1", tag + stream + ape + v1, LayoutResult::Ok, t, t, t + s, true},
        {"ApeWithoutHeaderAtTheEnd", stream + apeNoHeader, LayoutResult::Ok, 0, 0, s, false},
        {"Lyrics3AndV1", tag + stream + lyrics + v1, LayoutResult::Ok, t, t, t + s, true},
        {"ApeLyrics3AndV1", stream + ape + lyrics + v1, LayoutResult::Ok, 0, 0, s, true},
        {"Lyrics3ApeAndV1", stream + lyrics + ape + v1, LayoutResult::Ok, 0, 0, s, true},
        // Lyrics3v2 stands before an ID3v1 tag only.
        {"Lyrics3WithoutV1", stream + lyrics, LayoutResult::Ok, 0, 0, s + n(lyrics), false},
        {"TagOnly", tag, LayoutResult::NoAudio, t, 0, 0, false},
        {"TagAndZeros", tag + Bytes(5000, 0), LayoutResult::NoAudio, t, 0, 0, false},
        {"TagAndJunk", tag + Noise(5000, 3), LayoutResult::NoAudio, t, 0, 0, false},
        {"TagAndV1Only", tag + v1, LayoutResult::NoAudio, t, 0, 0, false},
        {"JunkBeyondTheSearch", tag + farJunk + stream, LayoutResult::NoAudio, t, 0, 0, false},
        {"JunkBeyondTheSearchNoTag", farJunk + stream, LayoutResult::NotMpeg, 0, 0, 0, false},
        {"Empty", Bytes(), LayoutResult::NotMpeg, 0, 0, 0, false},
        {"Text", Text("not audio at all, just some words"), LayoutResult::NotMpeg, 0, 0, 0, false},
        // Free format (bit rate index 0) is not taken.
        {"FreeFormat", freeFormat + stream, LayoutResult::Ok, 0, n(freeFormat), n(freeFormat) + s,
         false},
        {"OnlyFreeFormat", freeFormat + freeFormat, LayoutResult::NotMpeg, 0, 0, 0, false},
        // A frame whose successor is of another sample rate is not confirmed.
        {"OtherStreamNext", Frame(kMpeg1L3, 0x90) + Frame(kMpeg1L3, 0x94) + Noise(50, 4),
         LayoutResult::NotMpeg, 0, 0, 0, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, Layouts, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                             return std::string(param.param.name);
                         });

// Sizes that point beyond the file or below a part are not believed.
TEST(Layout, HostileSizes) {
    const Bytes stream = Stream(6);
    const std::uint64_t s = stream.size();
    {
        // A tag at offset 0 larger than the file: no audio, whatever follows its header.
        const Found f = Find(Id3v2Header(id3::detail::kMaxTagSize) + stream);
        EXPECT_EQ(f.result, LayoutResult::NoAudio);
        EXPECT_EQ(f.layout.tagEnd, 10u + id3::detail::kMaxTagSize);
    }
    {
        // A second tag whose size runs past the file hides nothing beyond its header.
        EXPECT_EQ(Find(Id3v2(100) + Id3v2Header(0x0FFFFF) + stream).result, LayoutResult::NoAudio);
    }
    {
        // "TAG" in the last 128 bytes of a file that begin inside the tag at offset 0 is part
        // of that tag, not an ID3v1 tag (one frame of 72 bytes follows the tag).
        Bytes tag = Id3v2(200, Title("t"));
        std::memcpy(tag.data() + tag.size() - (128 - 72), "TAG", 3);
        const Bytes file = tag + Frame(0xE3, 0x18, kMono);
        ASSERT_EQ(file.size(), tag.size() + 72);
        const Found f = Find(file);
        ASSERT_EQ(f.result, LayoutResult::Ok);
        EXPECT_EQ(f.layout.audioStart, tag.size());
        EXPECT_FALSE(f.layout.hasV1);
        EXPECT_EQ(f.layout.audioEnd, file.size());
    }
    const Bytes v1 = Id3v1();
    for (const std::uint32_t size :
         {0u, 31u, 0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<std::uint32_t>(s + 100)}) {
        // An APEv2 footer whose size is below its own or beyond the audio is not a tag.
        const Bytes file = stream + ApeFooterOrHeader(size, false, false) + v1;
        const Found f = Find(file);
        ASSERT_EQ(f.result, LayoutResult::Ok) << size;
        EXPECT_EQ(f.layout.audioEnd, s + 32) << size;
    }
    for (const char* trailer : {"999999LYRICS200", "00001xLYRICS200", "000020LYRICS200"}) {
        // A Lyrics3v2 size beyond the file, not decimal, or not leading to "LYRICSBEGIN".
        const Bytes file = stream + Text(trailer) + v1;
        const Found f = Find(file);
        ASSERT_EQ(f.result, LayoutResult::Ok) << trailer;
        EXPECT_EQ(f.layout.audioEnd, s + 15) << trailer;
    }
    {
        // A chain of empty tags ends the search as junk would.
        Bytes file = Id3v2(0);
        for (int i = 0; i < 8000; ++i)
            file += Id3v2(0);
        EXPECT_EQ(Find(file + stream).result, LayoutResult::NoAudio);
    }
}

TEST(Layout, TheCommonFileCostsTwoReads) {
    const Bytes file = Id3v2(4096, Title("Song")) + Stream(40) + Id3v1();
    Reader reader{file};
    Layout layout;
    ASSERT_EQ(FindLayout(reader.At(), file.size(), &layout), LayoutResult::Ok);
    EXPECT_LE(reader.reads, 2);
    // A large tag (a picture) costs one more: the search reads at the tag's end.
    const Bytes big = Id3v2(300000, Title("Song")) + Stream(40) + Id3v1();
    Reader bigReader{big};
    ASSERT_EQ(FindLayout(bigReader.At(), big.size(), &layout), LayoutResult::Ok);
    EXPECT_EQ(layout.audioStart, 300010u);
    EXPECT_LE(bigReader.reads, 3);
}

TEST(Layout, AFailedReadIsReported) {
    const Bytes file = Id3v2(100000) + Stream(40) + Id3v1();
    for (int failAfter = 0; failAfter < 3; ++failAfter) {
        Reader reader{file};
        reader.failAfter = failAfter;
        Layout layout;
        errno = 0;
        EXPECT_EQ(FindLayout(reader.At(), file.size(), &layout), LayoutResult::ReadFailed)
            << failAfter;
        EXPECT_EQ(errno, EIO);
    }
}

// --- ReadAudioInfo ---------------------------------------------------------------------------

struct Audio {
    id3::AudioInfo info;
    Layout layout;
};

Audio Info(const Bytes& file) {
    Reader reader{file};
    Audio a;
    if (FindLayout(reader.At(), file.size(), &a.layout) != LayoutResult::Ok)
        throw std::runtime_error("no audio found");
    if (!ReadAudioInfo(reader.At(), a.layout, &a.info))
        throw std::runtime_error("ReadAudioInfo failed");
    return a;
}

std::uint64_t Duration(std::uint64_t frames, std::uint64_t samplesPerFrame, std::uint64_t rate) {
    return frames * samplesPerFrame * kUnits / rate;
}

// What the frame header says, as the audio properties show it.
TEST(AudioInfo, TheFirstFramesHeader) {
    struct Case {
        std::uint8_t b1, b2, b3;
        int rate, channels;
        const char *mode, *version;
        int layer;
        bool crc, copyrighted, original;
        const char* emphasis;
    };
    const Case cases[] = {
        {kMpeg1L3, k128k, kJointStereo, 44100, 2, "Joint Stereo", "MPEG-1", 3, false, false, false,
         "None"},
        {kMpeg1L3 & 0xFE, k192k | 0x04, 0x00 | 0x08 | 0x04 | 0x01, 48000, 2, "Stereo", "MPEG-1", 3,
         true, true, true, "50/15 ms"},
        {kMpeg2L3, k64k | 0x08, kMono | 0x03, 16000, 1, "Mono", "MPEG-2", 3, false, false, false,
         "CCIT J.17"},
        {0xE3, k64k, 0x80 | 0x02, 11025, 2, "Dual Channel", "MPEG-2.5", 3, false, false, false,
         "Reserved"},
        {kMpeg1L2, k192k, kJointStereo, 44100, 2, "Joint Stereo", "MPEG-1", 2, false, false, false,
         "None"},
        {0xFF, 0x90, kMono, 44100, 1, "Mono", "MPEG-1", 1, false, false, false, "None"},
    };
    for (const Case& c : cases) {
        Bytes file;
        for (int i = 0; i < 5; ++i)
            file += Frame(c.b1, c.b2, c.b3, static_cast<std::uint32_t>(i));
        const Audio a = Info(file);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(a.info.sampleRate, c.rate);
        EXPECT_EQ(a.info.channels, c.channels);
        EXPECT_EQ(a.info.mode, c.mode);
        EXPECT_EQ(a.info.mpegVersion, c.version);
        EXPECT_EQ(a.info.layer, c.layer);
        EXPECT_EQ(a.info.crc, c.crc);
        EXPECT_EQ(a.info.copyrighted, c.copyrighted);
        EXPECT_EQ(a.info.original, c.original);
        EXPECT_EQ(a.info.emphasis, c.emphasis);
        EXPECT_FALSE(a.info.vbr);
        // Without a Xing header: the bytes at the frame's bit rate.
        const FrameHeader h = Parsed(c.b1, c.b2, c.b3);
        const std::uint64_t bps = static_cast<std::uint64_t>(h.bitrateKbps) * 1000;
        EXPECT_EQ(a.info.bitrate, bps);
        EXPECT_EQ(a.info.duration100ns, file.size() * 8 * kUnits / bps);
        EXPECT_EQ(a.info.frames, a.info.duration100ns * static_cast<std::uint64_t>(h.sampleRate) /
                                     kUnits / static_cast<std::uint64_t>(h.samplesPerFrame));
    }
}

// An Info header (a constant bit rate): the length from its frame count, the bit rate exactly
// the stream's (counting the Info frame, as before, gave 129 kb/s for 128 kb/s).
TEST(AudioInfo, InfoGivesTheStreamsBitRate) {
    for (const std::uint8_t rate : {k128k, k192k, k320k}) {
        const Bytes stream = Stream(116, rate);
        const auto infoSize =
            static_cast<std::uint32_t>(Parsed(kMpeg1L3, rate, kJointStereo).frameLength);
        const Bytes info =
            XingFrame("Info", 0x0F, 116, infoSize + static_cast<std::uint32_t>(stream.size()),
                      kMpeg1L3, rate);
        const Bytes file = Id3v2(35) + info + stream + Id3v1();
        const Audio a = Info(file);
        const std::uint32_t expected =
            static_cast<std::uint32_t>(Parsed(kMpeg1L3, rate, kJointStereo).bitrateKbps) * 1000;
        EXPECT_EQ(a.info.bitrate, expected);
        EXPECT_EQ(a.info.duration100ns, Duration(116, 1152, 44100));
        EXPECT_EQ(a.info.frames, 116u);
        EXPECT_FALSE(a.info.vbr);
    }
    // An Info frame at a bit rate of its own (as some encoders write it): the audio's counts.
    const Bytes stream = Stream(50);
    const Audio a = Info(XingFrame("Info", 0x03, 50, 1044 + 50 * 418, kMpeg1L3, k320k) + stream);
    EXPECT_EQ(a.info.bitrate, 128000u);
    EXPECT_EQ(a.info.duration100ns, Duration(50, 1152, 44100));
}

// A Xing header (a variable bit rate): bytes x 8 / length, the Xing frame not counted.
TEST(AudioInfo, XingGivesTheAverageWithoutItsOwnFrame) {
    Bytes stream;
    for (int i = 0; i < 30; ++i)
        stream +=
            Frame(kMpeg1L3, i % 3 == 0 ? k320k : k64k, kJointStereo, static_cast<std::uint32_t>(i));
    const Bytes xing = XingFrame("Xing", 0x03, 30, 0, kMpeg1L3, k64k);
    const std::uint64_t d = Duration(30, 1152, 44100);
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t bytesField;
        std::uint64_t bytes; // what the bit rate counts
    };
    const Case cases[] = {
        {"BytesGiven", 0x03, static_cast<std::uint32_t>(xing.size() + stream.size()),
         stream.size()},
        // A byte count other than the audio's: the header's count is taken.
        {"BytesGivenLarger", 0x03, static_cast<std::uint32_t>(xing.size() + 20000), 20000},
        {"BytesZero", 0x03, 0, stream.size()},
        {"NoBytesField", 0x01, 0, stream.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Id3v2(500) +
                           XingFrame("Xing", c.flags, 30, c.bytesField, kMpeg1L3, k64k) + stream +
                           Ape(true) + Id3v1();
        const Audio a = Info(file);
        EXPECT_EQ(a.info.duration100ns, d);
        EXPECT_EQ(a.info.frames, 30u);
        EXPECT_EQ(a.info.bitrate, c.bytes * 8 * kUnits / d);
        EXPECT_TRUE(a.info.vbr);
    }
}

// A frame count of 0 or none: counted as a constant bit rate would be, at the first audio
// frame's rate and without the Xing frame (before, 0 frames gave 0.419 s for five frames).
TEST(AudioInfo, XingWithoutFramesCountsAsConstant) {
    const Bytes stream = Stream(5);
    for (const auto& [tag, flags] :
         {std::pair{"Xing", 0x03u}, std::pair{"Xing", 0x02u}, std::pair{"Info", 0x00u}}) {
        SCOPED_TRACE(std::string(tag) + std::to_string(flags));
        // The Xing frame at another bit rate than the audio's.
        const Bytes file = XingFrame(tag, flags, 0, 99999, kMpeg1L3, k320k) + stream + Id3v1();
        const Audio a = Info(file);
        EXPECT_EQ(a.info.bitrate, 128000u);
        EXPECT_EQ(a.info.duration100ns, stream.size() * 8 * kUnits / 128000);
        EXPECT_NEAR(static_cast<double>(a.info.frames), 5, 1);
        EXPECT_NEAR(static_cast<double>(a.info.duration100ns) / kUnits, 0.1306, 0.0005);
        EXPECT_FALSE(a.info.vbr);
    }
}

// The Xing tag lies after the side information, whose size depends on version and channels.
TEST(AudioInfo, XingAtTheSideInformationsEnd) {
    struct Case {
        std::uint8_t b1, b2, b3;
    };
    for (const Case& c : {Case{kMpeg1L3, k128k, kMono}, Case{kMpeg1L3, k128k, kJointStereo},
                          Case{kMpeg2L3, k64k, kMono}, Case{kMpeg2L3, k64k, kJointStereo}}) {
        const FrameHeader h = Parsed(c.b1, c.b2, c.b3);
        Bytes file = XingFrame("Info", 0x01, 40, 0, c.b1, c.b2, c.b3);
        for (int i = 0; i < 4; ++i)
            file += Frame(c.b1, c.b2, c.b3, static_cast<std::uint32_t>(i));
        const Audio a = Info(file);
        EXPECT_EQ(a.info.frames, 40u) << int(c.b1) << " " << int(c.b3);
        EXPECT_EQ(a.info.duration100ns, Duration(40, static_cast<std::uint64_t>(h.samplesPerFrame),
                                                 static_cast<std::uint64_t>(h.sampleRate)));
    }
}

TEST(AudioInfo, Vbri) {
    Bytes stream;
    for (int i = 0; i < 20; ++i)
        stream +=
            Frame(kMpeg1L3, i % 2 ? k192k : k128k, kJointStereo, static_cast<std::uint32_t>(i));
    const Bytes vbri = VbriFrame(20, static_cast<std::uint32_t>(417 + stream.size()));
    const Audio a = Info(Id3v2(100) + vbri + stream);
    const std::uint64_t d = Duration(20, 1152, 44100);
    EXPECT_EQ(a.info.duration100ns, d);
    EXPECT_EQ(a.info.frames, 20u);
    EXPECT_EQ(a.info.bitrate, stream.size() * 8 * kUnits / d);
    EXPECT_TRUE(a.info.vbr);
    // A VBRI frame count of 0: as a constant bit rate.
    const Audio none = Info(VbriFrame(0, 0) + Stream(8));
    EXPECT_EQ(none.info.bitrate, 128000u);
    EXPECT_EQ(none.info.duration100ns, Stream(8).size() * 8 * kUnits / 128000);
    EXPECT_FALSE(none.info.vbr);
}

// Lengths from hostile counts and sizes stay in range.
TEST(AudioInfo, LargeCountsDoNotOverflow) {
    const Bytes file = XingFrame("Xing", 0x03, 0xFFFFFFFFu, 0xFFFFFFFFu) + Stream(3);
    const Audio a = Info(file);
    EXPECT_NEAR(static_cast<long double>(a.info.duration100ns) / kUnits,
                0xFFFFFFFFp0L * 1152 / 44100, 1e-6L);
    EXPECT_EQ(a.info.frames, 0xFFFFFFFFull);
    // A byte count far beyond what one frame plays: the bit rate saturates.
    const Audio b = Info(XingFrame("Xing", 0x03, 1, 0xFFFFFFFFu) + Stream(3));
    EXPECT_EQ(b.info.duration100ns, Duration(1, 1152, 44100));
    EXPECT_EQ(b.info.bitrate, UINT32_MAX);

    // A layout of a huge file (ReadAudioInfo reads the first frame only).
    const Bytes stream = Stream(3);
    Reader reader{stream};
    Layout layout;
    ASSERT_EQ(FindLayout(reader.At(), stream.size(), &layout), LayoutResult::Ok);
    layout.audioEnd = std::uint64_t{1} << 50;
    id3::AudioInfo info;
    ASSERT_TRUE(ReadAudioInfo(reader.At(), layout, &info));
    const long double seconds = std::ldexp(1.0L, 50) * 8 / 128000;
    EXPECT_NEAR(static_cast<long double>(info.duration100ns) / kUnits, seconds, 1e-3L);
    EXPECT_NEAR(static_cast<long double>(info.frames), seconds * 44100 / 1152, 1.0L);
}

TEST(AudioInfo, AFailedReadIsReported) {
    const Bytes file = XingFrame("Info", 0x01, 10, 0) + Stream(10);
    Reader reader{file};
    Layout layout;
    ASSERT_EQ(FindLayout(reader.At(), file.size(), &layout), LayoutResult::Ok);
    reader.failAfter = reader.reads;
    id3::AudioInfo info;
    errno = 0;
    EXPECT_FALSE(ReadAudioInfo(reader.At(), layout, &info));
    EXPECT_EQ(errno, EIO);
}

// --- Files made by ffmpeg --------------------------------------------------------------------

struct Probe {
    double duration = 0;
    double bitrate = 0;
};

Probe FfProbe(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run("ffprobe -v error -select_streams a:0 -show_entries "
                                        "stream=duration,bit_rate -of csv=p=0 " +
                                            twtest::ShellQuote(path),
                                        &status);
    if (status != 0)
        throw std::runtime_error("ffprobe failed on " + path);
    Probe p;
    std::sscanf(out.c_str(), "%lf,%lf", &p.duration, &p.bitrate);
    return p;
}

// Length and bit rate as ffprobe gives them, also after junk or a cut in mid-frame.
TEST(RealFiles, AgreeWithFfprobe) {
    twtest::ScratchDir dir;
    struct Encoding {
        const char* name;
        const char* options;
        std::uint32_t bitrate; // 0: variable
    };
    const Encoding encodings[] = {
        {"info128", "-b:a 128k", 128000},
        {"info192", "-b:a 192k", 192000},
        {"plain128", "-b:a 128k -write_xing 0", 128000},
        {"vbr", "-q:a 4", 0},
    };
    for (const Encoding& e : encodings) {
        const std::string made = dir.PathOf(std::string(e.name) + ".mp3");
        int status = -1;
        twtest::Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                    "'sine=frequency=440:duration=3' -c:a libmp3lame " +
                        std::string(e.options) + " " + twtest::ShellQuote(made),
                    &status);
        ASSERT_EQ(status, 0) << e.name;
        const Bytes original = twtest::ReadBytes(made);
        const Probe reference = FfProbe(made);
        const Bytes variants[] = {
            original, Noise(3000, 5) + original,            // junk before the tag
            Bytes(original.begin() + 100, original.end()),  // tail -c +101
            Id3v2(50) + Bytes(100, 0) + original + Id3v1(), // a second tag
        };
        for (std::size_t v = 0; v < std::size(variants); ++v) {
            SCOPED_TRACE(std::string(e.name) + " variant " + std::to_string(v));
            const std::string path = dir.PathOf("variant.mp3");
            twtest::WriteBytes(path, variants[v]);
            const Audio a = Info(variants[v]);
            const double seconds = static_cast<double>(a.info.duration100ns) / kUnits;
            // The cut loses the Xing frame: then both count the bytes at a frame's bit rate,
            // which says nothing for a variable one. ffprobe does not look for a Xing frame
            // beyond junk or a second tag, so the other variants compare with the file as
            // made; one frame (26 ms) either way.
            const bool cut = v == 2;
            const Probe p = cut ? FfProbe(path) : reference;
            if (!cut || e.bitrate != 0) {
                EXPECT_NEAR(seconds, p.duration, 0.027);
            }
            if (e.bitrate != 0) {
                EXPECT_EQ(a.info.bitrate, e.bitrate);
                EXPECT_EQ(a.info.bitrate, static_cast<std::uint32_t>(p.bitrate));
                EXPECT_FALSE(a.info.vbr);
            } else if (!cut) {
                // ffprobe counts the Xing frame as audio.
                EXPECT_NEAR(a.info.bitrate, p.bitrate, p.bitrate * 0.03);
                EXPECT_TRUE(a.info.vbr);
            }
        }
    }
}

} // namespace

// The tag at offset 0 as its header gives it, and the first frame right after it.
void TagHeaderCheck(const Bytes& file, const Layout& layout) {
    id3::detail::TagHeader h;
    const bool tagged = id3::detail::ParseTagHeader(file.data(), file.size(), &h);
    EXPECT_EQ(layout.tagEnd, tagged ? h.total : 0);
    EXPECT_EQ(layout.audioStart, layout.tagEnd);
}

// The repository's MP3 fixtures (ffmpeg's audio, mutagen's tags): the layout their tags give
// and the length ffprobe gives.
TEST(RealFiles, Fixtures) {
    struct Case {
        const char* name;
        std::uint64_t trailing; // bytes after the audio
        bool hasV1;
    };
    const Case cases[] = {
        {"untagged.mp3", 0, false},        {"v23.mp3", 0, false},  {"v24.mp3", 0, false},
        {"v24-nopadding.mp3", 0, false},   {"vbr.mp3", 0, false},  {"v1-only.mp3", 128, true},
        {"ape.mp3", 128 + 112, true},      {"junk.mp3", 0, false}, {"genre-paren.mp3", 0, false},
        {"truncated-frame.mp3", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = twtest::Fixture(c.name);
        const Bytes file = twtest::ReadBytes(path);
        const Audio a = Info(file);
        TagHeaderCheck(file, a.layout);
        EXPECT_EQ(a.layout.audioEnd, file.size() - c.trailing);
        EXPECT_EQ(a.layout.hasV1, c.hasV1);
        const Probe p = FfProbe(path);
        // ffprobe plays the trailing tags of these constant-rate files as audio.
        const double trailingSeconds = static_cast<double>(c.trailing) * 8 / a.info.bitrate;
        EXPECT_NEAR(static_cast<double>(a.info.duration100ns) / kUnits,
                    p.duration - trailingSeconds, 0.027);
    }
    const Bytes wav = twtest::ReadBytes(twtest::Fixture("not-mpeg.mp3"));
    EXPECT_EQ(Find(wav).result, LayoutResult::NotMpeg);
}
