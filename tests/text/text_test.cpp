// White space, trimming, the leading number of a text and the two parts of a path.
#include "platform/text/text.h"

#include <climits>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/path_parts.h"

namespace {

TEST(LeadingInt, ReadsLikeAtoiAndClampsTo32Bits) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"7", 7},
        {"2004", 2004},
        {"3/12", 3},
        {"  42abc", 42},
        {"  -7x", -7},
        {"-5", -5},
        {"+5", 5},
        {"", 0},
        {"n/a", 0},
        {"- 5", 0},
        {"\t\n12/20", 12},
        {"\t\n\v\f\r 42", 42},
        {"0012", 12},
        {"007", 7},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const auto& [in, value] : cases)
        EXPECT_EQ(text::LeadingInt(in), value) << '"' << in << '"';
}

TEST(Trim, RemovesTheSixWhiteSpaceCharactersOnlyAtItsEnd) {
    struct Case {
        std::string in, right, left;
    };
    const Case cases[] = {
        {"a b ", "a b", "a b "},
        {" \t\n\v\f\ra b", " \t\n\v\f\ra b", "a b"},
        {" a \r\n", " a", "a \r\n"},
        {"   ", "", ""},
        {"", "", ""},
        {"a\xC2\xA0", "a\xC2\xA0", "a\xC2\xA0"}, // a no-break space is not white space
        {std::string("a\0", 2), std::string("a\0", 2), std::string("a\0", 2)},
    };
    for (const Case& c : cases) {
        std::string right = c.in, left = c.in;
        text::TrimRight(right);
        text::TrimLeft(left);
        EXPECT_EQ(right, c.right) << '"' << c.in << '"';
        EXPECT_EQ(left, c.left) << '"' << c.in << '"';
    }
}

TEST(IsWhiteSpace, IsTheCLocalesIsspace) {
    for (int c = -128; c < 128; ++c) {
        const bool expected =
            c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(text::IsWhiteSpace(static_cast<char>(c)), expected) << c;
    }
}

TEST(PathParts, APathSplitsAtItsLastSeparator) {
    struct Case {
        std::string path, folder, name;
    };
    const Case cases[] = {
        {"/music/a.wma", "/music/", "a.wma"},
        {"/a/b/c.wma", "/a/b/", "c.wma"},
        {"/a.wma", "/", "a.wma"},
        {"a.wma", "", "a.wma"},
        {"/music/", "/music/", ""},
        {"a\\b.wma", "", "a\\b.wma"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(text::NamePart(c.path), c.name) << c.path;
        EXPECT_EQ(text::FolderPart(c.path) + text::NamePart(c.path), c.path) << c.path;
    }
}

} // namespace
