#include "platform/asf/metadata_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "support/asf_files.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using asf::Place;
using asf::Result;
using asf::Type;
using twtest::Bytes;
using twtest::Fixture;
using twtest::ScratchDir;
using twtest::Stored;
using twtest::WriteString;

using Guid = std::array<std::uint8_t, 16>;
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
constexpr Guid kPadding = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                           0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
constexpr Guid kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                     0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};

bool GuidAt(const Bytes& b, std::size_t at, const Guid& g) {
    return at + 16 <= b.size() && std::equal(g.begin(), g.end(), b.begin() + at);
}

// Offset of the first object with the GUID among the Header Object's children, or inside
// the Header Extension.
std::size_t FindObject(const Bytes& file, const Guid& guid, bool insideExtension = false) {
    const std::size_t end = twtest::HeaderSize(file);
    for (std::size_t pos = 30; pos < end; pos += twtest::Le(file, pos + 16, 8)) {
        if (insideExtension && GuidAt(file, pos, kHeaderExtension)) {
            const std::size_t heEnd = pos + twtest::Le(file, pos + 16, 8);
            for (std::size_t p = pos + 46; p < heEnd; p += twtest::Le(file, p + 16, 8)) {
                if (GuidAt(file, p, guid))
                    return p;
            }
        }
        if (!insideExtension && GuidAt(file, pos, guid))
            return pos;
    }
    throw std::runtime_error("object not found");
}

Bytes Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes Le64(std::uint64_t v) {
    Bytes b(8);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
}

struct Read {
    Result result;
    Type type = Type::Unknown;
    Bytes value;
};

Read ReadAttribute(const std::string& path, std::u16string_view name, std::uint16_t stream = 0) {
    asf::MetadataEditor editor;
    Read r{editor.Open(path), Type::Unknown, {}};
    if (r.result != Result::Ok)
        return r;
    asf::Value v;
    r.result = editor.GetAttributeByName(stream, name, &v);
    if (r.result == Result::Ok) {
        r.type = v.type;
        r.value.assign(v.data, v.data + v.size);
    }
    return r;
}

std::vector<asf::Attribute> List(const std::string& path) {
    asf::MetadataEditor editor;
    std::vector<asf::Attribute> all;
    EXPECT_EQ(editor.Open(path), Result::Ok);
    EXPECT_EQ(editor.GetAttributes(&all), Result::Ok);
    return all;
}

asf::HeaderInfo Info(const std::string& path) {
    asf::MetadataEditor editor;
    asf::HeaderInfo info;
    EXPECT_EQ(editor.Open(path), Result::Ok);
    EXPECT_EQ(editor.GetHeaderInfo(&info), Result::Ok);
    return info;
}

// ---- reading ----

struct ReadCase {
    const char* file;
    std::uint16_t stream;
    std::u16string_view name;
    Result result;
    Type type;
    Bytes value;
};

