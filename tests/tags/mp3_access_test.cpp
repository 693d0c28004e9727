// The tag accessor on MP3 files: the getters and setters through the window's attribute names,
// checked against the values mutagen wrote into the fixtures and reads back after a write.
#include "tags/media_tag_access.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/files.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Fixture;
using twtest::ScratchDir;

struct Texts {
    std::string title, artist, album, year, comment, track, genre;
};

struct ReadCase {
    const char* file;
    Texts texts;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.file;
}

class Mp3Reads : public testing::TestWithParam<ReadCase> {};

// The seven getters give the stored texts (a numeric genre by its name, a track with its total),
// and the computed Duration and Bitrate agree with mutagen's length and bit rate.
TEST_P(Mp3Reads, GiveTheFieldsAsMutagenWroteThem) {
    const ReadCase& c = GetParam();
    const std::string path = Fixture(c.file);
    CMediaTagAccess tags;
    EXPECT_EQ(tags.GetTitle(path), c.texts.title);
    EXPECT_EQ(tags.GetArtist(path), c.texts.artist);
    EXPECT_EQ(tags.GetAlbum(path), c.texts.album);
    EXPECT_EQ(tags.GetYear(path), c.texts.year);
    EXPECT_EQ(tags.GetComment(path), c.texts.comment);
    EXPECT_EQ(tags.GetTrack(path), c.texts.track);
    EXPECT_EQ(tags.GetAttributeText(path, kLegacyTrackAttribute), c.texts.track);
    EXPECT_EQ(tags.GetGenre(path), c.texts.genre);
    // Names with no ID3 field read as absent.
    EXPECT_EQ(tags.GetAttributeText(path, "WM/Composer"), "");
    EXPECT_EQ(tags.GetAttributeText(path, "Copyright"), "");

    const auto m = twtest::MutagenId3(path);
    const double seconds = std::stod(m.at("length"));
    const double ours = std::stod(tags.GetDuration(path)) / 1e7;
    const bool vbr = std::string(c.file) == "vbr.mp3";
    // mutagen counts trailing ID3v1 and APE tags as audio time at the bit rate.
    EXPECT_NEAR(ours, seconds, vbr ? 0.1 : 0.06);
    const double bitrate = std::stod(tags.GetBitrate(path));
    EXPECT_NEAR(bitrate, std::stod(m.at("bitrate")), vbr ? 600 : 0);
}

const Texts kFull{"", "Aurora Lane", "First Album", "2004", "A comment", "3/12", "Rock"};
Texts Titled(const char* title, Texts t = kFull) {
    t.title = title;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Mp3Reads,
    testing::Values(
        ReadCase{"v23.mp3", Titled("Morning Light \u00e9\u00e8")},
        ReadCase{"v24.mp3",
                 {"Caf\u00e9 \u65e5\u672c", "Aurora Lane", "First Album", "1999-05-03", "A comment",
                  "7", "Rock"}},
        ReadCase{"v24-nopadding.mp3", Titled("Tight")},
        ReadCase{"genre-paren.mp3", {"Paren", "", "", "", "", "", "Rock"}},
        ReadCase{"genre-number.mp3", {"Number", "", "", "", "", "", "Rock"}},
        ReadCase{"vbr.mp3", {"Sweep", "Oscillator", "", "", "", "", ""}},
        ReadCase{"untagged.mp3", {}},
        ReadCase{"v1-only.mp3",
                 {"Old Title", "Old Artist", "Old Album", "1987", "Old comment", "5", "Jazz"}},
        ReadCase{"ape.mp3", Titled("With APE")}, ReadCase{"junk.mp3", Titled("With Junk")}));

// Each setter reaches its ID3 frame (mutagen reads it back), the rest of the tag stays, and a
// file is an MP3 by its content whatever its name.
TEST(Mp3Writes, EverySetterReachesItsFrame) {
    ScratchDir dir;
    for (const char* name : {"v23.mp3", "v24-nopadding.mp3", "untagged.mp3", "mp3 named.wma"}) {
        SCOPED_TRACE(name);
        const std::string path =
            std::string(name) == "mp3 named.wma" ? dir.Copy("v24.mp3", name) : dir.Copy(name);
        CMediaTagAccess tags;
        EXPECT_EQ(tags.SetTitle(path, "New \u00c9 Title").Error(), "");
        EXPECT_EQ(tags.SetArtist(path, "New Artist").Error(), "");
        EXPECT_EQ(tags.SetAlbum(path, "New Album").Error(), "");
        EXPECT_EQ(tags.SetYear(path, "2021").Error(), "");
        EXPECT_EQ(tags.SetComment(path, "New comment").Error(), "");
        EXPECT_EQ(tags.SetTrack(path, "4/10").Error(), "");
        EXPECT_EQ(tags.SetGenre(path, "Jazz").Error(), "");
        const auto m = twtest::MutagenId3(path);
        EXPECT_EQ(m.at("TIT2"), "New \u00c9 Title");
        EXPECT_EQ(m.at("TPE1"), "New Artist");
        EXPECT_EQ(m.at("TALB"), "New Album");
        EXPECT_EQ(m.at("TDRC"), "2021");
        EXPECT_EQ(m.at("COMM"), "New comment");
        EXPECT_EQ(m.at("TRCK"), "4/10");
        EXPECT_EQ(m.at("genre"), "Jazz");
        EXPECT_EQ(tags.GetTrack(path), "4/10");
        // WM/TrackNumber is the same frame.
        tags.SetAttributeText(path, kTrackNumberAttribute, "9");
        EXPECT_EQ(twtest::MutagenId3(path).at("TRCK"), "9");
        // An empty value removes the frame: the field reads as absent.
        tags.SetAlbum(path, "");
        EXPECT_EQ(twtest::MutagenId3(path).count("TALB"), 0u);
        EXPECT_EQ(tags.GetAlbum(path), "");
    }
}

// A write that cannot be done changes no byte and says why.
TEST(Mp3Writes, FailuresChangeNothingAndSayWhy) {
    ScratchDir dir;
    struct Case {
        std::string path;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {dir.Copy("v23.mp3"), "WM/Composer", "an MP3 file has no such field"},
        {dir.Copy("v23.mp3", "b.mp3"), "Duration", "cannot be written"},
        {dir.Copy("not-mpeg.mp3"), "WM/Composer", "no such field"}, // a WAV file
        {dir.Copy("not-asf.wma", "n.mp3"), "Title",
         "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV file"},
        {dir.Copy("truncated-frame.mp3"), "Title", "damaged"},
        {dir.Copy("v23.mp3", "y.mp3"), "WM/Year",
         "ID3v2.2/2.3 tag holds a year of four digits only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        const twtest::Bytes before = twtest::ReadBytes(c.path);
        const std::string error = CMediaTagAccess().SetAttributeText(c.path, c.name, "x").Error();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(twtest::ReadBytes(c.path), before);
    }
}

} // namespace
