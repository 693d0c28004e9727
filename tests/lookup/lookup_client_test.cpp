// The lookup's client against a server of the test's own on 127.0.0.1: what it sends, how often,
// how it waits and retries, and the error of every way a request can fail; and tagwright-tag
// lookup against the same server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "lookup/client.h"
#include "lookup/server_setting.h"
#include "lookup/test_server.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::CannedReply;
using twtest::ServedRequest;
using twtest::TestServer;

constexpr char kTwoDiscs[] = "b84ee12a-09ef-421b-82de-0441a926375b";

lookup::ClientOptions At(const TestServer& server) {
    lookup::ClientOptions options;
    options.server = server.Url();
    return options;
}

CannedReply Status(int status, const char* reason, std::string retryAfter = "") {
    CannedReply reply;
    reply.status = status;
    reply.reason = reason;
    if (!retryAfter.empty())
        reply.headers.emplace_back("Retry-After", retryAfter);
    reply.body = "{}";
    return reply;
}

// No two requests reached the server within a second of each other.
void ExpectOneASecond(const std::vector<ServedRequest>& requests) {
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].received - requests[i - 1].received, std::chrono::seconds(1))
            << "requests " << i - 1 << " and " << i;
    }
}

TEST(LookupClient, SendsTheEscapedQueryAndTheReleaseFetchWithItsUserAgentOnceASecond) {
    TestServer server([](const ServedRequest& request, int) {
        return twtest::AnswerFile(request.target.find("/release/") != std::string::npos
                                      ? "release-two-discs.json"
                                      : "search.json");
    });
    lookup::Client client(At(server));
    const auto found = client.Search(lookup::Query{"AC/DC", R"(Live: "1")"});
    ASSERT_TRUE(found.ok()) << found.error;
    EXPECT_EQ(found.value.size(), 3u);
    const auto release = client.FetchRelease(kTwoDiscs);
    ASSERT_TRUE(release.ok()) << release.error;
    EXPECT_EQ(release.value.TrackCount(), 5);
    lookup::Client another(At(server)); // the pace holds over every client of the run
    EXPECT_TRUE(another.Search(lookup::Query{"x", "y"}).ok());

    const std::vector<ServedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/ws/2/release?query=artist%3A%22AC%5C%2FDC%22%20AND%20release%3A%22Live%5C%3A%20"
              "%5C%221%5C%22%22&fmt=json");
    EXPECT_EQ(requests[1].target, std::string("/ws/2/release/") + kTwoDiscs +
                                      "?inc=recordings+artist-credits+labels+release-groups+"
                                      "genres&fmt=json");
    for (const ServedRequest& r : requests) {
        EXPECT_EQ(r.headers.at("user-agent"), lookup::UserAgent());
        EXPECT_EQ(r.headers.at("accept"), "application/json");
    }
    EXPECT_EQ(lookup::UserAgent().rfind("Tagwright/1.0 ( ", 0), 0u) << lookup::UserAgent();
    EXPECT_EQ(lookup::UserAgent().back(), ')');
    ExpectOneASecond(requests);
}

TEST(LookupClient, A503WaitsAsRetryAfterSaysAndTriesAgain) {
    TestServer server([](const ServedRequest&, int number) {
        return number < 2 ? Status(503, "Service Unavailable", "2")
                          : twtest::AnswerFile("search.json");
    });
    lookup::Client client(At(server));
    std::vector<int> waits;
    client.SetWaitObserver([&](int seconds) { waits.push_back(seconds); });
    const auto found = client.Search("release:\"x\"");
    ASSERT_TRUE(found.ok()) << found.error;
    EXPECT_EQ(found.value.size(), 3u);
    EXPECT_EQ(waits, (std::vector<int>{2, 1, 2, 1}));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].received - requests[i - 1].received, std::chrono::seconds(2));
}

TEST(LookupClient, GivesUpAfterThreeRetries) {
    // A Retry-After may be a date; one in the past waits no longer than the pace.
    TestServer server([](const ServedRequest&, int) {
        return Status(429, "Too Many Requests", "Thu, 01 Jan 1970 00:00:00 GMT");
    });
    lookup::Client client(At(server));
    std::vector<int> waits;
    client.SetWaitObserver([&](int seconds) { waits.push_back(seconds); });
    const auto found = client.Search("release:\"x\"");
    EXPECT_EQ(found.error, "The server answered 429 Too Many Requests (tried 4 times)");
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(server.Requests().size(), 4u);
    ExpectOneASecond(server.Requests());
}