class ReadValues : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadValues, GivesTypeAndBytes) {
    const ReadCase& c = GetParam();
    const Read r = ReadAttribute(Fixture(c.file), c.name, c.stream);
    ASSERT_EQ(r.result, c.result);
    if (c.result == Result::Ok) {
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, ReadValues,
    testing::Values(
        ReadCase{"ffmpeg-tagged.wma", 0, u"Title", Result::Ok, Type::String,
                 Stored(u"Morning Light")},
        ReadCase{"ffmpeg-tagged.wma", 0, u"Author", Result::Ok, Type::String,
                 Stored(u"Aurora Lane")},
        ReadCase{"ffmpeg-tagged.wma", 0, u"WM/AlbumTitle", Result::Ok, Type::String,
                 Stored(u"First Album")},
        ReadCase{"ffmpeg-tagged.wma", 0, u"WM/TrackNumber", Result::Ok, Type::String, Stored(u"7")},
        // Names are case-sensitive: ffmpeg's "title" descriptor is its own attribute.
        ReadCase{"ffmpeg-tagged.wma", 0, u"title", Result::Ok, Type::String,
                 Stored(u"Morning Light")},
        ReadCase{"ffmpeg-tagged.wma", 0, u"TITLE", Result::NotFound, Type::Unknown, {}},
        // The five names come from the Content Description only; ffmpeg's comment is a
        // "Description" descriptor beside an empty field.
        ReadCase{"ffmpeg-tagged.wma", 0, u"Description", Result::NotFound, Type::Unknown, {}},
        ReadCase{"plain.wma", 0, u"Title", Result::NotFound, Type::Unknown, {}},
        ReadCase{"typed.wma", 0, u"WM/Track", Result::Ok, Type::Dword, {3, 0, 0, 0}},
        ReadCase{"typed.wma", 0, u"Test/True", Result::Ok, Type::Bool, {1, 0, 0, 0}},
        ReadCase{"typed.wma", 0, u"Test/False", Result::Ok, Type::Bool, {0, 0, 0, 0}},
        ReadCase{"typed.wma", 0, u"Test/Qword", Result::Ok, Type::Qword, Le64(2080000000)},
        ReadCase{"typed.wma", 0, u"Test/Word", Result::Ok, Type::Word, {0x01, 0x02}},
        ReadCase{"typed.wma",
                 0,
                 u"Test/Guid",
                 Result::Ok,
                 Type::Guid,
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        ReadCase{"typed.wma", 0, u"Test/Bytes", Result::Ok, Type::Binary, {1, 2, 3}},
        // The Extended Content Description comes before the Metadata Library.
        ReadCase{"typed.wma", 0, u"WM/Composer", Result::Ok, Type::String, Stored(u"First")},
        // A value past a 16-bit byte count is returned whole.
        ReadCase{"typed.wma", 0, u"Test/Big", Result::Ok, Type::String,
                 Stored(std::u16string(40000, u'x'))},
        // Stream 1 is not the file: its BOOL (2 bytes in the Metadata Object) reads as 32 bits.
        ReadCase{"typed.wma", 0, u"Test/Stream1", Result::NotFound, Type::Unknown, {}},
        ReadCase{"typed.wma", 1, u"Test/Stream1", Result::Ok, Type::Bool, {1, 0, 0, 0}},
        ReadCase{"simple-index.wma", 1, u"AspectRatioX", Result::Ok, Type::Dword, {1, 0, 0, 0}},
        // Play Duration 51,420,000 minus 3,100 ms of preroll.
        ReadCase{"plain.wma", 0, u"Duration", Result::Ok, Type::Qword, Le64(20420000)},
        ReadCase{"duration-208s.wma", 0, u"Duration", Result::Ok, Type::Qword, Le64(2080000000)},
        ReadCase{"broadcast.wma", 0, u"Duration", Result::NotFound, Type::Unknown, {}},
        ReadCase{"plain.wma", 0, u"Bitrate", Result::Ok, Type::Dword, Le32(128000)},
        ReadCase{"unknown-objects.wma", 0, u"Bitrate", Result::Ok, Type::Dword, Le32(80000)},
        ReadCase{"signed.wma", 0, u"Bitrate", Result::Ok, Type::Dword, Le32(128000)}));

struct BrokenCase {
    const char* file;
    Result result;
};

class BrokenFiles : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, FailToOpenCleanly) {
    asf::MetadataEditor editor;
    EXPECT_EQ(editor.Open(Fixture(GetParam().file)), GetParam().result);
    asf::Value v;
    EXPECT_EQ(editor.GetAttributeByName(0, u"Title", &v), Result::NotOpen);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenFiles,
                         testing::Values(BrokenCase{"empty.wma", Result::NotAsf},
                                         BrokenCase{"not-asf.wma", Result::NotAsf},
                                         BrokenCase{"truncated-header.wma", Result::Malformed},
                                         BrokenCase{"header-size-huge.wma", Result::Malformed},
                                         BrokenCase{"child-past-end.wma", Result::Malformed},
                                         BrokenCase{"count-millions.wma", Result::Malformed},
                                         BrokenCase{"no-such-file.wma", Result::OpenFailed},
                                         BrokenCase{"", Result::NotRegularFile})); // the folder

TEST(Open, ReportsTheSystemError) {
    asf::MetadataEditor editor;
    EXPECT_EQ(editor.Open(Fixture("no-such-file.wma")), Result::OpenFailed);
    EXPECT_EQ(editor.SystemError(), ENOENT);
}

TEST(Open, DoesNotHangOnAFifo) {
    ScratchDir dir;
    const std::string fifo = dir.PathOf("pipe.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    asf::MetadataEditor editor;
    EXPECT_NE(editor.Open(fifo), Result::Ok);
    EXPECT_NE(editor.Open(fifo, asf::Access::ReadWrite), Result::Ok);
}

// A damaged copy of a real file: every size, count and length is checked before it is used.
struct HostileCase {
    const char* what;
    const char* file;
    std::function<void(Bytes&)> damage;
    Result result;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.what;
}

class HostileHeaders : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileHeaders, AreRejectedOrReadSafely) {
    const HostileCase& c = GetParam();
    ScratchDir dir;
    Bytes bytes = twtest::ReadBytes(Fixture(c.file));
    c.damage(bytes);
    const std::string path = dir.PathOf("hostile.wma");
    twtest::WriteBytes(path, bytes);
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), c.result);
    if (c.result == Result::Ok) {
        const Bytes stored = Stored(u"safe");
        EXPECT_EQ(
            editor.SetAttribute(0, u"WM/AlbumTitle", Type::String, stored.data(), stored.size()),
            Result::Ok);
        EXPECT_EQ(editor.Flush(), Result::Ok);
        EXPECT_EQ(ReadAttribute(path, u"WM/AlbumTitle").value, stored);
    }
}

