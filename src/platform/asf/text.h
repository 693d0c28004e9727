// Conversion between UTF-8 text and the UTF-16 the header stores. Malformed input never fails:
// each malformed sequence becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asf {

std::u16string Utf8ToUtf16(std::string_view text);
// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF), so that the conversions above change nothing.
bool IsValidUtf8(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// A stored string: UTF-16LE bytes up to the first NUL or the end (an odd last byte is ignored).
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t size);

// text as UTF-16LE bytes followed by a NUL, as a string value is stored.
std::vector<std::uint8_t> Utf8ToStoredString(std::string_view text);

} // namespace asf
