#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/start_folder.h"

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

} // namespace
