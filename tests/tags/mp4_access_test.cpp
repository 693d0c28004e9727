// MP4 files through the tag layer and the command-line tool, checked against mutagen (the
// items) and ffmpeg (the length, the decoded audio): reads, writes in place and growing, undo,
// Remove Tags and the refusals.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/mutagen_mp4.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::ScratchDir;
using twtest::ShellQuote;
using Items = std::map<std::string, std::string>;

const char kNam[] = "\xc2\xa9nam";
const char kArt[] = "\xc2\xa9"
                    "ART";
const char kAlb[] = "\xc2\xa9"
                    "alb";
const char kDay[] = "\xc2\xa9"
                    "day";
const char kCmt[] = "\xc2\xa9"
                    "cmt";
const char kGen[] = "\xc2\xa9gen";

// The fixtures and peer files of every layout: moov first with room and without, moov last,
// ALAC, 64-bit chunk offsets, gnre, two values in one item, no tags at all, another program's.
const char* const kFiles[] = {
    "mp4/aac-room.m4a",     "mp4/aac-noroom.m4a", "mp4/aac-last.m4a",    "mp4/alac.m4a",
    "mp4/co64.m4a",         "mp4/gnre.m4a",       "mp4/two-artists.m4a", "mp4/untagged.m4a",
    "peer/full.m4a",        "peer/full.alac.m4a", "peer/image.m4a",      "peer/empty.m4a",
    "peer/unparseable.m4a",
};

std::string Joined(const Items& items, const std::string& key) {
    const auto it = items.find(key);
    if (it == items.end())
        return "";
    std::string s = it->second;
    for (std::size_t at; (at = s.find(" | ")) != std::string::npos;)
        s.replace(at, 3, "; ");
    return s;
}

// The seven fields as mutagen reads them, in the row's order.
std::vector<std::string> MutagenFields(const Items& m) {
    std::string track = Joined(m, "trkn");
    if (track.size() > 2 && track.compare(track.size() - 2, 2, "/0") == 0)
        track.resize(track.size() - 2);
    return {Joined(m, kNam), Joined(m, kArt), Joined(m, kAlb), Joined(m, kDay),
            Joined(m, kCmt), track,           Joined(m, kGen)};
}

std::vector<std::string> RowFields(const std::string& path) {
    TagRow row;
    EXPECT_TRUE(ReadTagRow(path, &row).Ok()) << path;
    return std::vector<std::string>(row.texts.begin(), row.texts.begin() + 7);
}

double FfprobeSeconds(const std::string& path) {
    return std::stod(twtest::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                 ShellQuote(path)));
}

TEST(Mp4Access, ReadsAsMutagenAndFfprobeDo) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::string path = twtest::Fixture(name);
        const Items m = twtest::MutagenMp4(path);
        EXPECT_EQ(RowFields(path), MutagenFields(m));
        TagRow row;
        ASSERT_TRUE(ReadTagRow(path, &row).Ok());
        ASSERT_TRUE(row.audio.has_value());
        EXPECT_NEAR(std::stod(row.texts[7]) / 1e7, FfprobeSeconds(path), 0.002);
        EXPECT_EQ(row.texts[8], m.at("info:bitrate"));
        EXPECT_EQ(std::to_string(row.audio->frequency), m.at("info:rate"));
        EXPECT_EQ(row.audio->codec,
                  std::string(name).find("alac") != std::string::npos ? "ALAC" : "AAC");
    }
    // gnre shows by name; several values of one item joined.
    EXPECT_EQ(RowFields(twtest::Fixture("mp4/gnre.m4a"))[6], "Rock");
    EXPECT_EQ(RowFields(twtest::Fixture("mp4/two-artists.m4a"))[1], "Aurora Lane; Bo Quist");
}