std::size_t At(const Bytes& b, const Guid& g, bool inside = false) {
    return FindObject(b, g, inside);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, HostileHeaders,
    testing::Values(
        HostileCase{"header size 2^64-1", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 16, 8, ~0ull); }, Result::Malformed},
        HostileCase{"header size 29", "plain.wma", [](Bytes& b) { twtest::SetLe(b, 16, 8, 29); },
                    Result::Malformed},
        HostileCase{"header size one past the file", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 16, 8, b.size() + 1); }, Result::Malformed},
        HostileCase{"header size 400 MB in a small file", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 16, 8, 400u << 20); }, Result::Malformed},
        HostileCase{"reserved byte not 1", "plain.wma", [](Bytes& b) { b[28] = 0; },
                    Result::Malformed},
        HostileCase{"child count 2^32-1", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 24, 4, 0xFFFFFFFF); }, Result::Malformed},
        HostileCase{"one child too many", "plain.wma", [](Bytes& b) { twtest::SetLe(b, 24, 4, 5); },
                    Result::Malformed},
        HostileCase{"one child too few", "plain.wma", [](Bytes& b) { twtest::SetLe(b, 24, 4, 3); },
                    Result::Malformed},
        HostileCase{"child size 0", "plain.wma", [](Bytes& b) { twtest::SetLe(b, 30 + 16, 8, 0); },
                    Result::Malformed},
        HostileCase{"child size 23", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 30 + 16, 8, 23); }, Result::Malformed},
        HostileCase{"child size 2^64-1", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, 30 + 16, 8, ~0ull); }, Result::Malformed},
        HostileCase{"no File Properties", "plain.wma",
                    [](Bytes& b) { b[At(b, kFileProperties)] ^= 0xFF; }, Result::Malformed},
        HostileCase{"File Properties too short", "plain.wma",
                    [](Bytes& b) {
                        const std::size_t fp = At(b, kFileProperties);
                        b.erase(b.begin() + fp + 96, b.begin() + fp + 104);
                        twtest::SetLe(b, fp + 16, 8, 96);
                        twtest::SetLe(b, 16, 8, twtest::HeaderSize(b) - 8);
                    },
                    Result::Malformed},
        HostileCase{
            "stream-specific length 2^32-1", "plain.wma",
            [](Bytes& b) { twtest::SetLe(b, At(b, kStreamProperties) + 64, 4, 0xFFFFFFFF); },
            Result::Malformed},
        HostileCase{"Content Description length past its end", "ffmpeg-tagged.wma",
                    [](Bytes& b) { twtest::SetLe(b, At(b, kContentDescription) + 24, 2, 0xFFFF); },
                    Result::Malformed},
        HostileCase{
            "descriptor count 65535", "ffmpeg-tagged.wma",
            [](Bytes& b) { twtest::SetLe(b, At(b, kExtendedContentDescription) + 24, 2, 0xFFFF); },
            Result::Malformed},
        HostileCase{
            "descriptor name past its end", "ffmpeg-tagged.wma",
            [](Bytes& b) { twtest::SetLe(b, At(b, kExtendedContentDescription) + 26, 2, 0xFFFF); },
            Result::Malformed},
        HostileCase{"descriptor value past its end", "ffmpeg-tagged.wma",
                    [](Bytes& b) {
                        const std::size_t d = At(b, kExtendedContentDescription) + 26;
                        twtest::SetLe(b, d + 2 + twtest::Le(b, d, 2) + 2, 2, 0xFFFF);
                    },
                    Result::Malformed},
        HostileCase{"Header Extension data size off by one", "plain.wma",
                    [](Bytes& b) { twtest::SetLe(b, At(b, kHeaderExtension) + 42, 4, 1); },
                    Result::Malformed},
        HostileCase{"nested object past the Header Extension", "typed.wma",
                    [](Bytes& b) { twtest::SetLe(b, At(b, kMetadata, true) + 16, 8, 1ull << 63); },
                    Result::Malformed},
        HostileCase{
            "metadata value length 2^32-1", "typed.wma",
            [](Bytes& b) { twtest::SetLe(b, At(b, kMetadata, true) + 26 + 8, 4, 0xFFFFFFFF); },
            Result::Malformed},
        HostileCase{
            "metadata library count 65535", "typed.wma",
            [](Bytes& b) { twtest::SetLe(b, At(b, kMetadataLibrary, true) + 24, 2, 0xFFFF); },
            Result::Malformed},
        HostileCase{"no Data Object after the header", "plain.wma",
                    [](Bytes& b) { b[twtest::HeaderSize(b)] ^= 0xFF; }, Result::Malformed},
        HostileCase{"file ends right after the header", "plain.wma",
                    [](Bytes& b) { b.resize(twtest::HeaderSize(b)); }, Result::Malformed},
        HostileCase{"header over 16 KiB cut short", "typed.wma", [](Bytes& b) { b.resize(20000); },
                    Result::Malformed},
        // Nested objects are not descended into: a Header Object GUID inside the Header
        // Extension is just an unknown object, kept as it is.
        HostileCase{"header nested in the Header Extension", "typed.wma",
                    [](Bytes& b) {
                        const std::size_t m = At(b, kMetadata, true);
                        std::copy_n(b.begin(), 16, b.begin() + m);
                    },
                    Result::Ok}));

