// CorrectCase on its own: every example the behaviour is defined by, and the edges of each step.
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "operations/correct_case.h"

namespace {

struct Case {
    const char* input;
    const char* expected;
};

void ExpectEach(std::span<const Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(CorrectCase(c.input), c.expected) << "input: \"" << c.input << "\"";
}

const Case kCases[] = {
    // Underscores and "%20" become spaces, the ends are trimmed, inner runs stay.
    {"the_BEST%20of  ME ", "The Best Of  Me"},
    {"  hello   WORLD_again%20and%20AGAIN  ", "Hello   World Again And Again"},
    {"01_my_song.WMA", "01 My Song.wma"},
    {"my_song.WMA", "My Song.wma"},
    {"_intro_.mp3", "Intro .mp3"},
    // Only the exact "%20" is replaced, left to right without overlap.
    {"%2520", "%2520"},
    {"%%20x", "% X"},
    {"100%200", "100 0"},
    {"a%2", "A%2"},
    // Only a space starts a word: hyphen, apostrophe, bracket, dot, digit and tab do not.
    {"rock-n-roll (LIVE)", "Rock-n-roll (live)"},
    {"o'BRIEN", "O'brien"},
    {"x-ray", "X-ray"},
    {"My.SONG.WMA", "My.song.wma"},
    {"a\tb", "A\tb"},
    {"2PAC live", "2pac Live"},
    // Letters of every script follow the same rules (below).
    {"\u00FC"
     "ber alles",
     "\u00DC"
     "ber Alles"},
    {"\u00C9"
     "COLE d'\u00C9T\u00C9",
     "\u00C9"
     "cole D'\u00E9t\u00E9"},
    // Every kind of white space goes from the ends, underscores and "%20" with it.
    {"\t\n\v\f\r x \r\n", "X"},
    {"%20_x_%20", "X"},
    // Nothing left: the empty text.
    {"", ""},
    {"___", ""},
    {"%20 _\t%20", ""},
};

TEST(CorrectCaseTest, TransformsEachTextAsDefined) {
    ExpectEach(kCases);
}

// Letters outside ASCII are cased as their ASCII counterparts would be: lowered, then raised at
// the start and after a space, to the form a letter takes at the start of a word.
const Case kScriptCases[] = {
    // Cyrillic: "privet", "PRIVET_MIR".
    {"\u043F\u0440\u0438\u0432\u0435\u0442", "\u041F\u0440\u0438\u0432\u0435\u0442"},
    {"\u041F\u0420\u0418\u0412\u0415\u0422_\u041C\u0418\u0420",
     "\u041F\u0440\u0438\u0432\u0435\u0442 \u041C\u0438\u0440"},
    // Greek: "zorbas" in small letters and in capitals, whose last sigma becomes the final form.
    {"\u03B6\u03BF\u03C1\u03BC\u03C0\u03AC\u03C2", "\u0396\u03BF\u03C1\u03BC\u03C0\u03AC\u03C2"},
    {"\u0396\u039F\u03A1\u039C\u03A0\u0386\u03A3", "\u0396\u03BF\u03C1\u03BC\u03C0\u03AC\u03C2"},
    {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u0391\u03A3 \u039A\u0391\u0399",
     "\u039F\u03B4\u03C5\u03C3\u03C3\u03B5\u03B1\u03C2 \u039A\u03B1\u03B9"},
    // Latin beyond ASCII: "lodz", "elodie", and "hello eLODIE" as its ASCII counterpart.
    {"\u0142\u00F3d\u017A", "\u0141\u00F3d\u017A"},
    {"\u0141\u00D3D\u0179", "\u0141\u00F3d\u017A"},
    {"\u00E9lodie", "\u00C9lodie"},
    {"hello \u00E9LODIE", "Hello \u00C9lodie"},
    {"hello eLODIE", "Hello Elodie"},
    {"DJ Shadow - \u0141\u00D3D\u0179.mp3", "Dj Shadow - \u0141\u00F3d\u017A.mp3"},
    // A combining accent stays with its letter.
    {"e\u0301LODIE", "E\u0301lodie"},
    // Title case, not capitals, at the start of a word: a digraph, the sharp s.
    {"\u01C6UNGLA", "\u01C5ungla"},
    {"\u00DFTRASSE", "Sstrasse"},
    // Armenian; Georgian capitals lower to the letters of running text, which stay as they are.
    {"\u0535\u0550\u0535\u054E\u0531\u0546", "\u0535\u0580\u0565\u057E\u0561\u0576"},
    {"\u1C97\u1C91\u1C98\u1C9A\u1C98\u1CA1\u1C98", "\u10D7\u10D1\u10D8\u10DA\u10D8\u10E1\u10D8"},
    // The language-neutral mappings: a dotted capital I keeps its dot as a combining mark, and
    // a plain I lowers to a plain i whatever the user's language.
    {"\u0130STANBUL", "I\u0307stanbul"},
    {"ISTANBUL", "Istanbul"},
    // Full-width letters; scripts without case stay, and so do the words after them.
    {"\uFF48\uFF45\uFF4C\uFF4C\uFF4F \uFF37\uFF2F\uFF32\uFF2C\uFF24",
     "\uFF28\uFF45\uFF4C\uFF4C\uFF4F \uFF37\uFF4F\uFF52\uFF4C\uFF44"},
    {"\u6771\u4EAC TOKYO", "\u6771\u4EAC Tokyo"},
    {"\u6771\u4EACTOKYO", "\u6771\u4EACtokyo"},
    // Only the space starts a word, in every script; a symbol after a space is no letter.
    {"\u00FCber \u00ABALLES\u00BB", "\u00DCber \u00ABalles\u00BB"},
    {"\u043C\u0438\u0440-\u041C\u0418\u0420", "\u041C\u0438\u0440-\u043C\u0438\u0440"},
    {"\u00E9\u00A0\u00C9T\u00C9", "\u00C9\u00A0\u00E9t\u00E9"},
};

TEST(CorrectCaseTest, CasesTheLettersOfEveryScript) {
    ExpectEach(kScriptCases);
}

// Every ASCII character at the start of a word, inside one and after a space: A-Z and a-z change
// as they always did, nothing else does.
TEST(CorrectCaseTest, ChangesOnlyAToZInAscii) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (int code = 1; code < 0x80; ++code) {
        const char c = static_cast<char>(code);
        if (c == '_' || c == '%' || c == ' ' || (c >= '\t' && c <= '\r'))
            continue; // the characters that steps 1 to 3 remove or replace
        const std::string text{c, 'x', c, ' ', c, c};
        EXPECT_EQ(CorrectCase(text),
                  (std::string{upper(c), 'x', lower(c), ' ', upper(c), lower(c)}))
            << "character " << code;
    }
}