TEST(LookupClient, ALongRetryAfterWaitsAMinuteAtMostAndTheWaitCanBeCancelled) {
    TestServer server(
        [](const ServedRequest&, int) { return Status(503, "Service Unavailable", "3600"); });
    lookup::Client client(At(server));
    std::vector<int> waits;
    client.SetWaitObserver([&](int seconds) {
        waits.push_back(seconds);
        client.Cancel();
    });
    EXPECT_EQ(client.Search("release:\"x\"").error, lookup::kCancelled);
    EXPECT_EQ(waits, (std::vector<int>{60}));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(LookupClient, EveryFailureSaysWhatHappened) {
    const std::string big(9 * 1024 * 1024, ' ');
    const struct {
        const char* name;
        CannedReply reply;
        const char* error;
    } cases[] = {
        {"server error", Status(500, "Internal Server Error"),
         "The server answered 500 Internal Server Error"},
        {"not found", Status(404, "Not Found"), "The server answered 404 Not Found"},
        {"a redirect that is not followed (not HTTP)",
         [] {
             CannedReply r = Status(301, "Moved Permanently");
             r.headers.emplace_back("Location", "ftp://127.0.0.1/x");
             return r;
         }(),
         "The server answered 301 Moved Permanently"},
        {"malformed JSON", CannedReply{.body = R"({"releases": [{"id": )"},
         "The server's answer could not be read: unterminated object at byte 21"},
        {"too large, said at once", CannedReply{.body = big},
         "The answer of 127.0.0.1 is larger than 8 MB and was refused"},
        {"too large, found while reading", CannedReply{.body = big, .sendLength = false},
         "The answer of 127.0.0.1 is larger than 8 MB and was refused"},
        {"too slow", CannedReply{.body = "{}", .delayMs = 5000},
         "Could not reach 127.0.0.1: no answer within 0.3 seconds"},
    };
    for (const auto& c : cases) {
        TestServer server([&](const ServedRequest&, int) { return c.reply; });
        lookup::ClientOptions options = At(server);
        options.timeoutMs = 300;
        lookup::Client client(options);
        EXPECT_EQ(client.Search("release:\"x\"").error, c.error) << c.name;
    }
}

TEST(LookupClient, ARefusedConnectionOrABadAddressIsAnError) {
    lookup::ClientOptions options;
    options.server = "http://127.0.0.1:" + std::to_string(TestServer::ClosedPort());
    lookup::Client client(options);
    EXPECT_EQ(client.Search("release:\"x\"").error,
              "Could not reach 127.0.0.1: Connection refused");
    EXPECT_EQ(client.Get("ftp://127.0.0.1/x").error, "Not a server address: ftp://127.0.0.1/x");
    EXPECT_EQ(client.FetchRelease("../artist").error, "Not a MusicBrainz release ID: ../artist");
}

TEST(LookupClient, ACertificateTheSystemDoesNotTrustIsRefusedAndSaidSo) {
    TestServer server([](const ServedRequest&, int) { return twtest::AnswerFile("search.json"); },
                      true);
    lookup::Client client(At(server));
    const std::string error = client.Search("release:\"x\"").error;
    EXPECT_EQ(error.rfind("Could not reach 127.0.0.1: its certificate was refused (", 0), 0u)
        << error;
    EXPECT_NE(error.find("self-signed"), std::string::npos) << error;
    EXPECT_TRUE(server.Requests().empty());
}

TEST(LookupServerSetting, TheChoiceThenTheEnvironmentThenTheSettingThenTheDefault) {
    twtest::ScratchDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::unsetenv(lookup::kServerVariable);
    EXPECT_EQ(lookup::ServerToAsk(), "https://musicbrainz.org");
    ASSERT_TRUE(lookup::StoreServer("http://mirror.invalid:5000"));
    EXPECT_TRUE(twtest::Exists(config.PathOf("tagwright/lookup.conf")));
    EXPECT_EQ(lookup::StoredServer(), "http://mirror.invalid:5000");
    EXPECT_EQ(lookup::ServerToAsk(), "http://mirror.invalid:5000");
    ::setenv(lookup::kServerVariable, "http://127.0.0.1:9", 1);
    EXPECT_EQ(lookup::ServerToAsk(), "http://127.0.0.1:9");
    EXPECT_EQ(lookup::ServerToAsk("http://chosen.invalid"), "http://chosen.invalid");
    ::setenv(lookup::kServerVariable, "", 1);
    EXPECT_EQ(lookup::ServerToAsk(), "http://mirror.invalid:5000");
    ASSERT_TRUE(lookup::StoreServer(""));
    EXPECT_EQ(lookup::ServerToAsk(), "https://musicbrainz.org");
    ::unsetenv(lookup::kServerVariable);
    ::unsetenv("XDG_CONFIG_HOME");
}

// --- tagwright-tag lookup ---------------------------------------------------------------

struct Album {
    twtest::ScratchDir dir;
    std::vector<std::string> files;

    // Three files of "Aurora Lane - Morning Light": the first with no tags, the others with
    // track numbers and a title.
    Album() {
        CMediaTagAccess tags;
        const char* tracks[] = {"1", "2/3", "3"};
        for (int i = 0; i < 3; ++i) {
            files.push_back(dir.Copy("plain.wma", "Aurora Lane - Morning Light/0" +
                                                      std::to_string(i + 1) + ".wma"));
            EXPECT_TRUE(tags.SetTrack(files.back(), tracks[i]).Ok());
        }
        EXPECT_TRUE(tags.SetTitle(files[1], "Harbour Song").Ok());
        EXPECT_TRUE(tags.SetGenre(files[2], "Rock").Ok());
    }
    std::string Operands() const {
        std::string out;
        for (const std::string& f : files)
            out += " " + twtest::ShellQuote(f);
        return out;
    }
};

std::string Tool(const TestServer& server, const std::string& arguments, int* status) {
    return twtest::Run("env -u TAGWRIGHT_MUSICBRAINZ_URL " + twtest::ShellQuote(TW_TAG_TOOL) +
                           " lookup --server " + server.Url() + " " + arguments + " 2>&1",
                       status);
}

TEST(LookupCommand, PrintsTheCandidatesOfTheFirstFilesFolderName) {
    Album album;
    TestServer server([](const ServedRequest&, int) { return twtest::AnswerFile("search.json"); });
    int status = -1;
    EXPECT_EQ(Tool(server, album.Operands(), &status),
              "100\tb84ee12a-09ef-421b-82de-0441a926375b\tMorning Light\tAurora Lane & The "
              "Harbour Strings\t1998-03-02\tGB\t5\t2\xC3\x97"
              "CD\n"
              "100\ta3c1e7d2-5f6b-4a8c-9d0e-1f2a3b4c5d6e\tMorning Light\tAurora Lane\t1998-04\t\t3"
              "\tDigital Media\n"
              "64\t5b11f4ce-a62d-471e-81fc-a69a8278c7da\tMorning Light (Live)\tAurora Lane\t2001\t"
              "US\t14\tCD\n");
    EXPECT_EQ(status, 0);
    const std::string json = Tool(server, "--json" + album.Operands(), &status);
    const std::string start =
        R"({"query": "artist:\"Aurora Lane\" AND release:\"Morning Light\"", "candidates": [)"
        "\n  "
        R"({"id": "b84ee12a-09ef-421b-82de-0441a926375b", "score": 100, "title": "Morning )"
        R"(Light", "artist": "Aurora Lane & The Harbour Strings", "date": "1998-03-02", )"
        R"("country": "GB", "trackCount": 5, "format": "2×CD"},)";
    EXPECT_EQ(json.substr(0, start.size()), start);
    EXPECT_EQ(json.substr(json.size() - 5), "}\n]}\n");
    EXPECT_EQ(status, 0);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/ws/2/release?query=artist%3A%22Aurora%20Lane%22%20AND%20"
                                  "release%3A%22Morning%20Light%22&fmt=json");
}

