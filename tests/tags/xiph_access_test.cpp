// FLAC and Ogg files through the tag layer and tagwright-tag, checked against mutagen (an
// independent reader) and ffmpeg (the decoded audio): the reads table over our fixtures and the
// peer files, every field written in place and growing with everything else kept, Remove Tags
// and Undo, the content deciding the format, and the tool's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/mutagen_vorbis.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::ScratchDir;
using twtest::ShellQuote;

const char* const kFiles[] = {
    "xiph/tagged.flac",
    "xiph/no-padding.flac",
    "xiph/description.flac",
    "xiph/untagged.flac",
    "xiph/id3-front.flac",
    "xiph/tagged.ogg",
    "xiph/tagged.opus",
    "xiph/tagged.spx",
    "xiph/tagged.oga",
    "xiph/large-comment.ogg",
    "pictures/two.ogg",
    "pictures/two.opus",
    "pictures/cover-pages.ogg", // the row skips the cover's pages
    "pictures/cover-pages.opus",
    "peer/full.flac",
    "peer/image.flac",
    "peer/empty.flac",
    "peer/unparseable.flac",
    "peer/full.ogg",
    "peer/image.ogg",
    "peer/empty.ogg",
    "peer/unparseable.ogg",
    "peer/date_with_slashes.ogg",
    "peer/full.opus",
    "peer/empty.opus",
    "peer/unparseable.opus",
};

// ffmpeg's MD5 of the decoded audio.
std::string AudioMd5(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                            " -map 0:a -f md5 - 2>/dev/null",
                                        &status);
    EXPECT_EQ(status, 0) << path;
    return out;
}

class XiphReads : public testing::TestWithParam<const char*> {};

// The row's seven texts are the fields mutagen's items give, its length mutagen's, its rate and
// channels mutagen's.
TEST_P(XiphReads, AgreeWithMutagen) {
    const std::string path = twtest::Fixture(GetParam());
    const twtest::MutagenVorbis m = twtest::ReadMutagenVorbis(path);
    TagRow row;
    ASSERT_TRUE(ReadTagRow(path, &row).Ok());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row.texts[static_cast<std::size_t>(i)], m.shown.at(kTagFields[i].attribute))
            << kTagFields[i].attribute;
    ASSERT_TRUE(row.audio.has_value());
    EXPECT_NEAR(static_cast<double>(row.audio->duration100ns) / 1e7, m.length, 0.001);
    EXPECT_EQ(row.audio->frequency, m.sampleRate);
    EXPECT_EQ(row.audio->channels, m.channels);
    EXPECT_FALSE(row.audio->codec.empty());
    if (m.kind == "FLAC" || m.kind == "OggFLAC") {
        EXPECT_EQ(row.audio->codec, "FLAC");
    }
    // Every item listed in the file's order, place Vorbis.
    std::vector<ListedAttribute> listed;
    ASSERT_TRUE(ListAttributes(path, &listed).Ok());
    std::vector<std::string> items, pictures;
    for (const ListedAttribute& a : listed) {
        if (a.kind == ListedAttribute::Kind::Bytes)
            pictures.push_back(a.name);
        else
            items.push_back(a.name + "=" + a.text);
    }
    // A METADATA_BLOCK_PICTURE item lists as its picture's bytes, a FLAC picture block after
    // the items.
    std::vector<std::string> texts, expectedPictures;
    for (const std::string& item : m.items) {
        if (item.rfind("METADATA_BLOCK_PICTURE=", 0) == 0)
            expectedPictures.push_back("METADATA_BLOCK_PICTURE");
        else
            texts.push_back(item);
    }
    expectedPictures.insert(expectedPictures.end(), m.pictures.size(), "PICTURE");
    EXPECT_EQ(items, texts);
    EXPECT_EQ(pictures, expectedPictures);
}

INSTANTIATE_TEST_SUITE_P(Files, XiphReads, testing::ValuesIn(kFiles));

// The keys a field's write may change (lower case).
std::vector<std::string> KeysOf(const std::string& attribute) {
    if (attribute == "Description")
        return {"comment", "description"};
    if (attribute == "WM/Track")
        return {"tracknumber", "tracktotal", "totaltracks"};
    const std::pair<const char*, const char*> keys[] = {{"Title", "title"},
                                                        {"Author", "artist"},
                                                        {"WM/AlbumTitle", "album"},
                                                        {"WM/Year", "date"},
                                                        {"WM/Genre", "genre"}};
    for (const auto& [a, k] : keys)
        if (attribute == a)
            return {k};
    return {};
}

