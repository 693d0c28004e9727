// The command-line companion, run as a program.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/files.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ScratchDir;
using twtest::ShellQuote;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The tool run with args; with asUser, as that user (the test runs as root).
Outcome Tool(const ScratchDir& dir, const std::vector<std::string>& args, int asUser = -1) {
    std::string command = ShellQuote(TW_TAG_TOOL);
    if (asUser >= 0) {
        const std::string id = std::to_string(asUser);
        command = "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups " + command;
    }
    for (const std::string& a : args) {
        command += ' ';
        command += ShellQuote(a);
    }
    const std::string errFile = dir.PathOf("stderr.txt");
    Outcome o;
    o.out = twtest::Run(command + " 2>" + ShellQuote(errFile), &o.status);
    const twtest::Bytes err = twtest::ReadBytes(errFile);
    o.err.assign(err.begin(), err.end());
    std::remove(errFile.c_str());
    return o;
}

TEST(TagTool, GetPrintsWhatGetAttributeTextReturns) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma");
    for (const char* name :
         {"Title", "WM/Track", "Test/Guid", "Test/True", "Duration", "Bitrate", "WM/Absent"}) {
        const Outcome o = Tool(dir, {"get", path, name});
        EXPECT_EQ(o.status, 0) << name;
        EXPECT_EQ(o.out, CMediaTagAccess().GetAttributeText(path, name) + "\n") << name;
        EXPECT_EQ(o.err, "") << name;
    }
}

TEST(TagTool, SetStoresAString) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma");
    EXPECT_EQ(Tool(dir, {"set", path, "WM/Track", "9"}).status, 0);
    EXPECT_EQ(Tool(dir, {"get", path, "WM/Track"}).out, "9\n");
    EXPECT_EQ(Tool(dir, {"set", path, "Title", ""}).status, 0);
    EXPECT_EQ(Tool(dir, {"get", path, "Title"}).out, "\n");
}

