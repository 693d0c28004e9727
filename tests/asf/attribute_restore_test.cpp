// RemoveAttribute, CaptureAttributes and RestoreAttributes: removal of every copy of a name, and
// a capture that puts the attribute lists back exactly after writes of the captured names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/asf/metadata_editor.h"
#include "support/asf_files.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using asf::Result;
using twtest::Bytes;
using twtest::ScratchDir;

// The attribute names the main window edits, WM/TrackNumber written beside WM/Track.
const std::vector<std::u16string> kTagNames = {u"Title",          u"Author",      u"WM/AlbumTitle",
                                               u"WM/Year",        u"Description", u"WM/Track",
                                               u"WM/TrackNumber", u"WM/Genre"};

std::vector<asf::Attribute> Attributes(const std::string& path) {
    asf::MetadataEditor editor;
    EXPECT_EQ(editor.Open(path), Result::Ok) << path;
    std::vector<asf::Attribute> list;
    editor.GetAttributes(&list);
    return list;
}

// Every attribute as a line: place, stream, language, name, type and value bytes in hex.
std::string Describe(const std::vector<asf::Attribute>& list) {
    std::string out;
    for (const asf::Attribute& a : list) {
        out += std::string(asf::PlaceName(a.place)) + " " + std::to_string(a.stream) + " " +
               std::to_string(a.language) + " ";
        for (char16_t c : a.name)
            out += c < 0x80 ? static_cast<char>(c) : '?';
        out += std::string(" ") + asf::TypeName(a.type) + " ";
        for (std::uint8_t b : a.value)
            out += "0123456789abcdef"[b >> 4] + std::string(1, "0123456789abcdef"[b & 15]);
        out += "\n";
    }
    return out;
}

// The header's objects in order, every Padding Object left out, the Header Extension's children
// listed after its fixed part without its sizes, and the File Properties' File Size cleared (it
// moves with the header's size): what a restore must give back byte for byte.
std::vector<Bytes> Objects(const Bytes& file) {
    static const Bytes padding = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                  0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
    static const Bytes extension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    static const Bytes fileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    auto is = [&](std::size_t at, const Bytes& guid) {
        return std::equal(guid.begin(), guid.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    };
    auto slice = [&](std::size_t from, std::size_t to) {
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
                     file.begin() + static_cast<std::ptrdiff_t>(to));
    };
    std::vector<Bytes> out;
    const std::size_t end = twtest::HeaderSize(file);
    for (std::size_t pos = 30; pos < end;) {
        const std::size_t size = twtest::Le(file, pos + 16, 8);
        if (is(pos, extension)) {
            Bytes head = slice(pos, pos + 16);
            const Bytes reserved = slice(pos + 24, pos + 42);
            head.insert(head.end(), reserved.begin(), reserved.end());
            out.push_back(head);
            for (std::size_t at = pos + 46; at < pos + size;) {
                const std::size_t n = twtest::Le(file, at + 16, 8);
                if (!is(at, padding))
                    out.push_back(slice(at, at + n));
                at += n;
            }
            out.push_back({0xEE}); // the end of the Header Extension
        } else if (is(pos, fileProperties)) {
            Bytes fp = slice(pos, pos + size);
            twtest::SetLe(fp, 40, 8, 0);
            out.push_back(fp);
        } else if (!is(pos, padding)) {
            out.push_back(slice(pos, pos + size));
        }
        pos += size;
    }
    return out;
}

Result Capture(const std::string& path, const std::vector<std::u16string>& names,
               asf::Capture* capture) {
    asf::MetadataEditor editor;
    const Result r = editor.Open(path);
    return r != Result::Ok ? r : editor.CaptureAttributes(names, capture);
}

Result Restore(const std::string& path, const asf::Capture& capture, asf::FileIo* io = nullptr) {
    asf::MetadataEditor editor;
    editor.SetFileIo(io);
    Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r == Result::Ok)
        r = editor.RestoreAttributes(capture);
    return r != Result::Ok ? r : editor.FlushAndClose();
}