// The items of other keys, in order.
std::vector<std::string> Others(const std::vector<std::string>& items,
                                const std::string& attribute) {
    const std::vector<std::string> keys = KeysOf(attribute);
    std::vector<std::string> out;
    for (const std::string& item : items) {
        std::string key = item.substr(0, item.find('='));
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            out.push_back(item);
    }
    return out;
}

class XiphWrites : public testing::TestWithParam<const char*> {};

// Each field written short (in place where there is room), long (growing) and back, read back
// by mutagen; every other item, the pictures and the decoded audio as they were.
TEST_P(XiphWrites, ChangeOnlyTheFieldWritten) {
    ScratchDir dir;
    const std::string name = GetParam();
    const std::string path = dir.Copy(name, name.substr(name.find('/') + 1));
    const std::string audio = AudioMd5(path);
    const twtest::MutagenVorbis start = twtest::ReadMutagenVorbis(path);
    for (int i = 0; i < 7; ++i) {
        const std::string attribute = kTagFields[i].attribute;
        const bool track = attribute == "WM/Track";
        const std::string shorter = track ? "7/12" : "x\xC3\xA4y";
        const std::string longer = track ? "9" : std::string(3000, 'L');
        for (const std::string& value : {shorter, longer}) {
            const twtest::MutagenVorbis before = twtest::ReadMutagenVorbis(path);
            ASSERT_TRUE(WriteAttributeText(path, attribute, value).Ok()) << attribute;
            const twtest::MutagenVorbis after = twtest::ReadMutagenVorbis(path);
            EXPECT_EQ(after.shown.at(attribute), value) << attribute;
            EXPECT_EQ(Others(after.items, attribute), Others(before.items, attribute)) << attribute;
            EXPECT_EQ(after.pictures, start.pictures);
        }
    }
    EXPECT_EQ(AudioMd5(path), audio);

    // Writing what a field shows writes nothing: the file's times stay.
    const struct stat was = twtest::Stat(path);
    ::usleep(20000);
    CMediaTagAccess tags;
    ASSERT_TRUE(WriteAttributeText(path, "Title", tags.GetTitle(path)).Ok());
    const struct stat now = twtest::Stat(path);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
}

INSTANTIATE_TEST_SUITE_P(Files, XiphWrites,
                         testing::Values("xiph/tagged.flac", "xiph/no-padding.flac",
                                         "xiph/id3-front.flac", "xiph/tagged.ogg",
                                         "xiph/tagged.opus", "xiph/binary-tail.opus",
                                         "xiph/tagged.spx", "xiph/tagged.oga", "peer/full.flac",
                                         "peer/image.flac", "peer/image.ogg", "peer/full.opus"));

