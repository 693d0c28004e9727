#include "platform/text/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, MapsOnlyTheAsciiLetters) {
    const struct {
        char in, lower, upper;
    } cases[] = {
        {'A', 'a', 'A'},          {'z', 'z', 'Z'},          {'M', 'm', 'M'}, {'@', '@', '@'},
        {'[', '[', '['},          {'`', '`', '`'},          {'{', '{', '{'}, {'1', '1', '1'},
        {'\xC3', '\xC3', '\xC3'}, {'\x89', '\x89', '\x89'}, // bytes of UTF-8 stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::AsciiLower(c.in), c.lower) << c.in;
        EXPECT_EQ(text::AsciiUpper(c.in), c.upper) << c.in;
    }
}

struct CompareCase {
    const char* a;
    const char* b;
    int expected; // the exact difference returned
};

TEST(CompareNoCase, FoldsAsciiLettersOnlyAndReturnsTheByteDifference) {
    const CompareCase cases[] = {
        {"Beta.wma", "beta.WMA", 0},
        {"alpha.wma", "Beta.wma", 'a' - 'b'},
        {"a_b.wma", "ab.wma", '_' - 'b'},      // "_" sorts before the letters
        {"10 Songs", "9 Songs", '1' - '9'},    // numbers compare by characters
        {"[x]", "Ax", '[' - 'a'},              // A folds to a, which is above "["
        {"z", "\xC3\xA9", 'z' - 0xC3},         // a non-ASCII letter sorts after z
        {"\xC3\x89", "\xC3\xA9", 0x89 - 0xA9}, // multi-byte characters are not folded
        {"abc", "ab", 'c'},
        {"ab", "ABC", -'c'},
        {"", "", 0},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(text::CompareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

struct MatchCase {
    const char* text;
    const char* other;
    bool equal;    // EqualsNoCase(text, other)
    bool prefixed; // StartsWithNoCase(text, other)
};

TEST(EqualsNoCase, AndStartsWithNoCaseFoldAsciiLettersOnly) {
    const MatchCase cases[] = {
        {"Rock", "rOCK", true, true},
        {"Rock & Roll", "rock", false, true},
        {"Rock", "Rock & Roll", false, false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T", false, false}, // multi-byte letters are not folded
        {"\xC3\x89t\xC3\xA9", "\xC3\x89T", false, true},
        {"", "", true, true},
        {"a", "", false, true},
        {"[", "{", false, false}, // only letters fold: "[" is not "{"
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(text::EqualsNoCase(c.text, c.other), c.equal) << c.text << " / " << c.other;
        EXPECT_EQ(text::StartsWithNoCase(c.text, c.other), c.prefixed)
            << c.text << " / " << c.other;
    }
}

} // namespace