// ---- writing ----

TEST(Write, InPlaceWhenThePaddingAbsorbsIt) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    const Bytes before = twtest::ReadBytes(path);
    const struct stat st = twtest::Stat(path);
    const asf::HeaderInfo old = Info(path);
    ASSERT_GT(old.paddingSize, 100u);

    ASSERT_EQ(WriteString(path, u"WM/AlbumTitle", u"High Tide, longer"), Result::Ok);

    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::Stat(path).st_ino, st.st_ino);
    EXPECT_EQ(after.size(), before.size());
    const asf::HeaderInfo now = Info(path);
    EXPECT_EQ(now.headerSize, old.headerSize);
    // "Low Tide" to "High Tide, longer": 9 more UTF-16 characters.
    EXPECT_EQ(now.paddingSize, old.paddingSize - 18);
    EXPECT_EQ(now.storedFileSize, old.storedFileSize); // the file's size did not change
    EXPECT_EQ(twtest::FromDataObject(after), twtest::FromDataObject(before));
    EXPECT_EQ(ReadAttribute(path, u"WM/AlbumTitle").value, Stored(u"High Tide, longer"));
    EXPECT_EQ(ReadAttribute(path, u"Title").value, Stored(u"Harbour Lights"));
}

TEST(Write, GrowingHeaderMakesANewFileWithPaddingAndKeepsPermissions) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const Bytes before = twtest::ReadBytes(path);

    ASSERT_EQ(WriteString(path, u"Title", u"Grown"), Result::Ok);

    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::Stat(path).st_mode & 07777, 0640u);
    const asf::HeaderInfo info = Info(path);
    // The new Content Description: 34 bytes and "Grown" with its NUL.
    EXPECT_EQ(info.headerSize, 394u + 34 + 12 + asf::kGrowthPadding);
    EXPECT_EQ(info.paddingSize, asf::kGrowthPadding);
    EXPECT_EQ(info.storedFileSize, after.size());
    EXPECT_EQ(after.size(), before.size() + 34 + 12 + asf::kGrowthPadding);
    EXPECT_EQ(twtest::FromDataObject(after), twtest::FromDataObject(before));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});

    // Later writes fit in place.
    const ino_t inode = twtest::Stat(path).st_ino;
    for (const char16_t* album : {u"A", u"A much longer album title than before", u"", u"B"}) {
        ASSERT_EQ(WriteString(path, u"WM/AlbumTitle", album), Result::Ok);
        EXPECT_EQ(twtest::Stat(path).st_ino, inode);
        EXPECT_EQ(twtest::ReadBytes(path).size(), after.size());
    }
    EXPECT_EQ(ReadAttribute(path, u"WM/AlbumTitle").value, Stored(u"B"));
    EXPECT_EQ(ReadAttribute(path, u"Title").value, Stored(u"Grown"));
}

