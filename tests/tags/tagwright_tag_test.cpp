// The command-line companion, run as a program.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/files.h"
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

Outcome Tool(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::string command = ShellQuote(TW_TAG_TOOL);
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
        {{"get", twtest::Fixture("not-asf.wma"), "Title"}, "not an ASF (Windows Media) file"},
        {{"set", twtest::Fixture("truncated-header.wma"), "Title", "x"},
         "the ASF header is damaged"},
        {{"set", signedFile, "Title", "x"}, "digital signature"},
        {{"set", signedFile, "Duration", "1"}, "cannot be written"},
        {{"list", missing}, "No such file or directory"},
        {{"info", twtest::Fixture("empty.wma")}, "not an ASF (Windows Media) file"},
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

TEST(TagTool, UsageErrors) {
    ScratchDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"get"},
                                                                  {"get", "f"},
                                                                  {"set", "f", "Title"},
                                                                  {"list", "f", "extra"},
                                                                  {"remove", "f", "x"}}) {
        const Outcome o = Tool(dir, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err.rfind("usage: tagwright-tag", 0), 0u);
    }
}

} // namespace