Result RemoveAll(const std::string& path, const std::vector<std::u16string>& names) {
    asf::MetadataEditor editor;
    Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != Result::Ok)
        return r;
    for (const std::u16string& name : names) {
        r = editor.RemoveAttribute(0, name);
        if (r != Result::Ok && r != Result::NotFound)
            return r;
    }
    return editor.FlushAndClose();
}

// What a command does to the file between the capture and the restore.
enum class Change {
    ShortStrings, // a short value in each field, one write per field (as Write Tags does)
    LongStrings,  // 300 characters in each: the header grows past any padding
    EmptyStrings, // every field written empty
    HugeAlbum,    // an album of 70,000 bytes, which goes to the Metadata Library
    Remove,       // all the names removed in one write
};

struct RestoreCase {
    const char* fixture;
    Change change;
};

std::string CaseName(const testing::TestParamInfo<RestoreCase>& info) {
    static const char* const changes[] = {"Short", "Long", "Empty", "HugeAlbum", "Remove"};
    std::string name = info.param.fixture;
    name = name.substr(0, name.find('.'));
    std::erase(name, '-');
    return name + changes[static_cast<int>(info.param.change)];
}

class RestoreAfterChange : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreAfterChange, GivesBackTheAttributeListsExactly) {
    ScratchDir dir;
    const std::string path = dir.Copy(GetParam().fixture);
    const Bytes original = twtest::ReadBytes(path);
    asf::Capture capture;
    ASSERT_EQ(Capture(path, kTagNames, &capture), Result::Ok);

    switch (GetParam().change) {
    case Change::ShortStrings:
    case Change::LongStrings:
    case Change::EmptyStrings: {
        const std::size_t length = GetParam().change == Change::ShortStrings  ? 7
                                   : GetParam().change == Change::LongStrings ? 300
                                                                              : 0;
        for (const std::u16string& name : kTagNames)
            ASSERT_EQ(twtest::WriteString(path, name, std::u16string(length, u'n')), Result::Ok);
        break;
    }
    case Change::HugeAlbum:
        ASSERT_EQ(twtest::WriteString(path, u"WM/AlbumTitle", std::u16string(35000, u'h')),
                  Result::Ok);
        break;
    case Change::Remove:
        ASSERT_EQ(RemoveAll(path, kTagNames), Result::Ok);
        break;
    }
    ASSERT_EQ(Restore(path, capture), Result::Ok);
    const Bytes restored = twtest::ReadBytes(path);
    EXPECT_EQ(Describe(Attributes(path)),
              Describe(Attributes(twtest::Fixture(GetParam().fixture))));
    EXPECT_EQ(Objects(restored), Objects(original));
    EXPECT_EQ(twtest::FromDataObject(restored), twtest::FromDataObject(original));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RestoreAfterChange, testing::ValuesIn([] {
                             std::vector<RestoreCase> cases;
                             for (const char* fixture :
                                  {"plain.wma", "typed.wma", "mutagen-tagged.wma",
                                   "ffmpeg-tagged.wma", "track-both.wma", "track-number-dword.wma",
                                   "track-number-string.wma", "unknown-objects.wma",
                                   "broadcast.wma", "simple-index.wma"}) {
                                 for (Change change :
                                      {Change::ShortStrings, Change::LongStrings,
                                       Change::EmptyStrings, Change::HugeAlbum, Change::Remove})
                                     cases.push_back({fixture, change});
                             }
                             return cases;
                         }()),
                         CaseName);

// Removal takes every copy of the name at the stream and nothing else.
struct RemoveCase {
    const char* fixture;
    std::uint16_t stream;
    std::u16string name;
    Result result;
    std::vector<std::u16string> gone; // names of the listed attributes that go
};

