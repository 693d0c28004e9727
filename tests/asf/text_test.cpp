#include "platform/asf/text.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.what;
}

class Utf8ToUtf16 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, ReplacesEachMalformedSequence) {
    EXPECT_EQ(asf::Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
    // Valid exactly when nothing had to be replaced.
    EXPECT_EQ(asf::IsValidUtf8(GetParam().utf8),
              GetParam().utf16.find(u'\uFFFD') == std::u16string::npos);
}

TEST(IsValidUtf8, AcceptsAReplacementCharacterSpelledOut) {
    EXPECT_TRUE(asf::IsValidUtf8("a\xEF\xBF\xBD"
                                 "b"));
    EXPECT_TRUE(asf::IsValidUtf8(""));
    EXPECT_FALSE(asf::IsValidUtf8("a\xEF\xBF"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToUtf16,
    testing::Values(Utf8Case{"ASCII", "Title", u"Title"},
                    Utf8Case{"two, three and four bytes", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x8E\xB5",
                             u"\u00E9\u6771\U0001F3B5"},
                    Utf8Case{"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
                    Utf8Case{"bytes that never occur", "\xFF\xFE", u"\uFFFD\uFFFD"},
                    Utf8Case{"a sequence cut off at the end", "ab\xE6\x9D", u"ab\uFFFD"},
                    Utf8Case{"a sequence cut off by ASCII",
                             "\xE6\x9D"
                             "c",
                             u"\uFFFDc"},
                    Utf8Case{"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Case{"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"an embedded NUL", std::string("a\0b", 3),
                             std::u16string(u"a\0b", 3)}));

TEST(Utf16ToUtf8, PairsSurrogatesAndReplacesLoneOnes) {
    EXPECT_EQ(asf::Utf16ToUtf8(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(asf::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(asf::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(StoredStrings, EndAtTheFirstNulOrTheLastWholeUnit) {
    const std::uint8_t withNul[] = {'A', 0, 0, 0, 'B', 0};
    EXPECT_EQ(asf::Utf16LeToUtf8(withNul, sizeof withNul), "A");
    const std::uint8_t odd[] = {'A', 0, 'B'};
    EXPECT_EQ(asf::Utf16LeToUtf8(odd, sizeof odd), "A");
    EXPECT_EQ(asf::Utf16LeToUtf8(nullptr, 0), "");
    const std::vector<std::uint8_t> stored = asf::Utf8ToStoredString("\xC3\xA9");
    EXPECT_EQ(stored, (std::vector<std::uint8_t>{0xE9, 0x00, 0x00, 0x00}));
    EXPECT_EQ(asf::Utf8ToStoredString(""), (std::vector<std::uint8_t>{0, 0}));
}

} // namespace
