// The chosen folder's path as the Directory button takes it.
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

} // namespace