class RemoveAttribute : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveAttribute, RemovesEveryCopyAtTheStream) {
    const RemoveCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Copy(c.fixture);
    const Bytes original = twtest::ReadBytes(path);
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
        EXPECT_EQ(editor.RemoveAttribute(c.stream, c.name), c.result);
        EXPECT_EQ(editor.FlushAndClose(), Result::Ok);
    }
    std::vector<asf::Attribute> expected = Attributes(twtest::Fixture(c.fixture));
    std::erase_if(expected, [&](const asf::Attribute& a) {
        return a.stream == c.stream &&
               std::find(c.gone.begin(), c.gone.end(), a.name) != c.gone.end();
    });
    EXPECT_EQ(Describe(Attributes(path)), Describe(expected));
    if (c.result == Result::NotFound) {
        EXPECT_EQ(twtest::ReadBytes(path), original);
    }
    EXPECT_EQ(twtest::FromDataObject(twtest::ReadBytes(path)), twtest::FromDataObject(original));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveAttribute,
    testing::Values(
        // In the Extended Content Description and the Metadata Library.
        RemoveCase{"typed.wma", 0, u"WM/Composer", Result::Ok, {u"WM/Composer"}},
        RemoveCase{"typed.wma", 0, u"WM/Track", Result::Ok, {u"WM/Track"}},
        RemoveCase{"typed.wma", 0, u"Test/Guid", Result::Ok, {u"Test/Guid"}},
        RemoveCase{"typed.wma", 1, u"Test/Stream1", Result::Ok, {u"Test/Stream1"}},
        RemoveCase{"typed.wma", 0, u"Test/Stream1", Result::NotFound, {}},
        RemoveCase{"typed.wma", 0, u"WM/composer", Result::NotFound, {}},
        // A field, with the descriptors ffmpeg writes beside it ("title" in lower case).
        RemoveCase{"ffmpeg-tagged.wma", 0, u"Title", Result::Ok, {u"Title", u"title"}},
        RemoveCase{"ffmpeg-tagged.wma", 0, u"Author", Result::Ok, {u"Author"}},
        RemoveCase{"mutagen-tagged.wma", 0, u"Description", Result::Ok, {u"Description"}},
        RemoveCase{"plain.wma", 0, u"Title", Result::NotFound, {}}),
    [](const testing::TestParamInfo<RemoveCase>& param) { return std::to_string(param.index); });

TEST(RemoveAndRestore, AreRefusedWhereWritesAre) {
    ScratchDir dir;
    const std::string signedFile = dir.Copy("signed.wma");
    const std::string typed = dir.Copy("typed.wma");
    asf::Capture capture;
    ASSERT_EQ(Capture(typed, kTagNames, &capture), Result::Ok);
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(signedFile, asf::Access::ReadWrite), Result::Ok);
        EXPECT_EQ(editor.RemoveAttribute(0, u"Title"), Result::Signed);
        EXPECT_EQ(editor.RestoreAttributes(capture), Result::Signed);
        EXPECT_EQ(editor.FlushAndClose(), Result::Ok);
    }
    EXPECT_EQ(twtest::ReadBytes(signedFile), twtest::ReadBytes(twtest::Fixture("signed.wma")));
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(typed), Result::Ok);
        EXPECT_EQ(editor.RemoveAttribute(0, u"Title"), Result::ReadOnly);
        EXPECT_EQ(editor.RestoreAttributes(capture), Result::ReadOnly);
    }
    {
        asf::MetadataEditor editor;
        EXPECT_EQ(editor.RemoveAttribute(0, u"Title"), Result::NotOpen);
        EXPECT_EQ(editor.CaptureAttributes(kTagNames, &capture), Result::NotOpen);
        ASSERT_EQ(editor.Open(typed, asf::Access::ReadWrite), Result::Ok);
        EXPECT_EQ(editor.RemoveAttribute(0, u"Duration"), Result::ReadOnly);
    }
    EXPECT_EQ(twtest::ReadBytes(typed), twtest::ReadBytes(twtest::Fixture("typed.wma")));
}

