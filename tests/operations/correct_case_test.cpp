// CorrectCase on its own: every example the behaviour is defined by, and the edges of each step.
#include <string>

#include <gtest/gtest.h>

#include "operations/correct_case.h"

namespace {

struct Case {
    const char* input;
    const char* expected;
};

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
    // Letters outside A-Z keep their case; the first byte of a UTF-8 letter is no a-z.
    {"\xC3\xBC"
     "ber alles",
     "\xC3\xBC"
     "ber Alles"},
    {"\xC3\x89"
     "COLE d'\xC3\x89T\xC3\x89",
     "\xC3\x89"
     "cole D'\xC3\x89t\xC3\x89"},
    // Every kind of white space goes from the ends, underscores and "%20" with it.
    {"\t\n\v\f\r x \r\n", "X"},
    {"%20_x_%20", "X"},
    // Nothing left: the empty text.
    {"", ""},
    {"___", ""},
    {"%20 _\t%20", ""},
};

TEST(CorrectCaseTest, TransformsEachTextAsDefined) {
    for (const Case& c : kCases)
        EXPECT_EQ(CorrectCase(c.input), c.expected) << "input: \"" << c.input << "\"";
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
