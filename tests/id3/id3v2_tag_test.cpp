// The inner parts of the MP3 layer on byte-built buffers: the ID3 text encodings, the ID3v2
// tag's parse (layouts, frame flags, unsynchronisation) and the new tag a change builds (every
// other frame's bytes kept, the extended header's padding size and CRC, footer and growth,
// encodings per version); and, through the public API, the rule that an in-place write changes
// one aligned 4 KiB block only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/id3/id3.h"
#include "platform/id3/id3_text.h"
#include "platform/id3/id3v1.h"
#include "platform/id3/id3v2_tag.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using id3::Field;
using id3::detail::Encoding;
using twtest::Bytes;
using twtest::ScratchDir;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Syncsafe(std::uint32_t v) {
    return {std::uint8_t(v >> 21 & 0x7F), std::uint8_t(v >> 14 & 0x7F), std::uint8_t(v >> 7 & 0x7F),
            std::uint8_t(v & 0x7F)};
}

Bytes BigEndian(std::uint32_t v, int n = 4) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

// A frame of version v: identifier, size, flags (2.3/2.4), body.
Bytes Frame(int v, std::string_view id, const Bytes& body, std::uint16_t flags = 0) {
    if (v == 2)
        return Cat({B(id), BigEndian(std::uint32_t(body.size()), 3), body});
    return Cat(
        {B(id),
         v == 3 ? BigEndian(std::uint32_t(body.size())) : Syncsafe(std::uint32_t(body.size())),
         BigEndian(flags, 2), body});
}

Bytes Latin(std::string_view text) {
    return Cat({Bytes{0}, B(text)});
}

// A tag: header, extended header, frames, padding, footer.
Bytes Tag(int v, const std::vector<Bytes>& frames, std::size_t padding, std::uint8_t flags = 0,
          const Bytes& extended = {}) {
    Bytes body = extended;
    for (const Bytes& f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    const Bytes header =
        Cat({B("ID3"), Bytes{std::uint8_t(v), 0, flags}, Syncsafe(std::uint32_t(body.size()))});
    Bytes out = Cat({header, body});
    if (v == 4 && (flags & 0x10))
        out = Cat({out, B("3DI"), Bytes(header.begin() + 3, header.end())});
    return out;
}

id3::detail::ReadAt Over(const Bytes& bytes) {
    return [&bytes](std::uint8_t* data, std::size_t size, std::uint64_t offset) -> long long {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, n);
        return static_cast<long long>(n);
    };
}

id3::detail::V2Tag Parse(const Bytes& file) {
    id3::detail::V2Tag tag;
    EXPECT_TRUE(id3::detail::ParseV2(Over(file), file.size(), &tag));
    return tag;
}

// The new tag's bytes for the changes.
Bytes Built(const Bytes& file, const std::vector<id3::detail::FieldChange>& changes,
            id3::Result expected = id3::Result::Ok) {
    const id3::detail::V2Tag old = Parse(file);
    id3::detail::NewTag tag;
    EXPECT_EQ(id3::detail::BuildV2(old, changes, 4096, Over(file), &tag), expected);
    Bytes out;
    if (expected == id3::Result::Ok) {
        EXPECT_TRUE(id3::detail::Materialise(tag, Over(file), 0, tag.total, &out));
    }
    return out;
}

Bytes FrameBytes(const Bytes& file, const id3::detail::V2Frame& f) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(f.at),
                 file.begin() + static_cast<std::ptrdiff_t>(f.end()));
}

// ---- text ----