TEST(Mp4Access, ListsEveryItemInOrderWithPictures) {
    std::vector<ListedAttribute> listed;
    ASSERT_TRUE(ListAttributes(twtest::Fixture("peer/image.m4a"), &listed).Ok());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].place, "MP4");
    EXPECT_EQ(listed[0].name, "covr");
    EXPECT_EQ(listed[0].kind, ListedAttribute::Kind::Bytes);
    EXPECT_EQ(listed[0].type, "PNG");
    EXPECT_EQ(listed[1].type, "JPEG");
    EXPECT_EQ(listed[2].name, kCmt);
    EXPECT_EQ(listed[2].text, "comment");
    const Items m = twtest::MutagenMp4(twtest::Fixture("peer/image.m4a"));
    const std::string covers = m.at("covr");
    for (int i = 0; i < 2; ++i) {
        std::string hex;
        for (std::uint8_t b : listed[static_cast<std::size_t>(i)].bytes) {
            static const char kHex[] = "0123456789abcdef";
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        EXPECT_NE(covers.find(hex), std::string::npos);
    }
}

const std::vector<std::pair<std::string, std::string>> kNewTexts = {
    {"Title", "\xc3\x89vening Song"},
    {"Author", "Someone Else"},
    {"WM/AlbumTitle", "Second"},
    {"WM/Year", "1999"},
    {"Description", "New"},
    {"WM/Track", "7/9"},
    {"WM/Genre", "Jazz"},
};

// Every field written at once, on every layout: mutagen reads the new texts, every other item
// as it was, and ffmpeg decodes the same audio. Short texts fit in place where there is room;
// long ones grow the file.
TEST(Mp4Access, EveryFieldWrittenInPlaceAndGrowingKeepsTheRest) {
    const std::string longText(6000, 'x');
    for (const char* name : kFiles) {
        for (bool growing : {false, true}) {
            SCOPED_TRACE(std::string(name) + (growing ? " growing" : " short"));
            ScratchDir dir;
            const std::string path = dir.Copy(name, "f.m4a");
            const Items before = twtest::MutagenMp4(path);
            const std::string audio = twtest::DecodedAudioMd5(path);
            const struct stat old = twtest::Stat(path);
            std::vector<std::pair<std::string, std::string>> texts = kNewTexts;
            if (growing)
                texts[4].second = longText;
            const TagResult r = WriteAttributeTexts(path, texts);
            ASSERT_TRUE(r.Ok()) << r.Error();
            const Items after = twtest::MutagenMp4(path);
            EXPECT_EQ(
                MutagenFields(after),
                (std::vector<std::string>{"\xc3\x89vening Song", "Someone Else", "Second", "1999",
                                          growing ? longText : "New", "7/9", "Jazz"}));
            EXPECT_EQ(RowFields(path), MutagenFields(after));
            const std::initializer_list<std::string> edited = {kNam, kArt,   kAlb, kDay,
                                                               kCmt, "trkn", kGen};
            EXPECT_EQ(twtest::OtherItems(after, edited), twtest::OtherItems(before, edited));
            EXPECT_EQ(twtest::DecodedAudioMd5(path), audio);
            const struct stat now = twtest::Stat(path);
            if (growing) {
                EXPECT_NE(now.st_ino, old.st_ino);
            }
            if (!growing && std::string(name) == "mp4/aac-room.m4a") {
                EXPECT_EQ(now.st_ino, old.st_ino) << "in place";
                EXPECT_EQ(now.st_size, old.st_size);
            }
        }
    }
}

