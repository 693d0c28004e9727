// Letter case by Unicode's rules (through ICU), for the tidying of names and tag texts: every
// script's letters, not only A-Z. The mappings are the language-neutral ones of Unicode, so the
// results do not depend on the user's locale, and ASCII text maps exactly as A-Z and a-z do.
// Bytes that are not well-formed UTF-8 (a file name need not be) are kept exactly as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The text with every letter lowered by Unicode's full mapping (Polish, Cyrillic and Greek
// capitals as well as A-Z; a Greek capital sigma at the end of a word gives the final small
// sigma). A character may change its length in bytes.
std::string LowerCase(std::string_view text);

// Replaces the character that begins at byte `at` of text with its title case, the form a letter
// takes at the start of a word (e acute gives E acute, U+01C6 "dz" gives U+01C5 "Dz", the sharp
// s gives "Ss"); the bytes after it stay. A character without one, and a byte that does not
// begin a well-formed UTF-8 character, stay as they are. `at` must be less than text.size().
void TitleCaseCharAt(std::string& text, std::size_t at);

} // namespace text
