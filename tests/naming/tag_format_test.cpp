// The naming-rule engine without a window: cutting names into pieces, writing the pieces to a
// real file's tags, and building file names from a row's tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "naming/tag_format.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;

Strings Pieces(const std::string& text, const std::string& separator) {
    CTagFormat format;
    format.SplitText(text, separator);
    return Strings(format.m_lstPieces.begin(), format.m_lstPieces.end());
}

struct SplitCase {
    const char* text;
    const char* separator;
    Strings pieces;
};

TEST(SplitText, CutsAtEachSeparatorUpToSixPieces) {
    const SplitCase cases[] = {
        {"Some Band - Some Song", " - ", {"Some Band", "Some Song"}},
        {"03 - Some Band - Some Song", " - ", {"03", "Some Band", "Some Song"}},
        {"Some Band-Some Song", " - ", {"Some Band-Some Song"}},
        {"Some Band - ", " - ", {"Some Band", ""}},
        {"", " - ", {""}},
        // White space goes only beside a separator: the ends keep theirs.
        {"  A \t -  B  ", "-", {"  A", "B  "}},
        {" A  _  B ", "_", {" A", "B "}},
        // Six cuts at most: the seventh piece and everything after it are dropped.
        {"1-2-3-4-5-6-7-8", "-", {"1", "2", "3", "4", "5", "6"}},
        {"1-2-3-4-5-6", "-", {"1", "2", "3", "4", "5", "6"}},
        {"1-2-3-4-5-6-", "-", {"1", "2", "3", "4", "5", "6"}},
        {"a - - b", " - ", {"a", "- b"}},
        {"a--b", "-", {"a", "", "b"}},
        // An empty separator is found at the start every time.
        {"Some Band - Some Song", "", {"", "", "", "", "", ""}},
        // Exact comparison: case matters.
        {"aXb", "x", {"aXb"}},
        {"\xC3\x89lodie \xE2\x80\x93 \xC3\xA9t\xC3\xA9",
         " \xE2\x80\x93 ",
         {"\xC3\x89lodie", "\xC3\xA9t\xC3\xA9"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Pieces(c.text, c.separator), c.pieces)
            << "text \"" << c.text << "\", separator \"" << c.separator << "\"";
}

TEST(SplitText, CountsCutsAcrossCallsOfOneObject) {
    CTagFormat format;
    format.SplitText("a-b-c-d", "-");
    EXPECT_EQ(format.m_nSplitCount, 3);
    format.SplitText("e-f-g-h", "-");
    EXPECT_EQ(format.m_nSplitCount, 6);
    EXPECT_EQ(Strings(format.m_lstPieces.begin(), format.m_lstPieces.end()),
              (Strings{"a", "b", "c", "d", "e", "f", "g"}));
    format.SplitText("dropped", "-");
    EXPECT_EQ(format.m_lstPieces.size(), 7u);
}

struct BuildCase {
    Strings tokens;
    TagRecord record;
    const char* separator;
    int leadingZeros;
    std::string name;
};

TagRecord Record(std::string artist, std::string title, std::string track = {},
                 std::string extension = ".wma") {
    TagRecord r;
    r.strArtist = std::move(artist);
    r.strTitle = std::move(title);
    r.strTrack = std::move(track);
    r.strExtension = std::move(extension);
    return r;
}

TEST(BuildFileName, JoinsTheRulesNonEmptyFields) {
    TagRecord all = Record("Band", "Song", "4");
    all.strAlbum = "Album";
    all.strYear = "1999";
    all.strComment = "Note";
    all.strGenre = "Rock";
    TagRecord spaced = Record("Band \t ", " Song  ", " 7 ");
    const Strings artistTitle{"<Artist>", "<Title>"};
    const Strings trackTitle{"<Track>", "<Title>"};
    const BuildCase cases[] = {
        {artistTitle, Record("Some Band", "Some Song"), " - ", 0, "Some Band - Some Song.wma"},
        {artistTitle, Record("", "Some Song"), " - ", 0, "Some Song.wma"},
        {artistTitle, Record("Some Band", ""), " - ", 0, "Some Band.wma"},
        {artistTitle, Record("", ""), " - ", 0, ""},
        {artistTitle, Record("   ", "\t"), " - ", 0, ""},
        {trackTitle, Record("", "Some Song", "7"), " - ", 1, "007 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "7"), " - ", 0, "7 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "0"), " - ", 1, "Some Song.wma"},
        {trackTitle, Record("", "Some Song", "12"), " - ", 1, "012 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "123"), " - ", 1, "123 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "99"), " - ", 1, "099 - Some Song.wma"},
        // The number's digits are padded to three, whatever zeros the text already has.
        {trackTitle, Record("", "Some Song", "07"), " - ", 1, "007 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "03"), " - ", 1, "003 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "007"), " - ", 1, "007 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "0012"), " - ", 1, "0012 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "1234"), " - ", 1, "1234 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "07"), " - ", 0, "07 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "00"), " - ", 1, "Some Song.wma"},
        {trackTitle, Record("", "Some Song", "-3"), " - ", 1, "-003 - Some Song.wma"},
        {trackTitle, Record("", "Some Song", "A1"), " - ", 1, "Some Song.wma"},
        {trackTitle, Record("", "Some Song", ""), " - ", 1, "Some Song.wma"},
        {trackTitle, Record("", "", "0"), " - ", 1, ""},
        {trackTitle, Record("", "", "5"), " - ", 0, "5.wma"},
        // Trailing white space of the five text fields goes; the track keeps its own.
        {{"<Artist>", "<Track>", "<Title>"}, spaced, "|", 0, "Band| 7 | Song.wma"},
        {{"<Title>", "<Album>", "<Year>", "<Comment>", "<Artist>", "<Track>"},
         all,
         " - ",
         0,
         "Song - Album - 1999 - Note - Band - 4.wma"},
        // Empty tokens are skipped; a token may repeat.
        {{"", "<Title>", "", "<Title>"}, all, "+", 0, "Song+Song.wma"},
        {{""}, all, " - ", 0, ""},
        {{}, all, " - ", 0, ""},
        // An empty separator puts the fields side by side.
        {artistTitle, Record("Band", "Song"), "", 0, "BandSong.wma"},
        {artistTitle, Record("Band", "Song", "", ".MP3"), " - ", 0, "Band - Song.MP3"},
    };
    for (const BuildCase& c : cases) {
        CTagFormat format;
        format.m_lstTokens.assign(c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(format.BuildFileName(c.record, c.separator, c.leadingZeros), c.name)
            << "separator \"" << c.separator << "\", first token "
            << (c.tokens.empty() ? "(none)" : c.tokens.front());
    }
}

