// The text transformation behind Correct Case and Clean Filenames.
#pragma once

#include <string>
#include <string_view>

// Returns the text with every "_" and every "%20" turned into one space, white space removed
// from both ends, every letter lowered, and then the first character and every character right
// after a space raised (to its title case) if it is a letter. Letters are those of every script,
// cased by Unicode's language-neutral mappings, so ASCII text changes only in A-Z and a-z; only
// the space (0x20) starts a word, and bytes that are not well-formed UTF-8 stay exactly as they
// are. An empty result is "".
std::string CorrectCase(std::string_view text);
