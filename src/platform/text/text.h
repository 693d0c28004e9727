// Byte-wise text helpers that every layer shares: white space, trimming and the number at the
// start of a text, as the C library sees them in its default locale. Standard library only.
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

} // namespace text