TEST(Write, AGapTooSmallForPaddingMeansANewFile) {
    // ffmpeg writes no padding: two bytes shorter cannot be filled by a Padding Object.
    ScratchDir dir;
    const std::string path = dir.Copy("ffmpeg-tagged.wma");
    const ino_t inode = twtest::Stat(path).st_ino;
    ASSERT_EQ(WriteString(path, u"WM/Genre", u"Roc"), Result::Ok);
    EXPECT_NE(twtest::Stat(path).st_ino, inode);
    EXPECT_EQ(Info(path).paddingSize, asf::kGrowthPadding);
    EXPECT_EQ(ReadAttribute(path, u"WM/Genre").value, Stored(u"Roc"));
}

TEST(Write, SameSizeNeedsNoPadding) {
    ScratchDir dir;
    const std::string path = dir.Copy("ffmpeg-tagged.wma");
    const Bytes before = twtest::ReadBytes(path);
    const ino_t inode = twtest::Stat(path).st_ino;
    ASSERT_EQ(WriteString(path, u"WM/Genre", u"Jazz"), Result::Ok);
    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::Stat(path).st_ino, inode);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(Info(path).paddingSize, 0u);
    // Only the value's bytes differ.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        differing += after[i] != before[i];
    EXPECT_EQ(differing, 4u); // "Rock" -> "Jazz": the four low bytes; the high bytes stay 0
}

// Where the one stream-0 value of a name ends up after a write.
struct PlacementCase {
    const char* what;
    const char* file;
    std::u16string name;
    std::u16string value;
    Place place;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.what;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, LeavesOneCopyInTheRightPlace) {
    const PlacementCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Copy(c.file);
    const auto before = List(path);
    ASSERT_EQ(WriteString(path, c.name, c.value), Result::Ok);
    const auto after = List(path);

    const bool fieldName = c.place == Place::ContentDescription;
    auto fold = [](std::u16string s) {
        for (char16_t& ch : s)
            ch = (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
        return s;
    };
    auto same = [&](const asf::Attribute& a) {
        return a.stream == 0 && (fieldName ? fold(a.name) == fold(c.name) : a.name == c.name);
    };
    std::vector<asf::Attribute> copies;
    std::copy_if(after.begin(), after.end(), std::back_inserter(copies), same);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].place, c.place);
    EXPECT_EQ(copies[0].type, Type::String);
    EXPECT_EQ(copies[0].value, Stored(c.value));

    // Everything else is as it was, in the same order.
    std::vector<asf::Attribute> others, othersBefore;
    std::copy_if(after.begin(), after.end(), std::back_inserter(others), std::not_fn(same));
    std::copy_if(before.begin(), before.end(), std::back_inserter(othersBefore), std::not_fn(same));
    ASSERT_EQ(others.size(), othersBefore.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_EQ(others[i].name, othersBefore[i].name);
        EXPECT_EQ(others[i].place, othersBefore[i].place);
        EXPECT_EQ(others[i].value, othersBefore[i].value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Placement,
    testing::Values(
        PlacementCase{"a field into a new Content Description", "plain.wma", u"Title", u"New",
                      Place::ContentDescription},
        PlacementCase{"a field replaces ffmpeg's title descriptor too", "ffmpeg-tagged.wma",
                      u"Title", u"New", Place::ContentDescription},
        PlacementCase{"a field replaces ffmpeg's Author descriptor", "ffmpeg-tagged.wma", u"Author",
                      u"New", Place::ContentDescription},
        PlacementCase{"an empty field", "ffmpeg-tagged.wma", u"Description", u"",
                      Place::ContentDescription},
        PlacementCase{"a DWORD becomes a string where it was", "typed.wma", u"WM/Track", u"5",
                      Place::ExtendedContentDescription},
        PlacementCase{"the second value of a name is removed", "typed.wma", u"WM/Composer",
                      u"Third", Place::ExtendedContentDescription},
        PlacementCase{"a value in the Metadata Library stays there", "typed.wma", u"Test/Guid",
                      u"g", Place::MetadataLibrary},
        PlacementCase{"a stream-1 value is another attribute", "typed.wma", u"Test/Stream1", u"s",
                      Place::ExtendedContentDescription},
        PlacementCase{"a big value made small stays in the library", "typed.wma", u"Test/Big",
                      u"small", Place::MetadataLibrary},
        PlacementCase{"a new name", "plain.wma", u"New/Name", u"v",
                      Place::ExtendedContentDescription},
        PlacementCase{"a new value of 64 KiB or more", "plain.wma", u"New/Big",
                      std::u16string(32768, u'b'), Place::MetadataLibrary},
        PlacementCase{"a value grown past 64 KiB moves", "ffmpeg-tagged.wma", u"WM/AlbumTitle",
                      std::u16string(40000, u'a'), Place::MetadataLibrary},
        PlacementCase{"just under 64 KiB stays a descriptor", "ffmpeg-tagged.wma", u"WM/AlbumTitle",
                      std::u16string(32766, u'a'), Place::ExtendedContentDescription}));

TEST(Write, ComputedAttributesAreReadOnly) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    EXPECT_EQ(WriteString(path, u"Duration", u"1"), Result::ReadOnly);
    EXPECT_EQ(WriteString(path, u"Bitrate", u"1"), Result::ReadOnly);
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("plain.wma")));
}

