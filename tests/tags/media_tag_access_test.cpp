#include "tags/media_tag_access.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/asf/metadata_editor.h"
#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"

namespace {

using asf::Type;
using twtest::Bytes;
using twtest::Fixture;
using twtest::ScratchDir;

// ---- typed value to text ----

struct TextCase {
    const char* what;
    Type type;
    Bytes value;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

class ValueText : public testing::TestWithParam<TextCase> {};

TEST_P(ValueText, FollowsTheTypeTable) {
    const TextCase& c = GetParam();
    EXPECT_EQ(AttributeValueToText(static_cast<int>(c.type),
                                   c.value.empty() ? nullptr : c.value.data(), c.value.size()),
              c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ValueText,
    testing::Values(TextCase{"DWORD", Type::Dword, {3, 0, 0, 0}, "3"},
                    TextCase{"largest DWORD", Type::Dword, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
                    TextCase{"string", Type::String, {'A', 0, 0xE9, 0, 0, 0}, "A\xC3\xA9"},
                    TextCase{"string without its NUL", Type::String, {'A', 0, 'B', 0}, "AB"},
                    TextCase{"string with no buffer", Type::String, {}, ""},
                    TextCase{"binary", Type::Binary, {1, 2, 3}, ""},
                    TextCase{"BOOL true", Type::Bool, {1, 0, 0, 0}, "true"},
                    TextCase{"BOOL any non-zero", Type::Bool, {0, 0, 0, 0x80}, "true"},
                    TextCase{"BOOL false", Type::Bool, {0, 0, 0, 0}, "false"},
                    TextCase{
                        "QWORD", Type::Qword, {0x00, 0x48, 0xFA, 0x7B, 0, 0, 0, 0}, "2080000000"},
                    TextCase{"largest QWORD", Type::Qword, Bytes(8, 0xFF), "18446744073709551615"},
                    TextCase{"WORD", Type::Word, {0x01, 0x02}, "513"},
                    TextCase{"largest WORD", Type::Word, {0xFF, 0xFF}, "65535"},
                    TextCase{"GUID 00 to 0F",
                             Type::Guid,
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                             "706050403020100f0e0d0c0b0a0908"},
                    TextCase{"GUID of zeros", Type::Guid, Bytes(16, 0), "00"},
                    TextCase{"unknown type", static_cast<Type>(7), {1, 0, 0, 0}, ""},
                    TextCase{"negative type", Type::Unknown, {1, 0, 0, 0}, ""},
                    // Shorter than its type: nothing is read past the end.
                    TextCase{"short DWORD", Type::Dword, {3, 0}, ""},
                    TextCase{"short QWORD", Type::Qword, {1, 2, 3, 4}, ""},
                    TextCase{"short GUID", Type::Guid, Bytes(15, 1), ""}));

// ---- reading and writing files ----

// Cases worth pinning: what a call on a real file gives.
struct FileCase {
    const char* what;
    const char* fixture;
    std::function<std::string(const std::string& path)> call;
    std::string text;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.what;
}

class OnFiles : public testing::TestWithParam<FileCase> {};

TEST_P(OnFiles, GiveTheText) {
    ScratchDir dir;
    const std::string path = dir.Copy(GetParam().fixture);
    EXPECT_EQ(GetParam().call(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnFiles,
    testing::Values(
        FileCase{"an absent attribute", "plain.wma",
                 [](auto& p) { return CMediaTagAccess().GetAlbum(p); }, ""},
        FileCase{"an unopenable file", "not-asf.wma",
                 [](auto& p) { return CMediaTagAccess().GetDuration(p); }, ""},
        FileCase{"a file that is not there", "plain.wma",
                 [](auto& p) { return CMediaTagAccess().GetTitle(p + ".gone"); }, ""},
        FileCase{"a DWORD track", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetTrack(p); }, "3"},
        FileCase{"the track set as a string", "typed.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetTrack(p, "4");
                     asf::MetadataEditor editor;
                     asf::Value v;
                     editor.Open(p);
                     editor.GetAttributeByName(0, u"WM/Track", &v);
                     return std::string(asf::TypeName(v.type)) + " " +
                            CMediaTagAccess().GetTrack(p);
                 },
                 "STRING 4"},
        // WM/TrackNumber, which other players read and write, wins over the legacy WM/Track.
        FileCase{"only WM/TrackNumber, a string", "track-number-string.wma",
                 [](auto& p) { return CMediaTagAccess().GetTrack(p); }, "6/15"},
        FileCase{"only WM/TrackNumber, a DWORD", "track-number-dword.wma",
                 [](auto& p) { return CMediaTagAccess().GetTrack(p); }, "6"},
        FileCase{"both, disagreeing", "track-both.wma",
                 [](auto& p) { return CMediaTagAccess().GetTrack(p); }, "6/15"},
        FileCase{"a write sets both, as strings, in one header write", "track-both.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetTrack(p, "9");
                     const auto tags = twtest::MutagenTags(p);
                     return tags.at("WM/Track") + " " + tags.at("WM/TrackNumber") + " " +
                            CMediaTagAccess().GetTrack(p);
                 },
                 "9 9 9"},
        FileCase{"an empty track writes both empty", "track-number-dword.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetTrack(p, "");
                     const auto tags = twtest::MutagenTags(p);
                     return "[" + tags.at("WM/Track") + "][" + tags.at("WM/TrackNumber") + "]" +
                            CMediaTagAccess().GetTrack(p);
                 },
                 "[][]"},
        FileCase{"BOOL true", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/True"); },
                 "true"},
        FileCase{"BOOL false", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/False"); },
                 "false"},
        FileCase{"the GUID", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/Guid"); },
                 "706050403020100f0e0d0c0b0a0908"},
        FileCase{"a QWORD", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/Qword"); },
                 "2080000000"},
        FileCase{"a WORD", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/Word"); }, "513"},
        FileCase{"binary bytes", "typed.wma",
                 [](auto& p) { return CMediaTagAccess().GetAttributeText(p, "Test/Bytes"); }, ""},
        FileCase{"208 seconds", "duration-208s.wma",
                 [](auto& p) { return CMediaTagAccess().GetDuration(p); }, "2080000000"},
        FileCase{"128 kb/s", "plain.wma", [](auto& p) { return CMediaTagAccess().GetBitrate(p); },
                 "128000"},
        FileCase{"a broadcast file has no length", "broadcast.wma",
                 [](auto& p) { return CMediaTagAccess().GetDuration(p); }, ""},
        FileCase{"an empty title set and read back", "ffmpeg-tagged.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetTitle(p, "");
                     asf::MetadataEditor editor;
                     asf::Value v;
                     editor.Open(p);
                     // The attribute exists: its value is the NUL alone.
                     const asf::Result r = editor.GetAttributeByName(0, u"Title", &v);
                     return std::string(asf::ResultText(r)) + " " + std::to_string(v.size) + " [" +
                            CMediaTagAccess().GetTitle(p) + "]";
                 },
                 "no error 2 []"},
        FileCase{"a value past 64 KiB read whole", "typed.wma",
                 [](auto& p) {
                     return std::to_string(
                         CMediaTagAccess().GetAttributeText(p, "Test/Big").size());
                 },
                 "40000"},
        FileCase{"a long value written and read", "plain.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetAlbum(p, std::string(70000, 'a'));
                     return std::to_string(CMediaTagAccess().GetAlbum(p).size());
                 },
                 "70000"},
        FileCase{"non-ASCII text", "plain.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetArtist(
                         p, "\xC3\x89lodie \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5");
                     return CMediaTagAccess().GetArtist(p);
                 },
                 "\xC3\x89lodie \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5"},
        // Invalid UTF-8 is stored as U+FFFD, never as broken UTF-16.
        FileCase{"invalid UTF-8 text", "mutagen-tagged.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetComment(p, "\xFF ok \xC3");
                     return CMediaTagAccess().GetComment(p) + "|" + CMediaTagAccess().GetTitle(p);
                 },
                 "\xEF\xBF\xBD ok \xEF\xBF\xBD|Harbour Lights"},
        FileCase{"Duration cannot be written", "plain.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetAttributeText(p, "Duration", "1");
                     return CMediaTagAccess().GetDuration(p);
                 },
                 "20420000"},
        FileCase{"a signed file is not written", "signed.wma",
                 [](auto& p) {
                     CMediaTagAccess().SetTitle(p, "Signed");
                     return CMediaTagAccess().GetTitle(p) + "|" + CMediaTagAccess().GetBitrate(p);
                 },
                 "|128000"}));

