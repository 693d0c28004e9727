// Letter case by Unicode: the two helpers alone, where a character changes its length in bytes
// and where the text is not well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/unicode_case.h"

namespace {

struct LowerCase {
    std::string text;
    std::string lowered;
};

TEST(UnicodeCase, LowerCaseMapsWellFormedRunsAndCopiesOtherBytes) {
    const LowerCase cases[] = {
        {"ABC xyz 09_%", "abc xyz 09_%"},
        {"\u0141\u00D3D\u0179", "\u0142\u00F3d\u017A"},
        // Two bytes become three (U+023A, U+2C65) and one letter becomes two characters.
        {"\u023A", "\u2C65"},
        {"\u0130", "i\u0307"},
        // A final sigma is seen as final within its run of well-formed text.
        {"\u03A3\u0391\u03A3 \u03A3", "\u03C3\u03B1\u03C2 \u03C3"},
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"\xFF"
         "AB\xC3\x80\xC3",
         "\xFF"
         "ab\xC3\xA0\xC3"},
        {"\xE2\x82\xC3\x89\xED\xA0\x80", "\xE2\x82\xC3\xA9\xED\xA0\x80"},
        {"", ""},
    };
    for (const LowerCase& c : cases)
        EXPECT_EQ(text::LowerCase(c.text), c.lowered) << c.text;
}

struct TitleCase {
    std::string text;
    std::size_t at;
    std::string titled;
};

TEST(UnicodeCase, TitleCaseCharAtChangesThatCharacterAlone) {
    const TitleCase cases[] = {
        {"ab", 0, "Ab"},
        {"ab", 1, "aB"},
        {"xx \u00DF\u00DF", 3, "xx Ss\u00DF"},
        {"\u01C6\u01C6", 0, "\u01C5\u01C6"},
        {"\u2C65x", 0, "\u023Ax"},
        // Nothing to change: a capital, a digit, a letter without case, a byte that is not UTF-8
        // or one in the middle of a character.
        {"Ab", 0, "Ab"},
        {"1b", 0, "1b"},
        {"\u6771b", 0, "\u6771b"},
        {"\xFF"
         "b",
         0,
         "\xFF"
         "b"},
        {"\xC3\xA9", 1, "\xC3\xA9"},
    };
    for (const TitleCase& c : cases) {
        std::string text = c.text;
        text::TitleCaseCharAt(text, c.at);
        EXPECT_EQ(text, c.titled) << c.text << " at " << c.at;
    }
}

} // namespace