// Remove Tags takes the seven fields only; Undo puts the file's bytes back exactly.
TEST(XiphSnapshot, RemoveKeepsOtherItemsAndUndoPutsTheBytesBack) {
    for (const char* name : {"xiph/tagged.flac", "peer/image.flac", "peer/full.ogg",
                             "xiph/tagged.opus", "xiph/tagged.spx", "xiph/tagged.oga"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(name, std::string(name).substr(5));
        const twtest::Bytes original = twtest::ReadBytes(path);
        const twtest::MutagenVorbis before = twtest::ReadMutagenVorbis(path);
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
        ASSERT_TRUE(RemoveTags(path).Ok());
        const twtest::MutagenVorbis after = twtest::ReadMutagenVorbis(path);
        for (const auto& [attribute, value] : after.shown)
            EXPECT_EQ(value, "") << attribute;
        std::vector<std::string> kept = before.items;
        for (int i = 0; i < 7; ++i)
            kept = Others(kept, kTagFields[i].attribute);
        EXPECT_EQ(after.items, kept);
        EXPECT_EQ(after.pictures, before.pictures);
        ASSERT_TRUE(WriteAttributeText(path, "WM/AlbumTitle", std::string(6000, 'a')).Ok());
        FileStamp stamp;
        ASSERT_TRUE(StampFile(path, &stamp));
        ASSERT_TRUE(RestoreTags(path, snapshot, stamp).Ok());
        EXPECT_TRUE(twtest::ReadBytes(path) == original);
    }
}

// The content decides: a FLAC file named .ogg or .mp3, an Ogg FLAC file named .flac, a FLAC
// file with an ID3v2 tag in front named .mp3 (not taken for MPEG audio).
TEST(XiphContent, DecidesTheFormatWhateverTheName) {
    ScratchDir dir;
    struct Case {
        const char* fixture;
        const char* as;
    };
    for (const Case& c : {Case{"xiph/tagged.flac", "a.ogg"}, Case{"xiph/tagged.flac", "b.mp3"},
                          Case{"xiph/tagged.oga", "c.flac"}, Case{"xiph/tagged.opus", "d.ogg"},
                          Case{"xiph/id3-front.flac", "e.mp3"}, Case{"xiph/tagged.ogg", "f.wma"}}) {
        const std::string path = dir.Copy(c.fixture, c.as);
        TagRow row;
        ASSERT_TRUE(ReadTagRow(path, &row).Ok()) << c.as;
        EXPECT_EQ(row.texts[0], "A Title") << c.as;
        ASSERT_TRUE(WriteAttributeText(path, "Title", "Renamed").Ok()) << c.as;
        // mutagen goes by the name: it reads a copy with the fixture's own.
        const std::string fixture = c.fixture;
        const std::string named =
            dir.PathOf(std::string("named") + fixture.substr(fixture.rfind('.')));
        twtest::WriteBytes(named, twtest::ReadBytes(path));
        EXPECT_EQ(twtest::ReadMutagenVorbis(named).shown.at("Title"), "Renamed") << c.as;
    }
    // Damaged ones are refused whatever their name, with what is wrong.
    for (const char* name : {"xiph/bad-comment.flac", "xiph/bad-crc.ogg", "xiph/truncated.flac",
                             "xiph/truncated.ogg"}) {
        const std::string path = dir.Copy(name, std::string(name).substr(5));
        const twtest::Bytes before = twtest::ReadBytes(path);
        const TagResult r = WriteAttributeText(path, "Title", "x");
        EXPECT_EQ(r.status, TagStatus::Malformed) << name;
        EXPECT_TRUE(r.Error().find("FLAC") != std::string::npos ||
                    r.Error().find("Ogg") != std::string::npos)
            << r.Error();
        EXPECT_TRUE(twtest::ReadBytes(path) == before);
    }
}

struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun Tool(const std::string& args) {
    ToolRun r;
    r.out = twtest::Run(ShellQuote(TW_TAG_TOOL) + " " + args + " 2>&1", &r.status);
    return r;
}

TEST(XiphTool, GetSetListAndInfo) {
    ScratchDir dir;
    const std::string flac = dir.Copy("xiph/tagged.flac", "t.flac");
    const std::string ogg = dir.Copy("xiph/tagged.ogg", "t.ogg");
    EXPECT_EQ(Tool("get " + ShellQuote(flac) + " Author").out, "First Artist; Second Artist\n");
    EXPECT_EQ(Tool("get " + ShellQuote(ogg) + " WM/Track").out, "3/12\n");
    EXPECT_EQ(Tool("set " + ShellQuote(ogg) + " WM/Genre Jazz").status, 0);
    EXPECT_EQ(twtest::ReadMutagenVorbis(ogg).shown.at("WM/Genre"), "Jazz");
    const ToolRun list = Tool("list " + ShellQuote(flac));
    EXPECT_NE(list.out.find("Vorbis\t0\tCustom\tSTRING\tkept as it is\n"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("FLAC\t0\tPICTURE\tBINARY\t"), std::string::npos) << list.out;
    const ToolRun info = Tool("info " + ShellQuote(flac));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Duration: 5000000\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Codec: FLAC\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Bits per sample: 16\n"), std::string::npos) << info.out;
    EXPECT_NE(Tool("info --json " + ShellQuote(ogg)).out.find("\"codec\": \"Vorbis\""),
              std::string::npos);
    const ToolRun bad =
        Tool("set " + ShellQuote(dir.Copy("xiph/bad-crc.ogg", "b.ogg")) + " Title x");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("b.ogg"), std::string::npos) << bad.out;
}

} // namespace