TEST(LookupCommand, WithAReleasePrintsTheProposedChangesPerFileAndWritesNothing) {
    Album album;
    const std::vector<twtest::Bytes> before = {twtest::ReadBytes(album.files[0]),
                                               twtest::ReadBytes(album.files[1]),
                                               twtest::ReadBytes(album.files[2])};
    TestServer server(
        [](const ServedRequest&, int) { return twtest::AnswerFile("release-two-discs.json"); });
    int status = -1;
    const std::string out =
        Tool(server, std::string("--release ") + kTwoDiscs + album.Operands(), &status);
    const std::string& a = album.files[0];
    const std::string& b = album.files[1];
    const std::string& c = album.files[2];
    EXPECT_EQ(out, "release\tb84ee12a-09ef-421b-82de-0441a926375b\tMorning Light\tAurora Lane & "
                   "The Harbour Strings\n"
                   "matched by\tnumber\n" +
                       a +
                       "\t1-1\n"
                       "\tTitle\t\tFirst Light\tchanged\n"
                       "\tArtist\t\tAurora Lane & The Harbour Strings\tchanged\n"
                       "\tAlbum\t\tMorning Light\tchanged\n"
                       "\tYear\t\t1998\tchanged\n"
                       "\tTrack\t1\t1/5\tchanged\n"
                       "\tGenre\t\tRock\tchanged\n" +
                       b +
                       "\t1-2\n"
                       "\tTitle\tHarbour Song\tHarbour Song Reprise\tchanged\n"
                       "\tArtist\t\tAurora Lane feat. Mira Okafor\tchanged\n"
                       "\tAlbum\t\tMorning Light\tchanged\n"
                       "\tYear\t\t1998\tchanged\n"
                       "\tTrack\t2/3\t2/5\tchanged\n"
                       "\tGenre\t\tRock\tchanged\n" +
                       c +
                       "\t1-3\n"
                       "\tTitle\t\tTide\tchanged\n"
                       "\tArtist\t\tAurora Lane & The Harbour Strings\tchanged\n"
                       "\tAlbum\t\tMorning Light\tchanged\n"
                       "\tYear\t\t1998\tchanged\n"
                       "\tTrack\t3\t3/5\tchanged\n"
                       "\tGenre\tRock\tRock\tsame\n");
    EXPECT_EQ(status, 0);
    const std::string json =
        Tool(server, std::string("--json --release ") + kTwoDiscs + " " + twtest::ShellQuote(c),
             &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(json.find(R"("matchedBy": "number", "files": [)"), std::string::npos) << json;
    EXPECT_NE(
        json.find(
            R"("track": "1-3", "ticked": true, "fields": [{"field": "Title", "old": "", "new": "Tide", "changed": true})"),
        std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"field": "Genre", "old": "Rock", "new": "Rock", "changed": false}]})"),
              std::string::npos)
        << json;
    for (std::size_t i = 0; i < album.files.size(); ++i)
        EXPECT_EQ(twtest::ReadBytes(album.files[i]), before[i]) << album.files[i];
}