TEST(Write, FieldsAboveTheirLimitAreRefused) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    EXPECT_EQ(WriteString(path, u"Title", std::u16string(32768, u't')), Result::TooLarge);
    EXPECT_EQ(WriteString(path, std::u16string(32767, u'n'), u"v"), Result::TooLarge);
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("plain.wma")));
}

TEST(Write, ASignedHeaderIsNotChanged) {
    ScratchDir dir;
    const std::string path = dir.Copy("signed.wma");
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
    const Bytes v = Stored(u"x");
    EXPECT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), v.size()), Result::Signed);
    EXPECT_EQ(editor.Flush(), Result::Ok);
    editor.Close();
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("signed.wma")));
    EXPECT_EQ(ReadAttribute(path, u"Duration").result, Result::Ok);
}

TEST(Write, UnknownAndProtectionObjectsAreKeptByteForByte) {
    ScratchDir dir;
    const std::string path = dir.Copy("unknown-objects.wma");
    const Bytes before = twtest::ReadBytes(path);
    const std::size_t hs = twtest::HeaderSize(before);
    auto objectBytes = [](const Bytes& b, std::size_t at) {
        return Bytes(b.begin() + at, b.begin() + at + twtest::Le(b, at + 16, 8));
    };
    // The last three children: Content Encryption, an unknown object, Stream Bitrate Properties.
    const std::size_t enc = FindObject(before, kContentEncryption);
    const Bytes kept(before.begin() + enc, before.begin() + hs);

    ASSERT_EQ(WriteString(path, u"Title", u"Kept"), Result::Ok);

    const Bytes after = twtest::ReadBytes(path);
    const std::size_t enc2 = FindObject(after, kContentEncryption);
    EXPECT_EQ(Bytes(after.begin() + enc2, after.begin() + enc2 + kept.size()), kept);
    EXPECT_EQ(objectBytes(after, FindObject(after, kStreamProperties)),
              objectBytes(before, FindObject(before, kStreamProperties)));
    EXPECT_EQ(after.size(), before.size()); // the 124 bytes of padding took the new field
    EXPECT_THROW(FindObject(after, kPadding, true), std::runtime_error);
    EXPECT_EQ(ReadAttribute(path, u"Bitrate").value, Le32(80000));
    EXPECT_EQ(twtest::FromDataObject(after), twtest::FromDataObject(before));
}

TEST(Write, BroadcastFileSizeFieldMovesByTheGrowth) {
    ScratchDir dir;
    const std::string path = dir.Copy("broadcast.wma");
    const asf::HeaderInfo before = Info(path);
    ASSERT_NE(before.storedFileSize, before.fileSize); // not valid in a broadcast file
    ASSERT_EQ(WriteString(path, u"WM/AlbumTitle", u"On Air"), Result::Ok);
    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(Info(path).storedFileSize, before.storedFileSize + (after.size() - before.fileSize));
    EXPECT_EQ(ReadAttribute(path, u"Duration").result, Result::NotFound);
    EXPECT_EQ(twtest::FromDataObject(after),
              twtest::FromDataObject(twtest::ReadBytes(Fixture("broadcast.wma"))));
}

