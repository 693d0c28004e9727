#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/start_folder.h"
#include "support/files.h"

namespace {

TEST(StartFolderFromArguments, IsTheRootWithoutAnArgument) {
    EXPECT_EQ(StartFolderFromArguments({}), "/");
    EXPECT_EQ(StartFolderFromArguments({""}), "/");
}

TEST(StartFolderFromArguments, KeepsAnAbsoluteFolderWithoutTrailingSeparators) {
    const std::pair<std::string, std::string> cases[] = {
        {"/music", "/music"},
        {"/music/", "/music"},
        {"/music///", "/music"},
        {"/", "/"},
        {"///", "/"},
        {"/a b/\xff\xfe", "/a b/\xff\xfe"}, // the bytes are kept as they are
    };
    for (const auto& [argument, folder] : cases)
        EXPECT_EQ(StartFolderFromArguments({argument}), folder) << argument;
}

TEST(StartFolderFromArguments, MakesARelativeFolderAbsolute) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(StartFolderFromArguments({"samples/"}), cwd + "/samples");
    EXPECT_EQ(StartFolderFromArguments({"samples", "ignored"}), cwd + "/samples");
}

TEST(AnswerInfoOptions, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> status;
        const char* out; // a part of standard output, or "" for none
        const char* err;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"/music"}, std::nullopt, "", ""},
        {{"-"}, std::nullopt, "", ""}, // a folder named "-"
        {{"--help"}, 0, "Usage: tagwright [FOLDER]", ""},
        {{"-h"}, 0, "Usage: tagwright [FOLDER]", ""},
        {{"/music", "--help"}, 0, "--version", ""},
        {{"--version"}, 0, "Tagwright 1.0\n", ""},
        {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {{"-x", "--help"}, 2, "", "unknown option '-x'"}, // the first refused option ends it
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(AnswerInfoOptions(c.args, out, err), c.status) << label;
        EXPECT_NE(out.str().find(c.out), std::string::npos) << label << ": " << out.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << label << ": " << err.str();
        if (!*c.out) {
            EXPECT_EQ(out.str(), "") << label;
        }
        if (!*c.err) {
            EXPECT_EQ(err.str(), "") << label;
        }
    }
}

// The program itself, beside this test, with no display at all: the options need none.
TEST(AnswerInfoOptions, TheProgramAnswersWithoutADisplay) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tagwright").string();
    ASSERT_TRUE(twtest::Exists(program));
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    int status = -1;
    std::string out = twtest::Run(noDisplay + twtest::ShellQuote(program) + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Usage: tagwright [FOLDER]"), std::string::npos) << out;
    out = twtest::Run(noDisplay + twtest::ShellQuote(program) + " --version", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Tagwright 1.0\n");
    out =
        twtest::Run(noDisplay + twtest::ShellQuote(program) + " --bogus 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("unknown option '--bogus'"), std::string::npos) << out;
}

} // namespace