// A text equal to the one shown writes nothing; another replaces every value of the item with
// one; an empty one removes the item; "7" has no total; a genre goes to ©gen and gnre goes.
TEST(Mp4Access, FieldConventions) {
    ScratchDir dir;
    const std::string path = dir.Copy("mp4/two-artists.m4a", "f.m4a");
    const twtest::Bytes bytes = twtest::ReadBytes(path);
    const struct stat old = twtest::Stat(path);
    ASSERT_TRUE(
        WriteAttributeTexts(path, {{"Author", "Aurora Lane; Bo Quist"}, {"Title", "Duet"}}).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), bytes);
    EXPECT_EQ(twtest::Stat(path).st_mtim.tv_nsec, old.st_mtim.tv_nsec);

    ASSERT_TRUE(WriteAttributeText(path, "Author", "One; Two").Ok());
    EXPECT_EQ(twtest::MutagenMp4(path).at(kArt), "One; Two");
    ASSERT_TRUE(WriteAttributeText(path, "Author", "").Ok());
    EXPECT_EQ(twtest::MutagenMp4(path).count(kArt), 0u);
    ASSERT_TRUE(WriteAttributeText(path, "WM/Track", "7").Ok());
    EXPECT_EQ(twtest::MutagenMp4(path).at("trkn"), "7/0");
    EXPECT_EQ(RowFields(path)[5], "7");

    const std::string genre = dir.Copy("mp4/gnre.m4a", "g.m4a");
    ASSERT_TRUE(WriteAttributeText(genre, "WM/Genre", "Rock").Ok()); // as shown: unchanged
    ASSERT_EQ(twtest::ReadBytes(genre), twtest::ReadBytes(twtest::Fixture("mp4/gnre.m4a")));
    ASSERT_TRUE(WriteAttributeText(genre, "WM/Genre", "Jazz").Ok());
    std::vector<ListedAttribute> listed;
    ASSERT_TRUE(ListAttributes(genre, &listed).Ok());
    int gen = 0, gnre = 0;
    for (const ListedAttribute& a : listed) {
        gen += a.name == kGen && a.text == "Jazz";
        gnre += a.name == "gnre";
    }
    EXPECT_EQ(gen, 1);
    EXPECT_EQ(gnre, 0);
}

// Damaged files and values an MP4 file cannot keep are refused, the file left as it was.
TEST(Mp4Access, Refusals) {
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> texts;
        TagStatus status;
        const char* text; // a part of the result's text
    };
    const std::string longText(6000, 'x');
    const Case cases[] = {
        {"mp4/truncated.m4a", {{"Title", "x"}}, TagStatus::Malformed, "ends inside a box"},
        {"mp4/bad-item.m4a", {{"Title", "x"}}, TagStatus::Malformed, "item"},
        {"mp4/aac-room.m4a", {{"WM/Track", "seven"}}, TagStatus::Unsupported, "track"},
        {"mp4/aac-room.m4a", {{"WM/Track", "70000"}}, TagStatus::Unsupported, "track"},
        {"mp4/aac-room.m4a", {{"Duration", "1"}}, TagStatus::ReadOnly, ""},
        // ffmpeg's fragmented file has no room: any list grows moov.
        {"mp4/fragmented.m4a", {{"Description", longText}}, TagStatus::Unsupported, "fragmented"},
        {"mp4/fragmented.m4a", {{"Title", "Short"}}, TagStatus::Unsupported, "fragmented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string path = dir.Copy(c.file, "f.m4a");
        const twtest::Bytes bytes = twtest::ReadBytes(path);
        const TagResult r = WriteAttributeTexts(path, c.texts);
        EXPECT_EQ(r.status, c.status) << r.Error();
        EXPECT_NE(std::string(r.text).find(c.text), std::string::npos) << r.text;
        EXPECT_EQ(twtest::ReadBytes(path), bytes);
        if (c.status == TagStatus::Malformed) {
            TagRow row;
            EXPECT_EQ(ReadTagRow(path, &row).status, TagStatus::Malformed);
        }
    }
}

