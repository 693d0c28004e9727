// Byte-wise text helpers that every layer shares: white space, trimming and the number at the
// start of a text, as the C library sees them in its default locale, and a code point in UTF-8.
// Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Space, tab, line feed, vertical tab, form feed and carriage return: isspace in the C locale.
inline constexpr char kWhiteSpace[] = " \t\n\v\f\r";

inline constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Remove white space from the end, or from the start, of text.
void TrimRight(std::string& text);
void TrimLeft(std::string& text);

// The integer at the start of a text, read as the C library's atoi does: leading white space,
// an optional sign, then decimal digits up to the first other character; 0 when there are none.
// Values past the range of a 32-bit integer are clamped.
std::int32_t LeadingInt(std::string_view text);

// Appends a code point (up to U+10FFFF) to UTF-8 text, in one to four bytes. Inline: the text
// decoders call it once a character.
inline void AppendUtf8(std::string& out, char32_t codePoint) {
    const char32_t c = codePoint;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace text