TEST(BuildFileName, NamesATrackNumberSlashTotalByItsNumber) {
    struct TrackCase {
        const char* track;
        int leadingZeros;
        const char* name;
    };
    const TrackCase cases[] = {
        {"5/15", 0, "5 - Song.mp3"},
        {"5/15", 1, "005 - Song.mp3"},
        {"05/15", 0, "05 - Song.mp3"},
        {"05/15", 1, "005 - Song.mp3"},
        {"12/", 1, "012 - Song.mp3"},
        {"123/200", 1, "123 - Song.mp3"},
        // The number's own white space stays as for a track without a total; the white space
        // before the slash goes.
        {" 3 / 9", 0, " 3 - Song.mp3"},
        {" 3 / 9", 1, " 003 - Song.mp3"},
        {"7 /", 0, "7 - Song.mp3"},
        // No number before the slash, or a number 0: no track part, as for an empty track.
        {"/15", 1, "Song.mp3"},
        {"/", 0, "Song.mp3"},
        {"0/15", 1, "Song.mp3"},
        {"A/15", 0, "Song.mp3"},
        // A track without a slash is unchanged.
        {"5", 0, "5 - Song.mp3"},
        {"5", 1, "005 - Song.mp3"},
        {"5-15", 0, "5-15 - Song.mp3"},
        // Only the first slash counts: everything after it is the total.
        {"5/15/20", 1, "005 - Song.mp3"},
    };
    for (const TrackCase& c : cases) {
        CTagFormat format;
        format.m_lstTokens = {"<Track>", "<Title>"};
        EXPECT_EQ(format.BuildFileName(Record("", "Song", c.track, ".mp3"), " - ", c.leadingZeros),
                  c.name)
            << "track \"" << c.track << "\", leading zeros " << c.leadingZeros;
    }
}

TEST(BuildFileName, CutsTheJoinedNameTo239CharactersBeforeTheExtension) {
    struct LongCase {
        std::string artist;
        std::string title;
        std::string name;
    };
    const std::string a200(200, 'a');
    const std::string e120 = [] {
        std::string s;
        for (int i = 0; i < 120; ++i)
            s += "\xC3\xA9"; // two bytes, one character
        return s;
    }();
    const LongCase cases[] = {
        {a200, std::string(50, 'b'), a200 + " - " + std::string(36, 'b') + ".wma"},
        // White space left at the cut is removed.
        {a200, std::string(36, 'b') + "   x", a200 + " - " + std::string(36, 'b') + ".wma"},
        {a200, std::string(36, 'b'), a200 + " - " + std::string(36, 'b') + ".wma"},
        // Characters are counted, not bytes, and none is cut in two.
        {e120, e120, e120 + " - " + e120.substr(0, 2 * 116) + ".wma"},
        // A cut that leaves only white space leaves no name.
        {std::string(240, ' ') + "x", "", ""},
    };
    for (const LongCase& c : cases) {
        CTagFormat format;
        format.m_lstTokens = {"<Artist>", "<Title>"};
        EXPECT_EQ(format.BuildFileName(Record(c.artist, c.title), " - ", 0), c.name)
            << c.artist.size() << "+" << c.title.size() << " bytes";
    }
}