TEST(TagTool, ListShowsEveryPlaceAndStream) {
    ScratchDir dir;
    const Outcome o = Tool(dir, {"list", twtest::Fixture("typed.wma")});
    EXPECT_EQ(o.status, 0);
    for (const char* line :
         {"ContentDescription\t0\tTitle\tSTRING\tTyped\n",
          "ExtendedContentDescription\t0\tWM/Track\tDWORD\t3\n",
          "ExtendedContentDescription\t0\tTest/False\tBOOL\tfalse\n",
          "ExtendedContentDescription\t0\tWM/Composer\tSTRING\tFirst\n",
          "ExtendedContentDescription\t0\tTest/Bytes\tBINARY\t(3 bytes)\n",
          "Metadata\t1\tTest/Stream1\tBOOL\ttrue\n",
          "MetadataLibrary\t0\tTest/Guid\tGUID\t706050403020100f0e0d0c0b0a0908\n",
          "MetadataLibrary\t0\tWM/Composer\tSTRING\tSecond\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
}

// A value from a file cannot reach the terminal as a control sequence, nor break the listing.
TEST(TagTool, ListEscapesEveryControlCharacter) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    ASSERT_EQ(Tool(dir, {"set", path, "Title", "a\x1b[2J\vb\x7f\x01\tc\\"}).status, 0);
    ASSERT_EQ(Tool(dir, {"set", path, "WM/\x1bName", "x"}).status, 0);
    const Outcome o = Tool(dir, {"list", path});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(
        o.out.find("ContentDescription\t0\tTitle\tSTRING\ta\\x1b[2J\\x0bb\\x7f\\x01\\tc\\\\\n"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\tWM/\\x1bName\tSTRING\tx\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
}

TEST(TagTool, InfoShowsLengthBitrateAndHeader) {
    ScratchDir dir;
    const Outcome o = Tool(dir, {"info", twtest::Fixture("mutagen-tagged.wma")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Duration: 20420000\n"
                     "Bitrate: 128000\n"
                     "Header size: 1823\n"
                     "Padding: 1083\n"
                     "File size: 37073 (stored 35644)\n"
                     "Broadcast: no\n"
                     "Digital signature: no\n");
}

// An MP3 is read and written through the same names; list shows the fields it has, info its
// audio properties.
TEST(TagTool, WorksOnMp3FilesToo) {
    ScratchDir dir;
    const std::string path = dir.Copy("v23.mp3");
    EXPECT_EQ(Tool(dir, {"get", path, "WM/Genre"}).out, "Rock\n");
    EXPECT_EQ(Tool(dir, {"get", path, "WM/Track"}).out, "3/12\n");
    EXPECT_EQ(Tool(dir, {"set", path, "Title", "Via Tool"}).status, 0);
    EXPECT_EQ(Tool(dir, {"get", path, "Title"}).out, "Via Tool\n");
    EXPECT_EQ(twtest::MutagenId3(path).at("TIT2"), "Via Tool");
    const Outcome list = Tool(dir, {"list", path});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "ID3\t0\tTitle\tSTRING\tVia Tool\n"
                        "ID3\t0\tAuthor\tSTRING\tAurora Lane\n"
                        "ID3\t0\tWM/AlbumTitle\tSTRING\tFirst Album\n"
                        "ID3\t0\tWM/Year\tSTRING\t2004\n"
                        "ID3\t0\tDescription\tSTRING\tA comment\n"
                        "ID3\t0\tWM/Track\tSTRING\t3/12\n"
                        "ID3\t0\tWM/Genre\tSTRING\tRock\n");
    const Outcome info = Tool(dir, {"info", path});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out.rfind("Duration: 20637500\nBitrate: 32000\n", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("Sample rate: 22050\n"), std::string::npos) << info.out;
    const Outcome json = Tool(dir, {"info", "--json", path});
    EXPECT_NE(json.out.find("\"mpegVersion\": \"2\", \"layer\": 3"), std::string::npos) << json.out;
}

TEST(TagTool, FailuresSayWhyOnStandardError) {
    ScratchDir dir;
    const std::string missing = dir.PathOf("missing.wma");
    const std::string signedFile = dir.Copy("signed.wma");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"get", missing, "Title"},
         missing + ": the file cannot be opened or read (No such file or directory)"},
        {{"get", twtest::Fixture("not-asf.wma"), "Title"},
         "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV file"},
        // The format's own words, where it has more to say than the status.
        {{"set", twtest::Fixture("truncated-header.wma"), "Title", "x"},
         "the ASF header is damaged"},
        {{"set", twtest::Fixture("truncated-frame.mp3"), "Title", "x"},
         "the file's ID3v2 tag is damaged"},
        {{"set", twtest::Fixture("v23.mp3"), "WM/Composer", "x"}, "not written"},
        {{"list", twtest::Fixture("not-asf.wma")},
         "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV file"},
        {{"set", signedFile, "Title", "x"}, "digital signature"},
        {{"set", signedFile, "Duration", "1"}, "cannot be written"},
        {{"list", missing}, "No such file or directory"},
        {{"info", twtest::Fixture("empty.wma")},
         "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV file"},
    };
    for (const Case& c : cases) {
        const Outcome o = Tool(dir, c.args);
        EXPECT_EQ(o.status, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("tagwright-tag: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

TEST(TagTool, SetRefusesTextThatIsNotUtf8) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    const twtest::Bytes before = twtest::ReadBytes(path);
    struct Case {
        std::string name;
        std::string value;
        const char* what;
    };
    const Case cases[] = {
        {"Title", "a \xFF byte", "value"},
        {"WM/AlbumTitle", "cut off \xE2\x82", "value"},
        {"Title", "an overlong \xC0\xAF", "value"},
        {"Title", "a surrogate \xED\xA0\x80", "value"},
        {"WM/\xFE", "fine", "name"},
    };
    for (const Case& c : cases) {
        const Outcome o = Tool(dir, {"set", path, c.name, c.value});
        EXPECT_EQ(o.status, 1) << c.value;
        EXPECT_EQ(o.err, "tagwright-tag: " + path + ": the " + c.what +
                             " is not valid UTF-8; nothing was written\n");
    }
    EXPECT_EQ(twtest::ReadBytes(path), before);
    // Valid text, a spelled-out U+FFFD included, is stored as given.
    EXPECT_EQ(Tool(dir, {"set", path, "Title", "\xC3\xA9t\xC3\xA9 \xEF\xBF\xBD"}).status, 0);
    EXPECT_EQ(Tool(dir, {"get", path, "Title"}).out, "\xC3\xA9t\xC3\xA9 \xEF\xBF\xBD\n");
}

// Another user who may write the file (group write or an ACL entry) changes it in place, but a
// write that needs a new file would hand the file to them: refused, the file as it was.
TEST(TagTool, AnotherUserWhoMayWriteNeverTakesTheFileOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch users";
    int found = -1;
    twtest::Run("command -v setpriv >/dev/null", &found);
    if (found != 0)
        GTEST_SKIP() << "setpriv is missing";
    constexpr unsigned kNobody = 65534;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> grant;
    };
    const Case cases[] = {{"group write",
                           [](const std::string& path) {
                               ASSERT_EQ(::chown(path.c_str(), 0, kNobody), 0);
                               ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
                           }},
                          {"an ACL entry", [](const std::string& path) {
                               ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
                               const std::vector<std::uint8_t> acl = {
                                   2,    0, 0, 0,                          //
                                   1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // owner rw
                                   2,    0, 6, 0, 0xFE, 0xFF, 0,    0,     // user 65534 rw
                                   4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // group r
                                   0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // mask rw
                                   0x20, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // others r
                               if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(),
                                              acl.size(), 0) != 0)
                                   GTEST_SKIP() << "no ACLs here";
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // The other user may make files in the folder: only the owner check stops them.
        const std::string folder = dir.PathOf("shared");
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        const std::string grows = folder + "/plain.wma";
        const std::string fits = folder + "/padded.wma";
        twtest::WriteBytes(grows, twtest::ReadBytes(twtest::Fixture("plain.wma")));
        twtest::WriteBytes(fits, twtest::ReadBytes(twtest::Fixture("mutagen-tagged.wma")));
        c.grant(grows);
        c.grant(fits);
        if (testing::Test::IsSkipped())
            return;
        const twtest::Bytes before = twtest::ReadBytes(grows);
        const struct stat st = twtest::Stat(grows);
        auto asNobody = [&](const std::string& path, const std::string& value) {
            const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                        ShellQuote(TW_TAG_TOOL) + " set " + ShellQuote(path) +
                                        " Title " + ShellQuote(value) + " 2>&1";
            int status = -1;
            const std::string out = twtest::Run(command, &status);
            return std::make_pair(status, out);
        };
        const auto [status, message] = asNobody(grows, "Taken over");
        EXPECT_EQ(status, 1) << message;
        EXPECT_NE(message.find("could not keep the file's owner and group"), std::string::npos)
            << message;
        EXPECT_EQ(twtest::ReadBytes(grows), before);
        const struct stat now = twtest::Stat(grows);
        EXPECT_EQ(now.st_ino, st.st_ino);
        EXPECT_EQ(now.st_uid, st.st_uid);
        EXPECT_EQ(now.st_gid, st.st_gid);
        EXPECT_EQ(now.st_mode, st.st_mode);
        EXPECT_EQ(twtest::Run("ls -A " + ShellQuote(folder)), "padded.wma\nplain.wma\n");

        EXPECT_EQ(asNobody(fits, "In place").first, 0);
        EXPECT_EQ(Tool(dir, {"get", fits, "Title"}).out, "In place\n");
        EXPECT_EQ(twtest::Stat(fits).st_uid, 0u);
    }
}

TEST(TagTool, UsageErrorsGiveAOneLineHint) {
    ScratchDir dir;
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"get"},
                                               {"get", "f"},
                                               {"set", "f", "Title"},
                                               {"list", "f", "extra"},
                                               {"remove", "f", "x"},
                                               {"get", "--json", "f", "Title"},
                                               {"list", "--csv", "f"},
                                               {"export", "--json", "--csv", "d"},
                                               {"export", "--recursive", "d"},
                                               {"--helpme"}}) {
        const Outcome o = Tool(dir, args);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("tagwright-tag: ", 0), 0u) << o.err;
        const std::string hint = "\nTry 'tagwright-tag --help'.\n";
        ASSERT_GE(o.err.size(), hint.size());
        EXPECT_EQ(o.err.substr(o.err.find('\n')), hint) << o.err;
    }
}

