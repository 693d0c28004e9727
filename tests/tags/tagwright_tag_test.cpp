// The command-line companion, run as a program.
#include <gtest/gtest.h>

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