// A file cut short in its data: File Size still gives the length it had, and players use the
// difference to see that it is cut. A write moves the field by the change of the file's size
// only, so the difference and the duration players report stay as they were.
TEST(Write, FileCutShortKeepsItsFileSizeDifference) {
    const std::u16string grown(3000, u'g'); // beyond the fixture's padding
    const struct {
        const char* what;
        std::u16string_view value;
        bool inPlace;
    } cases[] = {{"in place", u"Short", true}, {"growing", grown, false}};
    const std::string fixture = Fixture("truncated-data.wma");
    const asf::HeaderInfo cut = Info(fixture);
    ASSERT_LT(cut.fileSize, cut.storedFileSize);
    auto ffprobeDuration = [](const std::string& path) {
        return twtest::Run("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " +
                           twtest::ShellQuote(path));
    };
    const std::string duration = ffprobeDuration(fixture);
    ASSERT_FALSE(duration.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.Copy("truncated-data.wma");
        const ino_t inode = twtest::Stat(path).st_ino;
        ASSERT_EQ(WriteString(path, u"WM/AlbumTitle", c.value), Result::Ok);
        EXPECT_EQ(twtest::Stat(path).st_ino == inode, c.inPlace);
        const asf::HeaderInfo now = Info(path);
        EXPECT_EQ(now.fileSize == cut.fileSize, c.inPlace);
        EXPECT_EQ(now.storedFileSize - now.fileSize, cut.storedFileSize - cut.fileSize);
        EXPECT_EQ(ReadAttribute(path, u"Duration").value,
                  ReadAttribute(fixture, u"Duration").value);
        EXPECT_EQ(ffprobeDuration(path), duration);
        EXPECT_EQ(ReadAttribute(path, u"WM/AlbumTitle").value, Stored(c.value));
    }
}

TEST(Write, ThroughASymbolicLinkReplacesTheTarget) {
    ScratchDir dir;
    const std::string target = dir.Copy("plain.wma");
    const std::string link = dir.PathOf("link.wma");
    ASSERT_EQ(::symlink("plain.wma", link.c_str()), 0);
    ASSERT_EQ(WriteString(link, u"Title", u"Linked"), Result::Ok);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadAttribute(target, u"Title").value, Stored(u"Linked"));
}

TEST(Write, NeedsReadWriteAccessAStringAndStreamZero) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const Bytes v = Stored(u"x");
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path), Result::Ok);
    EXPECT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), v.size()), Result::ReadOnly);
    ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
    EXPECT_EQ(editor.SetAttribute(1, u"Title", Type::String, v.data(), v.size()),
              Result::Unsupported);
    EXPECT_EQ(editor.SetAttribute(0, u"Title", Type::Dword, v.data(), 4), Result::Unsupported);
    EXPECT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), 3), Result::Unsupported);
    EXPECT_EQ(editor.Flush(), Result::Ok);
    editor.Close();
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("plain.wma")));
}

TEST(Write, CloseWithoutFlushWritesNothing) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
        const Bytes v = Stored(u"x");
        ASSERT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), v.size()), Result::Ok);
    }
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("plain.wma")));
}

TEST(Write, SeveralChangesInOneFlush) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma");
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
    for (const char16_t* name : {u"Title", u"WM/Track", u"WM/Genre"}) {
        const Bytes v = Stored(name);
        ASSERT_EQ(editor.SetAttribute(0, name, Type::String, v.data(), v.size()), Result::Ok);
    }
    ASSERT_EQ(editor.Flush(), Result::Ok);
    // The editor goes on with the header it wrote.
    asf::Value v;
    ASSERT_EQ(editor.GetAttributeByName(0, u"WM/Genre", &v), Result::Ok);
    EXPECT_EQ(Bytes(v.data, v.data + v.size), Stored(u"WM/Genre"));
    editor.Close();
    for (const char16_t* name : {u"Title", u"WM/Track", u"WM/Genre"})
        EXPECT_EQ(ReadAttribute(path, name).value, Stored(name));
}

TEST(Write, AFileChangedSinceOpenIsNotWritten) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
    const Bytes v = Stored(u"x");
    ASSERT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), v.size()), Result::Ok);
    Bytes changed = twtest::ReadBytes(path);
    changed.push_back(0);
    twtest::WriteBytes(path, changed);
    EXPECT_EQ(editor.Flush(), Result::FileChanged);
    EXPECT_EQ(twtest::ReadBytes(path), changed);
}

// ---- crash safety ----

// Lets the first `limit` bytes through, then fails: the write that crosses the limit stores
// what fits and reports it, the next one fails with `error`. Transient failures let later
// writes through again (so that the original bytes can be put back).
class FailingIo : public asf::FileIo {
public:
    FailingIo(std::size_t limit, int error, bool persistent)
        : limit_(limit), error_(error), persistent_(persistent) {}

    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        ++writes;
        if (tripped_ && !persistent_)
            return asf::FileIo::PWrite(fd, data, size, offset);
        if (written_ >= limit_) {
            tripped_ = true;
            errno = error_;
            return -1;
        }
        const std::size_t n = std::min(size, limit_ - written_);
        const ssize_t done = asf::FileIo::PWrite(fd, data, n, offset);
        if (done > 0)
            written_ += static_cast<std::size_t>(done);
        return done;
    }
    int Sync(int fd) override {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return asf::FileIo::Sync(fd);
    }
    int Rename(const char* from, const char* to) override {
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return asf::FileIo::Rename(from, to);
    }

    bool failSync = false;
    bool failRename = false;
    int writes = 0;