// Undo puts the list back (byte for byte after an in-place write), Remove Tags removes the
// seven fields only.
TEST(Mp4Access, UndoAndRemoveTags) {
    for (const char* name : {"mp4/aac-room.m4a", "mp4/aac-noroom.m4a", "mp4/aac-last.m4a",
                             "mp4/untagged.m4a", "peer/full.m4a"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(name, "f.m4a");
        const twtest::Bytes bytes = twtest::ReadBytes(path);
        const Items before = twtest::MutagenMp4(path);
        const std::string audio = twtest::DecodedAudioMd5(path);
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
        EXPECT_EQ(snapshot.FormatName(), "MP4");
        ASSERT_TRUE(WriteAttributeTexts(path, kNewTexts).Ok());
        FileStamp stamp;
        ASSERT_TRUE(StampFile(path, &stamp));
        const TagResult r = RestoreTags(path, snapshot, stamp);
        ASSERT_TRUE(r.Ok()) << r.Error();
        EXPECT_EQ(twtest::MutagenMp4(path), before);
        EXPECT_EQ(twtest::DecodedAudioMd5(path), audio);
        if (std::string(name) == "mp4/aac-room.m4a") {
            EXPECT_EQ(twtest::ReadBytes(path), bytes);
        }

        ASSERT_TRUE(RemoveTags(path).Ok());
        const Items removed = twtest::MutagenMp4(path);
        EXPECT_EQ(MutagenFields(removed), std::vector<std::string>(7));
        EXPECT_EQ(twtest::OtherItems(removed, {kNam, kArt, kAlb, kDay, kCmt, "trkn", kGen}),
                  twtest::OtherItems(before, {kNam, kArt, kAlb, kDay, kCmt, "trkn", kGen}));
    }
    // A stamp that is not the file's: nothing written.
    ScratchDir dir;
    const std::string path = dir.Copy("mp4/aac-room.m4a", "f.m4a");
    TagSnapshot snapshot;
    ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
    FileStamp stamp;
    ASSERT_TRUE(StampFile(path, &stamp));
    ASSERT_TRUE(WriteAttributeText(path, "Title", "Changed").Ok());
    EXPECT_EQ(RestoreTags(path, snapshot, stamp).status, TagStatus::FileChanged);
    EXPECT_EQ(twtest::MutagenMp4(path).at(kNam), "Changed");
}

// The content decides: an MP4 file named .mp3 is read as MP4, an MP3 named .m4a as MP3.
TEST(Mp4Access, ContentDecidesTheFormat) {
    ScratchDir dir;
    const std::string mp4 = dir.Copy("mp4/aac-room.m4a", "song.mp3");
    EXPECT_EQ(RowFields(mp4)[0], "Morning Light \xc3\xa9");
    TagSnapshot snapshot;
    ASSERT_TRUE(CaptureTags(mp4, &snapshot).Ok());
    EXPECT_EQ(snapshot.FormatName(), "MP4");
    const std::string mp3 = dir.Copy("v24.mp3", "song.m4a");
    ASSERT_TRUE(CaptureTags(mp3, &snapshot).Ok());
    EXPECT_EQ(snapshot.FormatName(), "MP3");
}

struct Outcome {
    int status;
    std::string out;
};

Outcome Tool(const std::vector<std::string>& args) {
    std::string command = ShellQuote(TW_TAG_TOOL);
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    Outcome o;
    o.out = twtest::Run(command + " 2>&1", &o.status);
    return o;
}

TEST(Mp4Access, CommandLineTool) {
    ScratchDir dir;
    const std::string path = dir.Copy("mp4/aac-room.m4a", "f.m4a");
    EXPECT_EQ(Tool({"get", path, "WM/Track"}).out, "3/12\n");
    EXPECT_EQ(Tool({"set", path, "WM/AlbumTitle", "Tool Album"}).status, 0);
    EXPECT_EQ(twtest::MutagenMp4(path).at(kAlb), "Tool Album");
    const Outcome list = Tool({"list", path});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("MP4\t0\t" + std::string(kAlb) + "\tUTF-8\tTool Album\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("MP4\t0\tcovr\tPNG\t(67 bytes)"), std::string::npos) << list.out;
    const Outcome info = Tool({"info", path});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("Codec: AAC"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample rate: 22050"), std::string::npos) << info.out;
    const Outcome bad = Tool({"set", twtest::Fixture("mp4/truncated.m4a"), "Title", "x"});
    EXPECT_NE(bad.status, 0);
}

} // namespace
