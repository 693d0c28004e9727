// The text transformation behind Correct Case and Clean Filenames.
#pragma once

#include <string>
#include <string_view>

// Returns the text with every "_" and every "%20" turned into one space, white space removed
// from both ends, A-Z lowered, and then the first character and every character right after a
// space raised if it is a-z. Only ASCII letters change case: other bytes (UTF-8 sequences
// included) stay as they are, and only the space (0x20) starts a word. An empty result is "".
std::string CorrectCase(std::string_view text);