TEST(LookupCommand, FailuresAndUsageErrorsAreMessages) {
    Album album;
    TestServer server([](const ServedRequest&, int number) {
        CannedReply nothing;
        nothing.body = R"({"created": "2026-12-20T10:00:00.000Z", "count": 0, "releases": []})";
        return number == 0 ? Status(500, "Internal Server Error") : nothing;
    });
    int status = -1;
    EXPECT_EQ(Tool(server, album.Operands(), &status),
              "tagwright-tag: lookup: The server answered 500 Internal Server Error\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Tool(server, album.Operands(), &status),
              "tagwright-tag: lookup: no release found for artist:\"Aurora Lane\" AND "
              "release:\"Morning Light\"\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Tool(server, "--release nope" + album.Operands(), &status),
              "tagwright-tag: lookup: not a MusicBrainz release ID: 'nope'\n"
              "Try 'tagwright-tag --help'.\n");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Tool(server, "", &status),
              "tagwright-tag: usage: tagwright-tag lookup [--server URL] [--json] [--release ID] "
              "FILE...\nTry 'tagwright-tag --help'.\n");
    EXPECT_EQ(status, 2);
    const std::string missing = album.dir.PathOf("missing.wma");
    EXPECT_EQ(Tool(server, twtest::ShellQuote(missing), &status),
              "tagwright-tag: lookup: these files could not be read:\n  " + missing + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(server.Requests().size(), 2u);
}

} // namespace