TEST(TagTool, HelpAndVersionGoToStandardOutput) {
    ScratchDir dir;
    const Outcome help = Tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* text : {"get FILE NAME", "set FILE NAME VALUE", "list [--json] FILE",
                             "info [--json] FILE", "export [--recurse] [--json|--csv] FOLDER",
                             "surrogateescape", "hexadecimal", "RFC 4180", "is a terminal"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_EQ(Tool(dir, {"-h"}).out, help.out);

    const Outcome version = Tool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tagwright-tag " TW_PROJECT_VERSION "\n");
}

// A name beginning with "-" is given after "--".
TEST(TagTool, DoubleDashEndsTheOptions) {
    ScratchDir dir;
    EXPECT_EQ(Tool(dir, {"get", "-odd.wma", "Title"}).status, 2);
    const Outcome o = Tool(dir, {"get", "--", "-odd.wma", "Title"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("tagwright-tag: -odd.wma: the file cannot be opened", 0), 0u) << o.err;
}

// Runs python3 with a script and arguments; returns what it printed.
std::string Python(const ScratchDir& dir, const std::string& script,
                   const std::vector<std::string>& args, int* status) {
    const std::string file = dir.Write("script.py", script);
    std::string command = "python3 " + ShellQuote(file);
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    return twtest::Run(command + " 2>&1", status);
}

std::string HexOf(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Names and values that a script must get back byte for byte: quotes, commas, newlines, control
// characters, backslashes, bytes that are not UTF-8, C1 controls, a surrogate's encoding.
const std::vector<std::string> kHostileNames = {
    "plain.wma",
    "with \"quotes\", commas.wma",
    "line\nbreak\r\n.wma",
    "esc\x1b[2J tab\t bell\x07.WMA",
    "bad \xFF\xFE utf8.wma",
    "cut \xE2\x82.wma",
    "surrogate \xED\xA0\x80.wma",
    "c1 \xC2\x9B control.wma",
    "back\\slash \xE6\x9D\xB1.wma",
};

constexpr char kReadBack[] = R"(
import csv, json, sys
fmt, path = sys.argv[1], sys.argv[2]
def b(s):
    return s.encode("utf-8", "surrogateescape").hex()
if fmt == "json":
    with open(path, encoding="utf-8") as f:  # strict: the output itself is UTF-8
        records = json.load(f)
    rows = [[b(k) + "=" + b(v) for k, v in r.items()] for r in records]
else:
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        table = list(csv.reader(f, strict=True))
    heading = table[0]
    rows = [[b(k) + "=" + b(v) for k, v in zip(heading, r)] for r in table[1:]]
    assert all(len(r) == len(heading) for r in table)
for r in rows:
    print(" ".join(r))
)";

TEST(TagTool, ExportRoundTripsAnyBytesThroughJsonAndCsv) {
    ScratchDir music;
    ScratchDir work;
    const std::string hostileValue = "say \"hi\", then\nnew line\r\x01\x1b[31m \\ \xC3\xA9";
    std::vector<std::string> paths;
    for (const std::string& name : kHostileNames) {
        paths.push_back(music.Copy("mutagen-tagged.wma", name));
        ASSERT_EQ(Tool(work, {"set", paths.back(), "Title", hostileValue}).status, 0) << name;
    }
    paths.push_back(music.Copy("not-asf.wma", "sub/list.asx"));
    // The rows as the window fills them, each cell as hex, for comparing as sets.
    const char* columns[] = {"FileName", "Title", "Artist",   "Album",  "Year",   "Comment",
                             "Track",    "Genre", "FilePath", "Length", "Bitrate"};
    std::multiset<std::string> expected;
    for (const std::string& path : paths) {
        std::vector<std::string> cells = {path.substr(path.rfind('/') + 1)};
        for (int i = 0; i < 7; ++i)
            cells.push_back((CMediaTagAccess().*kTagFields[i].getter)(path));
        cells.push_back(path);
        cells.push_back(CMediaTagAccess().GetDuration(path));
        cells.push_back(CMediaTagAccess().GetBitrate(path));
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += (i ? " " : "") + HexOf(columns[i]) + "=" + HexOf(cells[i]);
        expected.insert(line + "\n");
    }
    EXPECT_NE(expected.begin()->find(HexOf(hostileValue)), std::string::npos);
    for (const char* format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const Outcome o = Tool(work, {"export", "--recurse", format, music.Path()});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.find('\x1b') == std::string::npos, format == std::string("--json"));
        const std::string file = work.Write("export.txt", o.out);
        int status = -1;
        const std::string lines = Python(work, kReadBack, {format + 2, file}, &status);
        ASSERT_EQ(status, 0) << lines;
        std::multiset<std::string> got;
        for (std::size_t at = 0, next; at < lines.size(); at = next + 1) {
            next = lines.find('\n', at);
            got.insert(lines.substr(at, next - at + 1));
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(TagTool, ExportListsTheFilesTheWindowLists) {
    ScratchDir music;
    ScratchDir work;
    music.Copy("plain.wma", "b.wma");
    music.Copy("plain.wma", "A.Mp3");
    music.Copy("plain.wma", "c.WMA");
    music.Copy("plain.wma", "clip.wmv");
    music.Copy("plain.wma", "notes.mp3.txt");
    music.Copy("plain.wma", "wma");
    music.Copy("plain.wma", "x.wma/inside.wma");
    music.Copy("plain.wma", "deeper/d.asx");
    music.Link("deeper/loop", music.Path());         // a link back to the top: entered once only
    music.Link("linked.wma", music.PathOf("b.wma")); // a link to a file is listed
    music.Link("dangling.wma", music.PathOf("gone.wma"));
    ASSERT_EQ(::mkfifo(music.PathOf("fifo.wma").c_str(), 0644), 0);
    const auto names = [&](const std::vector<std::string>& args) {
        const Outcome o = Tool(work, args);
        EXPECT_EQ(o.status, 0) << o.err;
        std::string out;
        // The first field of each line after the heading.
        for (std::size_t at = o.out.find("\r\n") + 2; at < o.out.size();
             at = o.out.find("\r\n", at) + 2)
            out += o.out.substr(at, o.out.find(',', at) - at) + " ";
        return out;
    };
    EXPECT_EQ(names({"export", music.Path()}), R"("A.Mp3" "b.wma" "c.WMA" "linked.wma" )");
    EXPECT_EQ(names({"export", "--recurse", music.Path() + "/"}),
              R"("A.Mp3" "b.wma" "c.WMA" "d.asx" "inside.wma" "linked.wma" )");
    const Outcome o = Tool(work, {"export", "--json", music.Path()});
    EXPECT_NE(o.out.find(R"({"FileName": "b.wma", "Title": "", "Artist": "", "Album": "", )"
                         R"("Year": "", "Comment": "", "Track": "", "Genre": "", "FilePath": ")" +
                         music.PathOf("b.wma") + R"(", "Length": ")" +
                         CMediaTagAccess().GetDuration(music.PathOf("b.wma")) + "\""),
              std::string::npos)
        << o.out;
    EXPECT_EQ(Tool(work, {"export", "--json", work.Folder("empty")}).out, "[]\n");
}

TEST(TagTool, ExportNamesWhatItCouldNotRead) {
    ScratchDir music;
    ScratchDir work;
    const std::string missing = music.PathOf("missing");
    Outcome o = Tool(work, {"export", missing});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "tagwright-tag: " + missing +
                         ": the folder cannot be searched (No such file or directory)\n");
    // Root reads every folder: as root, the tool runs as another user.
    int asUser = -1;
    if (::geteuid() == 0) {
        int found = -1;
        twtest::Run("command -v setpriv >/dev/null", &found);
        if (found != 0)
            GTEST_SKIP() << "setpriv is missing";
        asUser = 65534;
        ASSERT_EQ(::chmod(music.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(work.Path().c_str(), 0777), 0);
    }
    music.Copy("plain.wma", "a.wma");
    const std::string locked = music.Folder("locked");
    music.Copy("plain.wma", "locked/b.wma");
    const std::string unreadable = music.Copy("plain.wma", "c.wma");
    // A folder that can be listed but not entered: its files are named by the listing, yet
    // none can be looked at.
    const std::string listable = music.Folder("listable");
    music.Copy("plain.wma", "listable/d.wma");
    music.Copy("plain.wma", "listable/e.wma");
    // A link into a folder that cannot be entered: the link is named.
    const std::string intoLocked = music.Link("into-locked.wma", locked + "/b.wma");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(::chmod(listable.c_str(), 0444), 0);
    o = Tool(work, {"export", "--recurse", music.Path()}, asUser);
    ::chmod(listable.c_str(), 0755); // so that the scratch folder can be removed
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("\"a.wma\""), std::string::npos); // the others are exported
    EXPECT_NE(o.out.find("\"c.wma\""), std::string::npos);
    EXPECT_EQ(o.err, "tagwright-tag: 4 files or folders could not be read:\n  " + unreadable +
                         ": Permission denied\n  " + intoLocked + ": Permission denied\n  " +
                         listable + ": Permission denied\n  " + locked + ": Permission denied\n");
}

// The paths begin with the folder as it was given, joined without "/./" or "//".
TEST(TagTool, ExportJoinsTheFolderAsGiven) {
    ScratchDir music;
    music.Copy("plain.wma", "a.wma");
    music.Copy("plain.wma", "sub/b.wma");
    const struct {
        const char* folder;
        std::string path; // of the first file exported
    } cases[] = {
        {".", "./a.wma"},       {"./", "./a.wma"},      {"sub/", "sub/b.wma"},
        {"sub/.", "sub/b.wma"}, {"sub//", "sub/b.wma"}, {"", music.PathOf("a.wma")},
    };
    for (const auto& c : cases) {
        const std::string folder = *c.folder ? c.folder : music.Path() + "/";
        SCOPED_TRACE(folder);
        int status = -1;
        const std::string out =
            twtest::Run("cd " + ShellQuote(music.Path()) + " && " + ShellQuote(TW_TAG_TOOL) +
                            " export --json " + ShellQuote(folder) + " 2>&1",
                        &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("\"FilePath\": \"" + c.path + "\""), std::string::npos) << out;
    }
}

TEST(TagTool, ListAndInfoAsJsonKeepTheTypes) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma", "typed \xFF.wma");
    ASSERT_EQ(Tool(dir, {"set", path, "WM/\x1bName", "a\nb\x01"}).status, 0);
    const Outcome list = Tool(dir, {"list", "--json", path});
    ASSERT_EQ(list.status, 0) << list.err;
    const Outcome info = Tool(dir, {"info", "--json", path});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::string listFile = dir.Write("list.json", list.out);
    const std::string infoFile = dir.Write("info.json", info.out);
    int status = -1;
    const std::string out = Python(dir, R"(
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    listing = json.load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    info = json.load(f)
assert listing["file"].encode("utf-8", "surrogateescape") == sys.argv[3].encode("utf-8", "surrogateescape"), listing["file"]
def find(name, place=None):
    return [a for a in listing["attributes"] if a["name"] == name and place in (None, a["place"])][0]
assert find("Title")["value"] == "Typed"
assert find("WM/Track") == {"place": "ExtendedContentDescription", "stream": 0, "name": "WM/Track", "type": "DWORD", "value": 3}
assert find("Test/True")["value"] is True and find("Test/False")["value"] is False
assert find("Test/Bytes")["type"] == "BINARY" and len(find("Test/Bytes")["value"]) == 6
int(find("Test/Bytes")["value"], 16)
assert find("Test/Stream1")["stream"] == 1
assert find("Test/Guid")["value"] == "706050403020100f0e0d0c0b0a0908"
assert find("Test/Guid")["language"] == 0
assert find("WM/\x1bName")["value"] == "a\nb\x01"
assert info["duration"] == 20420000 and info["bitrate"] == 128000 and info["broadcast"] is False
assert info["file"] == listing["file"]
print("ok")
)",
                                   {listFile, infoFile, path}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok\n");
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
}

// get prints the value as stored to a pipe or file, and escaped to a terminal.
TEST(TagTool, GetEscapesControlCharactersOnlyForATerminal) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const std::string value = "a\x1b[2J\nb\\c\x7f";
    ASSERT_EQ(Tool(dir, {"set", path, "Title", value}).status, 0);
    EXPECT_EQ(Tool(dir, {"get", path, "Title"}).out, value + "\n");
    // The tool on a pseudo-terminal in raw mode, so that the terminal changes nothing.
    int status = -1;
    const std::string out = Python(dir, R"(
import os, pty, subprocess, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
child = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=subprocess.DEVNULL)
os.close(slave)
out = b""
while True:
    try:
        data = os.read(master, 4096)
    except OSError:
        break
    if not data:
        break
    out += data
sys.stdout.buffer.write(out)
sys.exit(child.wait())
)",
                                   {TW_TAG_TOOL, "get", path, "Title"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "a\\x1b[2J\\nb\\\\c\\x7f\n");
}

} // namespace
