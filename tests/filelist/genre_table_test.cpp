#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/genre_table.h"
#include "platform/text/ascii.h"

namespace {

TEST(GenreTable, HoldsTheNumberedNamesEndedByANullEntry) {
    EXPECT_STREQ(kGenreTable[0], "Blues");
    EXPECT_STREQ(kGenreTable[12], "Other");
    EXPECT_STREQ(kGenreTable[17], "Rock");
    EXPECT_STREQ(kGenreTable[78], "Rock & Roll");
    EXPECT_STREQ(kGenreTable[136], "Christian Gangsta Rap");
    EXPECT_STREQ(kGenreTable[144], "Trash Metal");
    EXPECT_EQ(kGenreTable[kGenreCount], nullptr);
    for (int i = 0; i < kGenreCount; ++i)
        EXPECT_NE(kGenreTable[i], nullptr) << i;
}

TEST(GenreTable, OtherStandsAtPosition93OfTheSortedBox) {
    std::vector<std::string> sorted(kGenreTable, kGenreTable + kGenreCount);
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return text::CompareNoCase(a, b) < 0;
    });
    EXPECT_EQ(sorted[kOtherGenrePosition], "Other");
    // No two names differ only in letter case, so the box's order is fully determined.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_NE(text::CompareNoCase(sorted[i - 1], sorted[i]), 0) << sorted[i];
}

} // namespace
