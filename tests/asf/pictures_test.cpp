// The WM/Picture listing of a header beyond the first read: opened with ReadPictureHeads it reads
// no picture data (only the one picture ReadPicture gives), lists what a whole read lists and
// writes nothing.
#include "platform/asf/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using asf::Access;
using asf::Result;
using twtest::Bytes;
using twtest::ScratchDir;

Bytes Data(std::size_t size, std::uint8_t seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 2654435761u >> 11) + seed);
    return b;
}

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii)
        out += {c, '\0'};
    return out;
}

void Add(const std::string& path, int type, const std::string& description, const Bytes& data) {
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, Access::ReadWrite), Result::Ok);
    ASSERT_EQ(asf::SetPicture(editor, {type, "image/jpeg", description, data}), Result::Ok);
    ASSERT_EQ(editor.FlushAndClose(), Result::Ok);
}

// Replaces the only occurrence of each from in the file by its to (of the same length).
void Patch(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
    Bytes b = twtest::ReadBytes(path);
    const std::string s(b.begin(), b.end());
    for (const auto& [from, to] : edits) {
        const std::size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(s.find(from, at + 1), std::string::npos);
        std::memcpy(b.data() + at, to.data(), to.size());
    }
    twtest::WriteBytes(path, b);
}

std::string Le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

constexpr std::size_t kLarge = 300000, kLong = 100000, kDamaged = 90000;
const std::string kLongDescription(1500, 'd'); // 3 KB of UTF-16: beyond the head's first read

