// The lookup's plain logic: the query and its URLs, the service's answers, outside texts, and
// matching files to the tracks of a release.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/answers.h"
#include "lookup/matching.h"
#include "lookup/outside_text.h"
#include "lookup/query.h"

namespace {

using lookup::FileTags;
using lookup::TrackRef;

std::string AnswerText(const std::string& name) {
    std::ifstream in(std::string(TW_SOURCE_DIR "/tests/lookup/answers/") + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

lookup::Release ReleaseFrom(const std::string& name) {
    const auto parsed = lookup::ParseReleaseAnswer(AnswerText(name));
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.value;
}

TEST(LookupQuery, ComesFromTheTagsOrTheFolderNameAndIsEscapedForLucene) {
    const struct {
        FileTags file;
        const char* searchText;
    } cases[] = {
        {{.path = "/m/x/01.wma", .artist = "Aurora Lane", .album = "Morning Light"},
         R"(artist:"Aurora Lane" AND release:"Morning Light")"},
        {{.path = "/m/Aurora Lane - Morning Light/01.wma"},
         R"(artist:"Aurora Lane" AND release:"Morning Light")"},
        {{.path = "/m/Aurora Lane - Morning Light/01.wma", .album = "Dawn"},
         R"(artist:"Aurora Lane" AND release:"Dawn")"},
        {{.path = "/m/Morning Light/01.wma"}, R"(release:"Morning Light")"},
        {{.path = "/m/A - B - C/01.wma"}, R"(artist:"A" AND release:"B \- C")"},
        {{.path = "01.wma"}, ""},
        {{.path = "/m/x/01.wma", .artist = "AC/DC", .album = R"(Live: "Vol. 1" (1+1)?)"},
         R"(artist:"AC\/DC" AND release:"Live\: \"Vol. 1\" \(1\+1\)\?")"},
        {{.path = "/m/x/01.wma", .artist = R"(a\b&&c||d!{e}[f]^g~h*i)", .album = "z"},
         R"(artist:"a\\b\&\&c\|\|d\!\{e\}\[f\]\^g\~h\*i" AND release:"z")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup::SearchText(lookup::QueryFor(c.file)), c.searchText) << c.file.path;
}

TEST(LookupQuery, UrlsArePercentEncodedAndNameTheReleaseWithItsTracks) {
    EXPECT_EQ(
        lookup::SearchUrl("http://127.0.0.1:8080/", R"(artist:"Élodie \& Co" AND release:"x~_.-")"),
        "http://127.0.0.1:8080/ws/2/release?query="
        "artist%3A%22%C3%89lodie%20%5C%26%20Co%22%20AND%20release%3A%22x~_.-%22&fmt=json");
    EXPECT_EQ(lookup::ReleaseUrl("https://musicbrainz.org", "b84ee12a-09ef-421b-82de-0441a926375b"),
              "https://musicbrainz.org/ws/2/release/b84ee12a-09ef-421b-82de-0441a926375b"
              "?inc=recordings+artist-credits+labels+release-groups+genres&fmt=json");
    const struct {
        const char* id;
        bool valid;
    } ids[] = {{"b84ee12a-09ef-421b-82de-0441a926375b", true},
               {"B84EE12A-09EF-421B-82DE-0441A926375B", true},
               {"b84ee12a-09ef-421b-82de-0441a926375", false},
               {"b84ee12a-09ef-421b-82de-0441a926375g", false},
               {"b84ee12a009ef-421b-82de-0441a926375b", false},
               {"../../ws/2/artist?x=b84ee12a-09ef-421", false},
               {"", false}};
    for (const auto& c : ids)
        EXPECT_EQ(lookup::IsReleaseId(c.id), c.valid) << c.id;
}

TEST(LookupOutsideText, LosesControlCharactersIsValidUtf8AndKeepsToTheFieldLimit) {
    std::string longAccented, cutAccented;
    for (int i = 0; i < 300; ++i)
        longAccented += "\xC3\xA9";
    for (std::size_t i = 0; i < lookup::kFieldMaxChars; ++i)
        cutAccented += "\xC3\xA9";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Plain", "Plain"},
        {"  Two\twords\r\nand\x07 a bell\x1b[31m ", "Two words  and a bell[31m"},
        {"DEL\x7f and C1\xC2\x85\xC2\x9f gone", "DEL and C1 gone"},
        {"bad \xFF byte, cut \xE2\x82 and overlong \xC0\xAF",
         "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\xEF\xBF\xBD and overlong "
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80!", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB5"},
        {longAccented, cutAccented},
        {std::string(255, 'a') + " b", std::string(255, 'a')},
        {std::string("nul\0inside", 10), "nulinside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup::CleanOutsideText(c.in), c.out) << c.in;
}

TEST(LookupAnswers, SearchGivesTheCandidatesBestFirst) {
    const auto found = lookup::ParseSearchAnswer(AnswerText("search.json"));
    ASSERT_TRUE(found.ok()) << found.error;
    ASSERT_EQ(found.value.size(), 3u);
    const lookup::Candidate& best = found.value[0];
    EXPECT_EQ(best.id, "b84ee12a-09ef-421b-82de-0441a926375b");
    EXPECT_EQ(best.title, "Morning Light");
    EXPECT_EQ(best.artist, "Aurora Lane & The Harbour Strings");
    EXPECT_EQ(best.date, "1998-03-02");
    EXPECT_EQ(best.country, "GB");
    EXPECT_EQ(best.trackCount, 5);
    EXPECT_EQ(best.format, "2\xC3\x97"
                           "CD");
    EXPECT_EQ(best.score, 100);
    // Equal scores keep the answer's order.
    EXPECT_EQ(found.value[1].id, "a3c1e7d2-5f6b-4a8c-9d0e-1f2a3b4c5d6e");
    EXPECT_EQ(found.value[1].format, "Digital Media");
    EXPECT_EQ(found.value[1].country, "");
    EXPECT_EQ(found.value[2].score, 64);
    EXPECT_EQ(found.value[2].title, "Morning Light (Live)");
}

TEST(LookupAnswers, ReleaseGivesDiscsTracksLengthsYearAndGenres) {
    const lookup::Release two = ReleaseFrom("release-two-discs.json");
    EXPECT_EQ(two.title, "Morning Light");
    EXPECT_EQ(two.artist, "Aurora Lane & The Harbour Strings");
    EXPECT_EQ(two.year, "1998");
    EXPECT_EQ(two.genres, (std::vector<std::string>{"rock", "ambient"}));
    ASSERT_EQ(two.media.size(), 2u);
    ASSERT_EQ(two.media[0].tracks.size(), 3u);
    ASSERT_EQ(two.media[1].tracks.size(), 2u);
    EXPECT_EQ(two.TrackCount(), 5);
    const lookup::Track& second = two.media[0].tracks[1];
    EXPECT_EQ(second.title, "Harbour Song Reprise"); // the bell and the line break are gone
    EXPECT_EQ(second.artist, "Aurora Lane feat. Mira Okafor");
    EXPECT_EQ(second.lengthMs, 185500);
    EXPECT_EQ(two.media[0].tracks[0].artist, "Aurora Lane & The Harbour Strings");
    EXPECT_EQ(two.media[0].tracks[2].lengthMs, 241000); // the recording's
    // The second disc's tracks come by position, whatever the answer's order.
    EXPECT_EQ(two.media[1].position, 2);
    EXPECT_EQ(two.media[1].tracks[0].title, "Evening Bell");
    EXPECT_EQ(two.media[1].tracks[1].title, "Lanterns");
    EXPECT_EQ(two.media[1].tracks[1].lengthMs, -1);

    const lookup::Release one = ReleaseFrom("release-one-disc.json");
    EXPECT_EQ(one.year, "1998"); // the release group's first date
    EXPECT_TRUE(one.genres.empty());
    ASSERT_EQ(one.media.size(), 1u);
    EXPECT_EQ(one.media[0].tracks.size(), 4u);
}

TEST(LookupAnswers, MalformedOrUnexpectedAnswersAreErrors) {
    const std::string kId = R"("id": "b84ee12a-09ef-421b-82de-0441a926375b")";
    const struct {
        bool search;
        std::string json;
        const char* error;
    } cases[] = {
        {true, "", "The server's answer could not be read: illegal value at byte 0"},
        {true, R"({"releases": [)", nullptr},
        {true, "<html>Busy</html>", nullptr},
        {true, "[]", "The server's answer could not be read: it is not a JSON object"},
        {true, R"({"releases": 5})",
         "The server's answer could not be read: it holds no list of releases"},
        {true, R"({"error": "Invalid query"})",
         "The server's answer could not be read: it holds no list of releases"},
        {true, R"({"releases": [{"id": "../artist", "title": "x"}]})",
         "The server's answer could not be read: a release has no valid ID"},
        {true, R"({"releases": [7]})",
         "The server's answer could not be read: a release has no valid ID"},
        {false, "{" + kId + "}",
         "The server's answer could not be read: it is not a release with its tracks"},
        {false, R"({"media": []})",
         "The server's answer could not be read: it is not a release with its tracks"},
        {false, "{" + kId + R"(, "media": [{"position": 1}]})",
         "The server's answer could not be read: a medium has no list of tracks"},
        {false, "{" + kId + R"(, "media": [{"tracks": {"a": 1}}]})",
         "The server's answer could not be read: a medium has no list of tracks"},
    };
    for (const auto& c : cases) {
        const std::string error = c.search ? lookup::ParseSearchAnswer(c.json).error
                                           : lookup::ParseReleaseAnswer(c.json).error;
        if (c.error)
            EXPECT_EQ(error, c.error) << c.json;
        else
            EXPECT_EQ(error.rfind("The server's answer could not be read: ", 0), 0u)
                << c.json << " gave '" << error << "'";
    }
    // Odd values where a text or a number belongs are read as absent, not trusted.
    const auto odd = lookup::ParseReleaseAnswer(
        "{" + kId + R"(, "title": 5, "media": [{"position": -3, "tracks": [{"position": 1e30,
        "title": ["x"], "length": "long"}, {"length": 1.5}, null]}]})");
    ASSERT_TRUE(odd.ok()) << odd.error;
    ASSERT_EQ(odd.value.media.size(), 1u);
    EXPECT_EQ(odd.value.title, "");
    EXPECT_EQ(odd.value.media[0].position, 1);
    ASSERT_EQ(odd.value.media[0].tracks.size(), 3u);
    EXPECT_EQ(odd.value.media[0].tracks[0].position, 1);
    EXPECT_EQ(odd.value.media[0].tracks[0].lengthMs, -1);
    EXPECT_EQ(odd.value.media[0].tracks[1].lengthMs, -1);
}

TEST(LookupMatching, TrackNumbersNameTracksOnOneDiscOrOverSeveral) {
    const lookup::Release two = ReleaseFrom("release-two-discs.json");
    const lookup::Release one = ReleaseFrom("release-one-disc.json");
    const struct {
        const lookup::Release* release;
        const char* track;
        TrackRef ref;
    } cases[] = {
        {&one, "1", {0, 0}},   {&one, "4/12", {0, 3}},  {&one, " 2", {0, 1}},
        {&one, "5", {}},       {&one, "0", {}},         {&one, "", {}},
        {&one, "x3", {}},      {&one, "104", {}},       {&two, "1/3", {0, 0}},
        {&two, "3", {0, 2}},   {&two, "4", {1, 0}},     {&two, "5/5", {1, 1}},
        {&two, "6", {}},       {&two, "101", {0, 0}},   {&two, "103", {0, 2}},
        {&two, "201", {1, 0}}, {&two, "202/2", {1, 1}}, {&two, "203", {}},
        {&two, "104", {}},     {&two, "-1", {}},
    };
    for (const auto& c : cases) {
        const TrackRef got = lookup::TrackByNumber(*c.release, c.track);
        EXPECT_EQ(got, c.ref) << c.track << " gave " << got.medium << "," << got.track;
    }
    EXPECT_EQ(lookup::TrackText(one, {0, 2}), "3/4");
    EXPECT_EQ(lookup::TrackText(two, {0, 2}), "3/5");
    EXPECT_EQ(lookup::TrackText(two, {1, 1}), "5/5");
    EXPECT_EQ(lookup::TrackLabel(two, {1, 1}), "2-2");
}

TEST(LookupMatching, ByNumberProposesEveryFieldMarkingWhatChanges) {
    const lookup::Release two = ReleaseFrom("release-two-discs.json");
    const std::vector<FileTags> files = {
        {"/m/a/4.wma", "evening bell", "Aurora Lane", "Morning Light", "1998", "4", "Rock"},
        {"/m/a/1.wma", "", "", "", "", "1/5", ""},
        {"/m/a/202.wma", "Lanterns", "Aurora Lane & The Harbour Strings", "Morning Light", "1998",
         "202", "Folk"},
    };
    const lookup::MatchResult match = lookup::MatchFiles(files, two);
    EXPECT_EQ(match.by, lookup::MatchedBy::Number);
    ASSERT_EQ(match.files.size(), 3u);
    EXPECT_EQ(match.files[0].track, (TrackRef{1, 0}));
    EXPECT_EQ(match.files[1].track, (TrackRef{0, 0}));
    EXPECT_EQ(match.files[2].track, (TrackRef{1, 1}));
    for (const auto& f : match.files)
        EXPECT_TRUE(f.ticked);
    // Title, Artist, Album, Year, Track, Genre: old, new, changed.
    const struct {
        const char* oldText;
        const char* newText;
        bool changed;
    } first[] = {{"evening bell", "Evening Bell", true},
                 {"Aurora Lane", "Aurora Lane & The Harbour Strings", true},
                 {"Morning Light", "Morning Light", false},
                 {"1998", "1998", false},
                 {"4", "4/5", true},
                 {"Rock", "Rock", false}}; // the genre list's spelling of "rock"
    for (int i = 0; i < lookup::kProposedFieldCount; ++i) {
        const lookup::ProposedCell& cell = match.files[0].cells[static_cast<std::size_t>(i)];
        EXPECT_EQ(cell.oldText, first[i].oldText) << lookup::kProposedFields[i];
        EXPECT_EQ(cell.newText, first[i].newText) << lookup::kProposedFields[i];
        EXPECT_EQ(cell.changed, first[i].changed) << lookup::kProposedFields[i];
    }
    EXPECT_EQ(match.files[1].cells[0].newText, "First Light");
    EXPECT_EQ(match.files[1].cells[4].newText, "1/5");
    EXPECT_EQ(match.files[2].cells[4].newText, "5/5");
    EXPECT_EQ(match.files[2].cells[5].newText, "Rock");
    EXPECT_TRUE(match.files[2].cells[5].changed);
}

TEST(LookupMatching, WithoutFittingNumbersLengthAndTitleDecideAndTheRestStaysUnticked) {
    const lookup::Release one = ReleaseFrom("release-one-disc.json"); // 4 tracks, 3 files
    const struct {
        const char* name;
        std::vector<FileTags> files;
        std::vector<TrackRef> tracks;
    } cases[] = {
        {"a number past the release",
         {{.path = "/m/01 first.wma", .track = "1", .lengthMs = 201'500},
          {.path = "/m/02 Harbour Song.wma", .track = "9", .lengthMs = 183'000},
          {.path = "/m/long.wma", .track = "3", .lengthMs = 500'000}},
         {{0, 0}, {0, 1}, {}}},
        {"two files with one number",
         {{.path = "/m/a.wma", .title = "Tide", .track = "1", .lengthMs = 242'000},
          {.path = "/m/b.wma", .title = "First Light", .track = "1", .lengthMs = 199'000}},
         {{0, 2}, {0, 0}}},
        {"the title decides between lengths that both fit",
         {{.path = "/m/a.wma", .title = "Morning Light", .lengthMs = 242'000},
          {.path = "/m/b.wma", .title = "Tide", .lengthMs = 242'500}},
         {{0, 3}, {0, 2}}},
        {"a length off by more than 3 seconds",
         {{.path = "/m/a.wma", .title = "Tide", .lengthMs = 237'999}},
         {{}}},
        {"no length: alike titles only",
         {{.path = "/m/a.wma", .title = "Tides"},
          {.path = "/m/b.wma", .title = "Harbor Song"},
          {.path = "/m/c.wma", .title = "Something Else"}},
         {{0, 2}, {0, 1}, {}}},
    };
    for (const auto& c : cases) {
        const lookup::MatchResult match = lookup::MatchFiles(c.files, one);
        EXPECT_EQ(match.by, lookup::MatchedBy::LengthAndTitle) << c.name;
        ASSERT_EQ(match.files.size(), c.tracks.size()) << c.name;
        for (std::size_t f = 0; f < c.tracks.size(); ++f) {
            EXPECT_EQ(match.files[f].track, c.tracks[f]) << c.name << ", file " << f;
            EXPECT_EQ(match.files[f].ticked, c.tracks[f].valid()) << c.name << ", file " << f;
        }
    }
    // An unmatched file keeps every text; nothing is marked.
    const lookup::MatchResult unmatched = lookup::MatchFiles(
        {{.path = "/m/x.wma", .title = "X", .artist = "Y", .track = "7", .lengthMs = 1}}, one);
    for (const lookup::ProposedCell& cell : unmatched.files[0].cells) {
        EXPECT_EQ(cell.newText, cell.oldText);
        EXPECT_FALSE(cell.changed);
    }
}

TEST(LookupMatching, TitleSimilarityComparesLettersAndDigits) {
    EXPECT_DOUBLE_EQ(lookup::TitleSimilarity("First Light", "first-light!"), 1.0);
    EXPECT_DOUBLE_EQ(lookup::TitleSimilarity("Tide", "Tides"), 6.0 / 7.0);
    EXPECT_DOUBLE_EQ(lookup::TitleSimilarity("", ""), 0.0);
    EXPECT_DOUBLE_EQ(lookup::TitleSimilarity("abc", "xyz"), 0.0);
    EXPECT_GE(lookup::TitleSimilarity("Harbor Song", "Harbour Song"),
              lookup::kLeastTitleSimilarity);
    EXPECT_LT(lookup::TitleSimilarity("Something Else", "Morning Light"),
              lookup::kLeastTitleSimilarity);
}

} // namespace