TEST(TagAccess, WritesToAnUnopenableFileChangeNothing) {
    ScratchDir dir;
    for (const char* fixture : {"not-asf.wma", "truncated-header.wma", "empty.wma"}) {
        const std::string path = dir.Copy(fixture);
        const Bytes before = twtest::ReadBytes(path);
        for (const TagField& f : kTagFields) {
            EXPECT_EQ((CMediaTagAccess().*f.getter)(path), "") << fixture << " " << f.attribute;
            if (f.setter)
                (CMediaTagAccess().*f.setter)(path, "value");
        }
        EXPECT_EQ(twtest::ReadBytes(path), before) << fixture;
    }
}

TEST(TagAccess, ARefusedValueChangesNoByte) {
    // The flush that follows a refused set finds nothing to write, not even the padding that
    // a write would move (this file keeps its padding inside the Header Extension).
    ScratchDir dir;
    const std::string path = dir.Copy("unknown-objects.wma");
    CMediaTagAccess().SetTitle(path, std::string(40000, 't'));
    CMediaTagAccess().SetAttributeText(path, "Bitrate", "1");
    EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(Fixture("unknown-objects.wma")));
}

TEST(TagAccess, PathsAreRawBytes) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma", "\xFF\xFE name.wma");
    CMediaTagAccess().SetAlbum(path, "Bytes");
    EXPECT_EQ(CMediaTagAccess().GetAlbum(path), "Bytes");
}