TEST(BuildFileName, ReportsAFieldNumberOutsideTheSixAndGoesOn) {
    std::vector<std::string> messages;
    CTagFormat format([&](const std::string& text) { messages.push_back(text); });
    format.m_lstTokens = {"<Genre>", "<Artist>", "<Title>"};
    format.m_mapTokenIndex["<Title>"] = "6";
    EXPECT_EQ(format.BuildFileName(Record("Band", "Song"), " - ", 0), "Band.wma");
    EXPECT_EQ(messages, (Strings{"Error in Renaming", "Error in Renaming"}));
}

// Pieces written to a copy of a real file, read back through the tag accessor.
class ApplyPieces : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new copy of an untagged file with six known tags.
    void Fresh() {
        std::filesystem::copy_file(TW_FIXTURES_DIR "/plain.wma", path,
                                   std::filesystem::copy_options::overwrite_existing);
        CMediaTagAccess t;
        t.SetArtist(path, "Aurora Lane");
        t.SetTitle(path, "Morning Light");
        t.SetAlbum(path, "First Album");
        t.SetYear(path, "2021");
        t.SetComment(path, "A comment");
        t.SetTrack(path, "7");
    }
    struct Tags {
        std::string artist, title, album, year, comment, track;
        friend bool operator==(const Tags&, const Tags&) = default;
        friend void PrintTo(const Tags& t, std::ostream* os) {
            *os << "{" << t.artist << "|" << t.title << "|" << t.album << "|" << t.year << "|"
                << t.comment << "|" << t.track << "}";
        }
    };
    Tags Read() {
        CMediaTagAccess t;
        return {t.GetArtist(path), t.GetTitle(path),   t.GetAlbum(path),
                t.GetYear(path),   t.GetComment(path), t.GetTrack(path)};
    }
    twtest::ScratchDir dir;
    std::string path = dir.PathOf("Some Band - Some Song.wma");
};

TEST_F(ApplyPieces, PairsPiecesWithTokensUntilEitherEnds) {
    const Tags before = Read();
    ASSERT_EQ(before,
              (Tags{"Aurora Lane", "Morning Light", "First Album", "2021", "A comment", "7"}));
    struct Case {
        Strings tokens;
        const char* name;
        const char* separator;
        Tags after;
    };
    const Case cases[] = {
        {{"<Artist>", "<Title>"},
         "Some Band - Some Song",
         " - ",
         {"Some Band", "Some Song", "First Album", "2021", "A comment", "7"}},
        // No separator: the first field takes the whole name, the second keeps its value.
        {{"<Artist>", "<Title>"},
         "Some Band-Some Song",
         " - ",
         {"Some Band-Some Song", "Morning Light", "First Album", "2021", "A comment", "7"}},
        // Ending in the separator: an empty piece is written as an empty value.
        {{"<Artist>", "<Title>"},
         "Some Band - ",
         " - ",
         {"Some Band", "", "First Album", "2021", "A comment", "7"}},
        // More pieces than tokens: the surplus is not used.
        {{"<Track>", "<Title>"},
         "03 - Some Song - Extra",
         " - ",
         {"Aurora Lane", "Some Song", "First Album", "2021", "A comment", "03"}},
        // An empty token uses up its piece.
        {{"", "<Album>"},
         "skipped - New Album",
         " - ",
         {"Aurora Lane", "Morning Light", "New Album", "2021", "A comment", "7"}},
        {{"<Year>", "<Comment>", "<Album>", "<Artist>", "<Title>", "<Track>"},
         "1-2-3-4-5-6-7",
         "-",
         {"4", "5", "3", "1", "2", "6"}},
        // An empty separator: every field of the rule becomes empty.
        {{"<Artist>", "<Title>"},
         "Some Band - Some Song",
         "",
         {"", "", "First Album", "2021", "A comment", "7"}},
        {{""}, "Some Band - Some Song", " - ", before},
    };
    for (const Case& c : cases) {
        Fresh();
        CTagFormat format;
        format.m_lstTokens.assign(c.tokens.begin(), c.tokens.end());
        format.SplitText(c.name, c.separator);
        format.ApplyPiecesToFile(path);
        EXPECT_EQ(Read(), c.after) << "name \"" << c.name << "\"";
    }
}

TEST_F(ApplyPieces, ReportsAFieldNumberOutsideTheSixAndWritesTheOtherPairs) {
    std::vector<std::string> messages;
    CTagFormat format([&](const std::string& text) { messages.push_back(text); });
    format.m_lstTokens = {"<Artist>", "<Genre>", "<Title>"};
    format.SplitText("A - B - C", " - ");
    format.ApplyPiecesToFile(path);
    EXPECT_EQ(messages, Strings{"Error in custom format tagging"});
    EXPECT_EQ(Read().artist, "A");
    EXPECT_EQ(Read().title, "C");
}

} // namespace
