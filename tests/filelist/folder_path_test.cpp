// The chosen folder's path as the Directory button takes it, and a file path's two parts.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/folder_path.h"

namespace {

TEST(FolderPathTest, TrailingSeparatorsGoTheRootStays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/music", "/music"},
        {"/music/", "/music"},
        {"/music///", "/music"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"///", "/"},
        {"", ""},
        {"a/", "a"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(WithoutTrailingSeparators(in), out) << in;
}

TEST(FolderPathTest, APathSplitsAtItsLastSeparator) {
    struct Case {
        std::string path, folder, name;
    };
    const std::vector<Case> cases = {
        {"/music/a.wma", "/music/", "a.wma"},
        {"/a/b/c.wma", "/a/b/", "c.wma"},
        {"/a.wma", "/", "a.wma"},
        {"a.wma", "", "a.wma"},
        {"/music/", "/music/", ""},
        {"a\\b.wma", "", "a\\b.wma"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(NamePart(c.path), c.name) << c.path;
        EXPECT_EQ(FolderPart(c.path) + NamePart(c.path), c.path) << c.path;
    }
}

} // namespace