// Bytes that are not well-formed UTF-8 stay byte for byte; the letters around them are cased.
TEST(CorrectCaseTest, KeepsBytesThatAreNotUtf8) {
    const Case cases[] = {
        // Latin-1, not UTF-8; a UTF-8 letter right after a byte that is not
        {"caf\xE9_SONG", "Caf\xE9 Song"},
        {"\xFF\u0141\u00D3D\u0179", "\xFF\u0142\u00F3d\u017A"},
        {"\u00C9T\u00C9\x80\u00C9T\u00C9", "\u00C9t\u00E9\x80\u00E9t\u00E9"},
        // A letter's first byte alone; a three-byte character cut short
        {"\xC3 \xC3", "\xC3 \xC3"},
        {"\xE2\x82 x", "\xE2\x82 X"},
        // Overlong forms of "/" and "A", surrogate halves, a code past U+10FFFF
        {"\xC0\xAF \xC1\x81", "\xC0\xAF \xC1\x81"},
        {"\xED\xA0\x80 \xED\xB0\x80", "\xED\xA0\x80 \xED\xB0\x80"},
        {"\xF4\x90\x80\x80"
         "A",
         "\xF4\x90\x80\x80"
         "a"},
        // A character of four bytes, then a word
        {"\xF0\x9F\x8E\xB5 \xC3\xA9T\xC3\xA9", "\xF0\x9F\x8E\xB5 \xC3\x89t\xC3\xA9"},
    };
    ExpectEach(cases);
}

TEST(CorrectCaseTest, KeepsEmbeddedNulAndHighBytes) {
    const std::string input("A\0B \xFF"
                            "c",
                            6);
    EXPECT_EQ(CorrectCase(input), std::string("A\0b \xFF"
                                              "c",
                                              6));
}

} // namespace