// mutagen's front cover in the Extended Content Description and its back cover in the Metadata
// Library, then there a large one, one with a long description and one whose data length runs
// past its value (not a picture); with metadata, the GUIDs of the (empty) Metadata Object and the
// Library swapped, so that the Metadata Object holds them.
std::string MakeFile(const ScratchDir& dir, bool metadata) {
    const std::string path = dir.Copy("pictures/two.wma", metadata ? "m.wma" : "l.wma");
    Add(path, 6, "Large", Data(kLarge, 1));
    Add(path, 5, kLongDescription, Data(kLong, 2));
    Add(path, 7, "Damaged", Data(kDamaged, 3));
    const std::string head = Utf16("image/jpeg") + std::string(2, '\0') + Utf16("Damaged");
    Patch(path, {{'\x07' + Le32(kDamaged) + head, '\x07' + Le32(kDamaged + 1) + head}});
    if (metadata) {
        const std::string library(
            "\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 16);
        const std::string object("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA",
                                 16);
        Patch(path, {{library, object}, {object, library}});
    }
    return path;
}

std::string Shown(const std::vector<asf::PictureInfo>& pictures) {
    std::string out;
    for (const asf::PictureInfo& p : pictures)
        out += std::to_string(p.type) + " " + p.mime + " " + std::to_string(p.size) + " " +
               asf::PlaceName(p.place) + " " + p.description.substr(0, 8) + " " +
               std::to_string(p.description.size()) + ";";
    return out;
}

std::vector<asf::PictureInfo> Listed(const std::string& path, Access access) {
    asf::MetadataEditor editor;
    std::vector<asf::PictureInfo> pictures;
    EXPECT_EQ(editor.Open(path, access), Result::Ok);
    EXPECT_EQ(asf::ListPictures(editor, &pictures), Result::Ok);
    return pictures;
}

asf::PictureData Read(const std::string& path, Access access, std::size_t index) {
    asf::MetadataEditor editor;
    asf::PictureData picture;
    EXPECT_EQ(editor.Open(path, access), Result::Ok);
    EXPECT_EQ(asf::ReadPicture(editor, index, &picture), Result::Ok) << index;
    return picture;
}

TEST(PictureHeads, ListAndReadAsTheWholeHeaderWithoutTheOtherPicturesData) {
    for (const bool metadata : {false, true}) {
        SCOPED_TRACE(metadata ? "Metadata Object" : "Metadata Library");
        ScratchDir dir;
        const std::string path = MakeFile(dir, metadata);
        const std::string place = metadata ? "Metadata" : "MetadataLibrary";
        const std::vector<asf::PictureInfo> whole = Listed(path, Access::Read);
        EXPECT_EQ(Shown(whole), "3 image/jpeg 310 ExtendedContentDescription Front 5;"
                                "4 image/png 83 " +
                                    place + " Back 4;6 image/jpeg 300000 " + place +
                                    " Large 5;5 image/jpeg 100000 " + place + " dddddddd 1500;");

        const std::uint64_t before = twtest::BytesReadSoFar();
        const std::vector<asf::PictureInfo> heads = Listed(path, Access::ReadPictureHeads);
        EXPECT_LT(twtest::BytesReadSoFar() - before, std::uint64_t{64} << 10);
        EXPECT_EQ(Shown(heads), Shown(whole));
        EXPECT_EQ(heads[3].description, kLongDescription);

        for (std::size_t i = 0; i < whole.size(); ++i) {
            const std::uint64_t from = twtest::BytesReadSoFar();
            const asf::PictureData read = Read(path, Access::ReadPictureHeads, i);
            EXPECT_LT(twtest::BytesReadSoFar() - from, whole[i].size + (64 << 10)) << i;
            const asf::PictureData expected = Read(path, Access::Read, i);
            EXPECT_EQ(read.data, expected.data) << i;
            EXPECT_EQ(read.description, expected.description) << i;
            EXPECT_EQ(read.type, expected.type) << i;
        }
        EXPECT_EQ(Read(path, Access::ReadPictureHeads, 2).data, Data(kLarge, 1));
    }
}

// Opened for the heads, the file is not written, and a capture of its heads is never restored
// into the file, which stays as it was.
TEST(PictureHeads, NothingIsWritten) {
    ScratchDir dir;
    const std::string path = MakeFile(dir, false);
    const Bytes old = twtest::ReadBytes(path);
    asf::Capture heads;
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path, Access::ReadPictureHeads), Result::Ok);
        EXPECT_EQ(asf::SetPicture(editor, {3, "image/png", "", Data(10, 0)}), Result::ReadOnly);
        EXPECT_EQ(asf::RemovePicture(editor, 0), Result::ReadOnly);
        ASSERT_EQ(editor.CaptureAttributes({asf::kPictureName}, &heads), Result::Ok);
        EXPECT_EQ(editor.FlushAndClose(), Result::Ok);
    }
    ASSERT_EQ(heads.entries.size(), 5u);
    EXPECT_GT(heads.entries[2].unread, 0u);
    EXPECT_EQ(heads.entries[2].value.size() + heads.entries[2].unread, kLarge + 39);
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, Access::ReadWrite), Result::Ok);
    EXPECT_EQ(editor.RestoreAttributes(heads), Result::Unsupported);
    EXPECT_EQ(editor.FlushAndClose(), Result::Ok);
    EXPECT_EQ(twtest::ReadBytes(path), old);
}

// The data read after the open comes from the header read at open, or not at all.
TEST(PictureHeads, AFileChangedSinceTheOpenGivesNoData) {
    ScratchDir dir;
    const std::string path = MakeFile(dir, false);
    asf::MetadataEditor editor;
    ASSERT_EQ(editor.Open(path, Access::ReadPictureHeads), Result::Ok);
    Bytes grown = twtest::ReadBytes(path);
    grown.push_back(0);
    twtest::WriteBytes(path, grown); // in place: the same file, one byte longer
    asf::PictureData picture;
    EXPECT_EQ(asf::ReadPicture(editor, 0, &picture), Result::Ok); // held whole
    EXPECT_EQ(asf::ReadPicture(editor, 2, &picture), Result::FileChanged);
    EXPECT_TRUE(picture.data.empty());
}

} // namespace