// Every type at every place, several values of one name, values at other streams: written over
// as strings or removed, then restored.
TEST(RestoreAttributes, PutsBackEveryTypeAndPlace) {
    const std::vector<std::u16string> names = {u"WM/Composer", u"Test/True", u"Test/False",
                                               u"Test/Qword",  u"Test/Word", u"Test/Bytes",
                                               u"Test/Guid",   u"Test/Big",  u"Test/Stream1"};
    for (bool remove : {false, true}) {
        ScratchDir dir;
        const std::string path = dir.Copy("typed.wma");
        const Bytes original = twtest::ReadBytes(path);
        asf::Capture capture;
        ASSERT_EQ(Capture(path, names, &capture), Result::Ok);
        if (remove) {
            ASSERT_EQ(RemoveAll(path, names), Result::Ok);
        } else {
            for (const std::u16string& name : names)
                ASSERT_EQ(twtest::WriteString(path, name, u"over"), Result::Ok);
        }
        ASSERT_NE(Describe(Attributes(path)), Describe(Attributes(twtest::Fixture("typed.wma"))));
        ASSERT_EQ(Restore(path, capture), Result::Ok);
        EXPECT_EQ(Describe(Attributes(path)), Describe(Attributes(twtest::Fixture("typed.wma"))))
            << "removed: " << remove;
        EXPECT_EQ(Objects(twtest::ReadBytes(path)), Objects(original)) << "removed: " << remove;
    }
}

// A Content Description whose fields are all absent is kept as such; one the write made goes.
TEST(RestoreAttributes, KeepsAnEmptyContentDescriptionApartFromAnAbsentOne) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    ASSERT_EQ(twtest::WriteString(path, u"Title", u"x"), Result::Ok);
    ASSERT_EQ(RemoveAll(path, {u"Title"}), Result::Ok);
    const Bytes emptyFields = twtest::ReadBytes(path);
    ASSERT_EQ(Objects(emptyFields).size(),
              Objects(twtest::ReadBytes(twtest::Fixture("plain.wma"))).size() + 1);
    asf::Capture capture;
    ASSERT_EQ(Capture(path, kTagNames, &capture), Result::Ok);
    EXPECT_TRUE(capture.contentDescription);
    ASSERT_EQ(twtest::WriteString(path, u"Title", u"y"), Result::Ok);
    ASSERT_EQ(Restore(path, capture), Result::Ok);
    EXPECT_EQ(Objects(twtest::ReadBytes(path)), Objects(emptyFields));
}

// Writes that fail a restore part way: the in-place write's first byte, the new file's rename.
class FailingIo : public asf::FileIo {
public:
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (failWrites > 0) {
            --failWrites;
            errno = EIO;
            return -1;
        }
        return asf::FileIo::PWrite(fd, data, size, offset);
    }
    int Rename(const char* from, const char* to) override {
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return asf::FileIo::Rename(from, to);
    }
    int failWrites = 0;
    bool failRename = false;
};

TEST(RestoreAttributes, AFailedRestoreLeavesTheFileAsItWas) {
    for (bool grows : {false, true}) {
        ScratchDir dir;
        const std::string path = dir.Copy("mutagen-tagged.wma");
        asf::Capture capture;
        ASSERT_EQ(Capture(path, kTagNames, &capture), Result::Ok);
        ASSERT_EQ(RemoveAll(path, kTagNames), Result::Ok);
        if (grows) {
            // Padding used up by another attribute: putting the tags back needs a new file.
            asf::MetadataEditor editor;
            ASSERT_EQ(editor.Open(path), Result::Ok);
            asf::HeaderInfo info;
            editor.GetHeaderInfo(&info);
            ASSERT_EQ(twtest::WriteString(path, u"Test/Filler",
                                          std::u16string(info.paddingSize / 2 - 40, u'f')),
                      Result::Ok);
        }
        const Bytes before = twtest::ReadBytes(path);
        FailingIo io;
        io.failWrites = grows ? 0 : 1;
        io.failRename = grows;
        EXPECT_EQ(Restore(path, capture, &io), Result::WriteFailed) << "grows: " << grows;
        EXPECT_EQ(twtest::ReadBytes(path), before) << "grows: " << grows;
        EXPECT_EQ(dir.Names().size(), 1u);
        ASSERT_EQ(Restore(path, capture), Result::Ok);
        EXPECT_EQ(twtest::HeaderSize(twtest::ReadBytes(path)) > twtest::HeaderSize(before), grows);
    }
}

} // namespace