private:
    std::size_t limit_;
    int error_;
    bool persistent_;
    std::size_t written_ = 0;
    bool tripped_ = false;
};

// Where a growing write of "Never written" as Title into plain.wma fails: after nothing, a
// byte, part of the header, the whole new header, a little and half of the data, all but the
// last byte of the new file.
enum class FailPoint { Start, OneByte, InHeader, AfterHeader, IntoData, InData, BeforeLastByte };

class GrowingWriteFails : public testing::TestWithParam<FailPoint> {};

constexpr std::u16string_view kNeverWritten = u"Never written";

std::size_t BytesBefore(FailPoint point) {
    const Bytes plain = twtest::ReadBytes(Fixture("plain.wma"));
    const std::size_t oldHeader = twtest::HeaderSize(plain);
    // The new Content Description: its fixed 34 bytes and the title with its NUL.
    const std::size_t header =
        oldHeader + 34 + 2 * (kNeverWritten.size() + 1) + asf::kGrowthPadding;
    const std::size_t file = header + (plain.size() - oldHeader);
    switch (point) {
    case FailPoint::Start:
        return 0;
    case FailPoint::OneByte:
        return 1;
    case FailPoint::InHeader:
        return oldHeader / 2;
    case FailPoint::AfterHeader:
        return header;
    case FailPoint::IntoData:
        return header + 512;
    case FailPoint::InData:
        return (header + file) / 2;
    case FailPoint::BeforeLastByte:
        return file - 1;
    }
    return 0;
}

TEST_P(GrowingWriteFails, LeavesTheOriginalAsItWas) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const Bytes before = twtest::ReadBytes(path);
    const ino_t inode = twtest::Stat(path).st_ino;
    FailingIo disk(BytesBefore(GetParam()), ENOSPC, true); // a full disk stays full
    EXPECT_EQ(WriteString(path, u"Title", kNeverWritten, &disk), Result::WriteFailed);
    EXPECT_EQ(twtest::ReadBytes(path), before);
    EXPECT_EQ(twtest::Stat(path).st_ino, inode);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});
}

INSTANTIATE_TEST_SUITE_P(AfterBytes, GrowingWriteFails,
                         testing::Values(FailPoint::Start, FailPoint::OneByte, FailPoint::InHeader,
                                         FailPoint::AfterHeader, FailPoint::IntoData,
                                         FailPoint::InData, FailPoint::BeforeLastByte));

TEST(GrowingWrite, FailedSyncOrRenameLeavesTheOriginal) {
    for (const bool sync : {true, false}) {
        ScratchDir dir;
        const std::string path = dir.Copy("plain.wma");
        FailingIo io(SIZE_MAX, 0, false);
        io.failSync = sync;
        io.failRename = !sync;
        EXPECT_EQ(WriteString(path, u"Title", u"x", &io), Result::WriteFailed);
        EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("plain.wma")));
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});
    }
}

class InPlaceWriteFails : public testing::TestWithParam<std::size_t> {};

TEST_P(InPlaceWriteFails, PutsTheOriginalBytesBack) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    const Bytes before = twtest::ReadBytes(path);
    FailingIo io(GetParam(), EIO, false);
    EXPECT_EQ(WriteString(path, u"WM/AlbumTitle", u"Never written", &io), Result::WriteFailed);
    EXPECT_EQ(twtest::ReadBytes(path), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"mutagen-tagged.wma"});
}

INSTANTIATE_TEST_SUITE_P(AfterBytes, InPlaceWriteFails, testing::Values(0, 1, 10, 100));

TEST(InPlaceWrite, ADeviceThatStopsWritingIsReportedAsDamage) {
    // No overwrite can undo itself when the device accepts nothing more; the editor says so
    // rather than claiming the file is as it was.
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    FailingIo io(10, EIO, true);
    EXPECT_EQ(WriteString(path, u"WM/AlbumTitle", u"Never written", &io), Result::Damaged);
}

TEST(InPlaceWrite, IsOneWriteOfTheChangedBytes) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    FailingIo io(SIZE_MAX, 0, false);
    ASSERT_EQ(WriteString(path, u"WM/Year", u"2000", &io), Result::Ok);
    EXPECT_EQ(io.writes, 1);
    ASSERT_EQ(WriteString(path, u"WM/Year", u"2000", &io), Result::Ok);
    EXPECT_EQ(io.writes, 1); // the same value again: nothing to write
}

} // namespace