TEST(Id3Text, DecodesEveryEncodingWithoutCuttingOddOrBomLessUtf16) {
    struct Case {
        Encoding encoding;
        Bytes bytes;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {Encoding::Latin1, Cat({B("Caf"), Bytes{0xE9}}), {"Caf\u00e9"}},
        {Encoding::Latin1, Cat({B("A"), Bytes{0}, B("B"), Bytes{0}}), {"A", "B"}},
        {Encoding::Utf16, {0xFF, 0xFE, 'A', 0, 'B', 0}, {"AB"}},
        {Encoding::Utf16, {0xFE, 0xFF, 0, 'A', 0, 'B'}, {"AB"}},
        {Encoding::Utf16, {'A', 0, 'B', 0}, {"AB"}},                  // no BOM, little-endian
        {Encoding::Utf16, {0, 'A', 0, 'B'}, {"AB"}},                  // no BOM, big-endian
        {Encoding::Utf16, {0xFF, 0xFE, 'A', 0, 'B', 0, 'C'}, {"AB"}}, // odd length
        {Encoding::Utf16, {0xFF, 0xFE, 'A', 0, 0, 0, 0xFE, 0xFF, 0, 'B'}, {"A", "B"}},
        {Encoding::Utf16, {0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0}, {"A", "B"}}, // the order carries
        {Encoding::Utf16, {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, {"\U0001F600"}},
        {Encoding::Utf16, {0xFF, 0xFE, 0x00, 0xD8, 'A', 0}, {"\uFFFDA"}}, // a lone surrogate
        {Encoding::Utf16BE, {0, 'A', 0, 0, 0, 'B'}, {"A", "B"}},
        {Encoding::Utf8, Cat({B("\u65e5"), Bytes{0, 0xC3}}), {"\u65e5", "\uFFFD"}},
        {Encoding::Utf8, {0, 0, 'x'}, {"x"}}, // empty values are left out
    };
    for (const Case& c : cases) {
        EXPECT_EQ(id3::detail::DecodeValues(c.encoding, c.bytes.data(), c.bytes.size()), c.values)
            << static_cast<int>(c.encoding) << " " << ::testing::PrintToString(c.bytes);
    }
}

TEST(Id3Text, EncodesUtf16WithABomAndLatin1WithOneQuestionMarkPerCharacter) {
    EXPECT_EQ(id3::detail::Encode(Encoding::Utf16, "\u00e9\U0001F600"),
              (Bytes{0xFF, 0xFE, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(id3::detail::Encode(Encoding::Latin1, "\u00e9\U0001F600\u65e5"),
              (Bytes{0xE9, '?', '?'}));
    EXPECT_EQ(id3::detail::ToLatin1("a\U0001F600b"), "a?b");
    EXPECT_EQ(id3::detail::Unsynchronise({0xFF, 0xE0, 0xFF, 0x00, 0x41, 0xFF}),
              (Bytes{0xFF, 0x00, 0xE0, 0xFF, 0x00, 0x00, 0x41, 0xFF, 0x00}));
}

TEST(Id3v1, ReadsAndSetsItsFields) {
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    tag[127] = 255;
    id3::detail::SetV1(tag.data(), Field::Title, "Caf\u00e9 \U0001F600", 255);
    id3::detail::SetV1(tag.data(), Field::Comment, std::string(40, 'c'), 255);
    id3::detail::SetV1(tag.data(), Field::Year, "1999-05-03", 255);
    id3::detail::SetV1(tag.data(), Field::Track, "7/12", 255);
    id3::detail::SetV1(tag.data(), Field::Genre, "Jazz", 8);
    id3::Fields f = id3::detail::ReadV1(tag.data());
    EXPECT_EQ(f.title, "Caf\u00e9 ?");
    EXPECT_EQ(f.comment, std::string(28, 'c')); // ID3v1.1: the track takes the last two
    EXPECT_EQ(f.year, "1999");
    EXPECT_EQ(f.track, "7");
    EXPECT_EQ(f.genre, "8");
    id3::detail::SetV1(tag.data(), Field::Track, "", 255);
    id3::detail::SetV1(tag.data(), Field::Year, "", 255);
    f = id3::detail::ReadV1(tag.data());
    EXPECT_EQ(f.track + f.year, "");
}

// ---- the parse ----

TEST(ParseV2, WalksEveryLayout) {
    const Bytes tit2 = Frame(4, "TIT2", Latin("T"));
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> ids;
        bool walked;
    };
    const Case cases[] = {
        {"v2.2",
         Tag(2, {Frame(2, "TT2", Latin("T")), Frame(2, "TYE", Latin("2010"))}, 10),
         {"TT2", "TYE"},
         true},
        {"zero-size first frame", Tag(4, {Frame(4, "TENC", {}), tit2}, 10), {"TENC", "TIT2"}, true},
        {"no padding", Tag(4, {tit2}, 0), {"TIT2"}, true},
        {"v2.3 extended header",
         Tag(3, {Frame(3, "TIT2", Latin("T"))}, 4, 0x40, Cat({BigEndian(6), Bytes(6, 0)})),
         {"TIT2"},
         true},
        {"v2.4 extended header",
         Tag(4, {tit2}, 4, 0x40, Cat({Syncsafe(6), Bytes{1, 0}})),
         {"TIT2"},
         true},
        {"footer", Tag(4, {tit2, Frame(4, "TPOS", Latin("1/2"))}, 0, 0x10), {"TIT2", "TPOS"}, true},
        {"invalid identifier", Tag(4, {tit2, Frame(4, "Ti!2", Latin("T"))}, 10), {"TIT2"}, false},
        {"frame past the tag",
         Cat({B("ID3"), Bytes{4, 0, 0}, Syncsafe(tit2.size()),
              Bytes(tit2.begin(), tit2.end() - 1)}),
         {},
         false},
        {"non-zero padding tail", Tag(4, {tit2, B("TP")}, 0), {"TIT2"}, false},
        {"v2.4 sizes big-endian, as some taggers write them",
         Tag(4, {Cat({B("TIT2"), Bytes{0, 0, 0, 0x81, 0, 0}, Latin(std::string(0x80, 'x'))}), tit2},
             4),
         {"TIT2", "TIT2"},
         true},
        {"v2.4 sizes neither syncsafe nor big-endian",
         Tag(4, {Cat({B("TIT2"), Bytes{0, 0, 0, 0x81, 0, 0}, Bytes(0x80, 'x')})}, 0),
         {},
         false},
    };
    for (const Case& c : cases) {
        const id3::detail::V2Tag tag = Parse(c.file);
        std::vector<std::string> ids;
        for (const auto& f : tag.frames)
            ids.push_back(f.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(tag.walked, c.walked) << c.name;
        EXPECT_TRUE(tag.present) << c.name;
    }
    // A tag that says it is larger than the file does not walk; a file without one has none.
    Bytes cut = Tag(4, {tit2}, 100);
    cut.resize(cut.size() - 50);
    EXPECT_FALSE(Parse(cut).walked);
    EXPECT_EQ(Parse(cut).frames.size(), 1u);
    EXPECT_FALSE(Parse(B("\xFF\xFB\x90\x00")).present);
}

TEST(ParseV2, DecodesTheFieldsThroughTheFrameFlags) {
    const Bytes plain = Latin("Plain");
    // ID3v2.4: grouping byte, data length indicator, per-frame unsynchronisation.
    const Bytes unsynced = Cat({Bytes{0}, Bytes{'A', 0xFF, 0x00, 0xE0}});
    const Bytes v24 = Tag(4,
                          {Frame(4, "TIT2", Cat({Bytes{7}, Syncsafe(5), unsynced}), 0x0043),
                           Frame(4, "TPE1", Cat({Bytes{7}, plain}), 0x0040),
                           Frame(4, "TALB", Cat({Bytes{1}, plain}), 0x0004), // encrypted
                           Frame(4, "TALB", Latin("Second")),
                           Frame(4, "COMM", Cat({Bytes{0}, B("deu"), B("desc"), Bytes{0}, B("D")})),
                           Frame(4, "COMM", Cat({Bytes{0}, B("XXX"), Bytes{0}, B("Note")})),
                           Frame(4, "TCON", Latin("(3)Dance"))},
                          10);
    id3::Fields f = id3::detail::V2Fields(Parse(v24));
    EXPECT_EQ(f.title, "A\u00ff\u00e0");
    EXPECT_EQ(f.artist, "Plain");
    EXPECT_EQ(f.album, "Second");   // the first decodable one
    EXPECT_EQ(f.comment, "Note");   // the first without a description
    EXPECT_EQ(f.genre, "(3)Dance"); // ID3v2.4 genres as stored
    EXPECT_EQ(Parse(v24).frames[4].language, "deu");

    // ID3v2.3: grouping; compression leaves the field to the next frame; genre views.
    const Bytes v23 = Tag(3,
                          {Frame(3, "TIT2", Cat({Bytes{0, 0, 0, 9}, plain}), 0x0080),
                           Frame(3, "TPE1", Cat({Bytes{7}, Latin("Band")}), 0x0020),
                           Frame(3, "TCON", Latin("((Paren)")), Frame(3, "TYER", Latin("1999"))},
                          10);
    f = id3::detail::V2Fields(Parse(v23));
    EXPECT_EQ(f.title, "");
    EXPECT_EQ(f.artist, "Band");
    EXPECT_EQ(f.genre, "(Paren)");
    EXPECT_EQ(f.year, "1999");

    // ID3v2.3 unsynchronised as a whole: the frame sizes count the resynchronised bytes.
    const Bytes title = Latin("\xFF\xE0\xFF");
    Bytes raw = id3::detail::Unsynchronise(
        Cat({Frame(3, "TIT2", title), Frame(3, "TPE1", Latin("After"))}));
    raw.resize(raw.size() + 8, 0);
    const Bytes file = Cat({B("ID3"), Bytes{3, 0, 0x80}, Syncsafe(raw.size()), raw});
    const id3::detail::V2Tag tag = Parse(file);
    ASSERT_TRUE(tag.walked);
    f = id3::detail::V2Fields(tag);
    EXPECT_EQ(f.title, "\u00ff\u00e0\u00ff");
    EXPECT_EQ(f.artist, "After");
    EXPECT_EQ(tag.FileOffset(tag.frames[1].at), 25u); // after the zero put in after 0xFF 0xE0
}

// ---- the build ----

TEST(BuildV2, KeepsEveryOtherFrameAndReplacesTheFieldsInTheirPlace) {
    const Bytes apic = Frame(3, "APIC", Bytes(300, 0xAB), 0x0020);
    const Bytes comm = Frame(3, "COMM", Cat({Bytes{0}, B("deu"), Bytes{0}, B("old")}));
    const Bytes itun = Frame(3, "COMM", Cat({Bytes{0}, B("eng"), B("iTunNORM"), Bytes{0}, B("x")}));
    const Bytes file = Tag(3,
                           {Frame(3, "TIT2", Latin("Old")), apic, itun, comm,
                            Frame(3, "TIT2", Latin("Duplicate")), Frame(3, "TPE1", Latin("A"))},
                           64);
    const Bytes built = Built(file, {{Field::Title, "Neu \u00fc"},
                                     {Field::Comment, "New"},
                                     {Field::Artist, ""},
                                     {Field::Album, "Added"}});
    const id3::detail::V2Tag tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    ASSERT_EQ(tag.frames.size(), 5u);
    EXPECT_EQ(tag.total, Parse(file).total); // the padding takes up the difference
    EXPECT_EQ(
        FrameBytes(built, tag.frames[0]),
        Frame(3, "TIT2", Cat({Bytes{1}, id3::detail::Encode(Encoding::Utf16, "Neu \u00fc")})));
    EXPECT_EQ(FrameBytes(built, tag.frames[1]), apic);
    EXPECT_EQ(FrameBytes(built, tag.frames[2]), itun);
    // The comment keeps its place and language.
    EXPECT_EQ(FrameBytes(built, tag.frames[3]),
              Frame(3, "COMM", Cat({Bytes{0}, B("deu"), Bytes{0}, B("New")})));
    EXPECT_EQ(FrameBytes(built, tag.frames[4]), Frame(3, "TALB", Latin("Added")));
}

TEST(BuildV2, StoresTextAsEachVersionCan) {
    struct Case {
        int version;
        const char* value;
        Bytes body;
    };
    const Case cases[] = {
        {4, "ascii", Latin("ascii")},
        {4, "\u65e5", Cat({Bytes{3}, B("\u65e5")})},
        {3, "\u65e5", Cat({Bytes{1}, id3::detail::Encode(Encoding::Utf16, "\u65e5")})},
        {2, "\u00e9", Cat({Bytes{1}, id3::detail::Encode(Encoding::Utf16, "\u00e9")})},
    };
    for (const Case& c : cases) {
        const char* id = c.version == 2 ? "TT2" : "TIT2";
        const Bytes file = Tag(c.version, {Frame(c.version, id, Latin("x"))}, 32);
        const Bytes built = Built(file, {{Field::Title, c.value}});
        const id3::detail::V2Tag tag = Parse(built);
        ASSERT_EQ(tag.frames.size(), 1u) << c.version;
        EXPECT_EQ(tag.major, c.version);
        EXPECT_EQ(FrameBytes(built, tag.frames[0]), Frame(c.version, id, c.body)) << c.version;
    }
    // A new comment: no description, "eng".
    const Bytes built = Built(Tag(2, {}, 32), {{Field::Comment, "C"}});
    EXPECT_EQ(FrameBytes(built, Parse(built).frames.at(0)),
              Frame(2, "COM", Cat({Bytes{0}, B("eng"), Bytes{0}, B("C")})));
}

TEST(BuildV2, RecomputesTheExtendedHeaders) {
    const std::vector<Bytes> frames{Frame(3, "TIT2", Latin("Old")), Frame(3, "TPE1", Latin("A"))};
    // ID3v2.3 with CRC: padding size and the CRC of the frames.
    const Bytes ext23 = Cat({BigEndian(10), Bytes{0x80, 0}, BigEndian(40), BigEndian(0)});
    Bytes built = Built(Tag(3, frames, 40, 0x40, ext23), {{Field::Title, "Longer title"}});
    id3::detail::V2Tag tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    const auto be = [&](std::size_t at) {
        return std::uint32_t{built[at]} << 24 | std::uint32_t{built[at + 1]} << 16 |
               std::uint32_t{built[at + 2]} << 8 | built[at + 3];
    };
    EXPECT_EQ(be(10 + 6), tag.bodyEnd - tag.framesEnd);
    EXPECT_EQ(be(10 + 10),
              id3::detail::Crc32(built.data() + tag.framesStart, tag.framesEnd - tag.framesStart));

    // ID3v2.4 with an update flag and CRC: the CRC of the frames and the padding.
    const Bytes ext24 = Cat({Syncsafe(13), Bytes{1, 0x60, 0, 5}, Bytes(5, 0)});
    built =
        Built(Tag(4, {Frame(4, "TIT2", Latin("Old"))}, 40, 0x40, ext24), {{Field::Title, "New"}});
    tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    const std::uint32_t crc =
        id3::detail::Crc32(built.data() + tag.framesStart, tag.bodyEnd - tag.framesStart);
    EXPECT_EQ(Bytes(built.begin() + 18, built.begin() + 23),
              Cat({Bytes{std::uint8_t(crc >> 28)}, Syncsafe(crc & 0x0FFFFFFF)}));

    // A CRC flag without its data is refused.
    Built(Tag(4, {Frame(4, "TIT2", Latin("Old"))}, 40, 0x40, Cat({Syncsafe(6), Bytes{1, 0x20}})),
          {{Field::Title, "New"}}, id3::Result::Malformed);
}

TEST(BuildV2, SizesFootersGrowthAndUnsynchronisation) {
    // A footer: no padding, exactly the frames, the footer after them.
    const Bytes footer =
        Tag(4, {Frame(4, "TIT2", Latin("Old")), Frame(4, "TPOS", Latin("1/2"))}, 0, 0x10);
    Bytes built = Built(footer, {{Field::Title, "Longer"}});
    id3::detail::V2Tag tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    EXPECT_EQ(tag.total, footer.size() + 3);
    EXPECT_EQ(tag.framesEnd, tag.bodyEnd);
    EXPECT_EQ(Bytes(built.end() - 10, built.end() - 7), B("3DI"));
    EXPECT_EQ(FrameBytes(built, tag.frames[1]), Frame(4, "TPOS", Latin("1/2")));

    // Growth: the frames and 4096 bytes of padding; a new tag is ID3v2.4.
    const Bytes tight = Tag(3, {Frame(3, "TIT2", Latin("Old"))}, 0);
    EXPECT_EQ(Parse(Built(tight, {{Field::Title, "Longer"}})).total, 10 + 17 + 4096u);
    built = Built({}, {{Field::Title, "T"}});
    EXPECT_EQ(Parse(built).major, 4);
    EXPECT_EQ(built.size(), 10 + 12 + 4096u);

    // An unsynchronised ID3v2.3 tag: the new frame goes in unsynchronised, the kept one as it
    // was; with an extended header it is not written.
    Bytes raw = id3::detail::Unsynchronise(
        Cat({Frame(3, "TIT2", Latin("Old")), Frame(3, "TPE1", Latin("\xFF\xE0"))}));
    const Bytes kept(raw.begin() + 14, raw.end());
    raw.resize(raw.size() + 32, 0);
    const Bytes unsynced = Cat({B("ID3"), Bytes{3, 0, 0x80}, Syncsafe(raw.size()), raw});
    built = Built(unsynced, {{Field::Title, "\u00ff\u00ff"}});
    tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    EXPECT_EQ(id3::detail::V2Fields(tag).title, "\u00ff\u00ff");
    EXPECT_EQ(id3::detail::V2Fields(tag).artist, "\u00ff\u00e0");
    const std::uint64_t from = tag.FileOffset(tag.frames[1].at);
    EXPECT_EQ(Bytes(built.begin() + static_cast<std::ptrdiff_t>(from),
                    built.begin() + static_cast<std::ptrdiff_t>(from + kept.size())),
              kept);
    Bytes ext = Tag(3, {Frame(3, "TIT2", Latin("Old"))}, 8, 0xC0, Cat({BigEndian(6), Bytes(6, 0)}));
    Built(ext, {{Field::Title, "New"}}, id3::Result::Unsupported);

    // ID3v2.4 with big-endian frame sizes: a new frame is sized alike, the others kept.
    const Bytes plainSizes =
        Tag(4,
            {Cat({B("TALB"), BigEndian(0x91), Bytes{0, 0}, Latin(std::string(0x90, 'y'))}),
             Frame(4, "TIT2", Latin("Old"))},
            8);
    built = Built(plainSizes, {{Field::Title, std::string(0x90, 't')}});
    tag = Parse(built);
    ASSERT_TRUE(tag.walked);
    EXPECT_TRUE(tag.sizesBigEndian);
    EXPECT_EQ(id3::detail::V2Fields(tag).title, std::string(0x90, 't'));
    EXPECT_EQ(id3::detail::V2Fields(tag).album, std::string(0x90, 'y'));

    // ID3v2.4 with the unsynchronisation flag: each new frame carries its own flag.
    built = Built(Tag(4, {Frame(4, "TIT2", Latin("Old"), 0x0002)}, 16, 0x80),
                  {{Field::Title, "\u00ff\u00e0"}});
    tag = Parse(built);
    EXPECT_EQ(tag.frames.at(0).flags, 0x0002);
    EXPECT_EQ(id3::detail::V2Fields(tag).title, "\u00ff\u00e0");
}

// ---- the write, through the public API ----

// A file of the tag, 40 MPEG frames of 417 bytes (MPEG-1 Layer III, 128 kb/s, 44.1 kHz) and
// optionally an ID3v1 tag.
Bytes Mp3(const Bytes& tag, bool v1) {
    Bytes frame(417, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
    Bytes out = tag;
    for (int i = 0; i < 40; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    if (v1) {
        Bytes t(128, 0);
        std::memcpy(t.data(), "TAGOld", 6);
        t[127] = 255;
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

ino_t Inode(const std::string& path) {
    return twtest::Stat(path).st_ino;
}

TEST(InPlaceWrites, ChangeOneAlignedBlockOnlyElseTheFileIsReplaced) {
    ScratchDir dir;
    const Bytes picture = Frame(3, "APIC", Bytes(6000, 0x55));
    struct Case {
        const char* name;
        Bytes file;
        id3::Changes changes;
        bool inPlace;
    };
    const Case cases[] = {
        {"same size, first block",
         Mp3(Tag(3, {Frame(3, "TIT2", Latin("Old")), picture}, 64), false),
         {{Field::Title, "New"}},
         true},
        {"a frame after the picture, second block",
         Mp3(Tag(3, {picture, Frame(3, "TALB", Latin("Old"))}, 64), false),
         {{Field::Album, "Neu"}},
         true},
        {"a frame after a 2 MiB picture",
         Mp3(Tag(3, {Frame(3, "APIC", Bytes(2 << 20, 0x55)), Frame(3, "TALB", Latin("Old"))}, 64),
             false),
         {{Field::Album, "Neu"}},
         true},
        {"frames that move across blocks",
         Mp3(Tag(3, {Frame(3, "TIT2", Latin("Old")), picture}, 64), false),
         {{Field::Title, "Longer"}},
         false},
        {"the ID3v1 tag far from the change",
         Mp3(Tag(3, {Frame(3, "TIT2", Latin("Old"))}, 64), true),
         {{Field::Title, "New"}},
         false},
        {"a frame on both sides of a block boundary",
         Mp3(Tag(3, {Frame(3, "TXXX", Bytes(4063, 'x')), Frame(3, "TIT2", Latin("Old"))}, 64),
             false), // "Old" at 4094 to 4096
         {{Field::Title, "New"}},
         false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.PathOf(std::string(c.name) + ".mp3");
        twtest::WriteBytes(path, c.file);
        const ino_t before = Inode(path);
        ASSERT_EQ(id3::Write(path, c.changes), id3::Result::Ok) << c.name;
        EXPECT_EQ(Inode(path) == before, c.inPlace) << c.name;
        const Bytes after = twtest::ReadBytes(path);
        EXPECT_EQ(after.size(), c.file.size()) << c.name;
        id3::Fields fields;
        ASSERT_EQ(id3::Read(path, &fields, nullptr), id3::Result::Ok);
        EXPECT_EQ(fields[c.changes[0].first], c.changes[0].second) << c.name;
    }
    // A small file with its ID3v1 tag in the same block as the change: in place.
    const std::string small = dir.PathOf("small.mp3");
    const Bytes smallTag = Tag(3, {Frame(3, "TIT2", Latin("Old"))}, 64);
    Bytes tiny = Mp3(smallTag, true);
    tiny.erase(tiny.begin() + static_cast<std::ptrdiff_t>(smallTag.size() + 417 * 2),
               tiny.end() - 128);
    twtest::WriteBytes(small, tiny);
    const ino_t before = Inode(small);
    ASSERT_EQ(id3::Write(small, {{Field::Title, "New"}}), id3::Result::Ok);
    EXPECT_EQ(Inode(small), before);
    EXPECT_EQ(twtest::ReadBytes(small).size(), tiny.size());
}

TEST(InPlaceWrites, RestoreFollowsTheSameRule) {
    ScratchDir dir;
    const Bytes picture = Frame(3, "APIC", Bytes(6000, 0x55));
    for (const bool spread : {false, true}) {
        const std::string path = dir.PathOf(spread ? "spread.mp3" : "near.mp3");
        twtest::WriteBytes(
            path,
            Mp3(Tag(3, {Frame(3, "TIT2", Latin("Old")), picture, Frame(3, "TALB", Latin("Old"))},
                    64),
                false));
        const Bytes original = twtest::ReadBytes(path);
        id3::TagRegion region;
        ASSERT_EQ(id3::CaptureTagRegion(path, &region), id3::Result::Ok);
        id3::Changes changes{{Field::Title, "New"}};
        if (spread)
            changes.emplace_back(Field::Album, "Neu");
        ASSERT_EQ(id3::Write(path, changes), id3::Result::Ok);
        const ino_t before = Inode(path);
        ASSERT_EQ(id3::RestoreTagRegion(path, region, [](const struct stat&) { return true; }),
                  id3::Result::Ok);
        EXPECT_EQ(twtest::ReadBytes(path), original);
        EXPECT_EQ(Inode(path) == before, !spread) << spread;
    }
}

TEST(Refusals, NonZeroPaddingAndANoOpWriteNothing) {
    ScratchDir dir;
    Bytes tag = Tag(4, {Frame(4, "TIT2", Latin("Old"))}, 64);
    tag[tag.size() - 5] = 'j';
    const std::string junk = dir.PathOf("junk-padding.mp3");
    twtest::WriteBytes(junk, Mp3(tag, false));
    EXPECT_EQ(id3::Write(junk, {{Field::Title, "New"}}), id3::Result::Malformed);
    id3::Fields fields;
    EXPECT_EQ(id3::Read(junk, &fields, nullptr), id3::Result::Ok);
    EXPECT_EQ(fields.title, "Old");

    // A write of what the fields show, the genre by the table's name: the file is not touched.
    const std::string same = dir.PathOf("same.mp3");
    twtest::WriteBytes(same,
                       Mp3(Tag(3,
                               {Frame(3, "TIT2", Latin("Old")), Frame(3, "TCON", Latin("(8)")),
                                Frame(3, "TPE1", Latin(std::string_view("A\0B", 3)))},
                               64),
                           false));
    const Bytes before = twtest::ReadBytes(same);
    const char* const names[] = {"Blues", "Classic Rock", "Country", "Dance", "Disco",
                                 "Funk",  "Grunge",       "Hip-Hop", "Jazz"};
    id3::WriteOptions options;
    options.genreNames = names;
    options.genreCount = 9;
    const struct stat was = twtest::Stat(same);
    EXPECT_EQ(id3::Write(same,
                         {{Field::Title, "Old"}, {Field::Genre, "Jazz"}, {Field::Artist, "A / B"}},
                         nullptr, options),
              id3::Result::Ok);
    EXPECT_EQ(twtest::ReadBytes(same), before);
    EXPECT_EQ(twtest::Stat(same).st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(twtest::Stat(same).st_ino, was.st_ino);
}

// MPEG frames inside another format's file (MP3 in a WAV, a Musepack stream that looks like
// Layer I) are not an MP3 to tag: a tag put in front would damage the file.
TEST(Refusals, MpegFramesInsideAnotherFormatAreNotAnMp3) {
    ScratchDir dir;
    const Bytes audio = Mp3({}, false);
    for (const Bytes& head :
         {Cat({B("RIFF"), Bytes{0x10, 0x40, 0, 0}, B("WAVEfmt "), Bytes(24, 1)}),
          Cat({B("MP+"), Bytes{0x07}, Bytes(40, 2)}),
          Cat({Bytes{0, 0, 0, 0x20}, B("ftypM4A "), Bytes(20, 3)})}) {
        const std::string path = dir.PathOf("inside.mp3");
        twtest::WriteBytes(path, Cat({head, audio}));
        id3::Fields fields;
        EXPECT_EQ(id3::Read(path, &fields, nullptr), id3::Result::NotMpeg);
        EXPECT_EQ(id3::Write(path, {{Field::Title, "T"}}), id3::Result::NotMpeg);
        EXPECT_EQ(twtest::ReadBytes(path), Cat({head, audio}));
    }
    // The same frames after junk of no known format are found.
    const std::string junk = dir.PathOf("junk.mp3");
    twtest::WriteBytes(junk, Cat({B("junk before the audio"), audio}));
    EXPECT_EQ(id3::Write(junk, {{Field::Title, "T"}}), id3::Result::Ok);
}

} // namespace