TEST(TagAccess, AReadOnlyFileIsNotChanged) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write read-only files";
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CMediaTagAccess().SetTitle(path, "Changed");
    EXPECT_EQ(CMediaTagAccess().GetTitle(path), "Harbour Lights");
}

TEST(TagAccess, ReportsResultsBehindTheTextCalls) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    std::string text = "stale";
    const TagResult gone = ReadAttributeText(path + ".gone", "Title", &text);
    EXPECT_EQ(gone.status, TagStatus::OpenFailed);
    EXPECT_EQ(gone.systemError, ENOENT);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadAttributeText(path, "Title", &text).status, TagStatus::NotFound);
    EXPECT_EQ(WriteAttributeText(path, "Bitrate", "1").status, TagStatus::ReadOnly);
    EXPECT_EQ(WriteAttributeText(path, "Title", "x").status, TagStatus::Ok);
    EXPECT_EQ(ReadAttributeText(path, "Title", &text).status, TagStatus::Ok);
    EXPECT_EQ(text, "x");
}

// ---- the field table ----

TEST(TagFields, HaveASetterExactlyWhenTheirAttributeCanBeWritten) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    for (const TagField& f : kTagFields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(WriteAttributeText(path, f.attribute, "1").Ok(), f.setter != nullptr);
    }
}

TEST(TagFields, AccessorsUseTheirAttribute) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    for (const TagField& f : kTagFields) {
        if (f.setter)
            (CMediaTagAccess().*f.setter)(path, std::string("v:") + f.attribute);
    }
    for (const TagField& f : kTagFields) {
        SCOPED_TRACE(f.attribute);
        const std::string text = (CMediaTagAccess().*f.getter)(path);
        EXPECT_EQ(text, CMediaTagAccess().GetAttributeText(path, f.attribute));
        if (f.setter) {
            EXPECT_EQ(text, std::string("v:") + f.attribute);
        }
    }
}

} // namespace
