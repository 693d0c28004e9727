// The text encodings of ID3 tags (ISO-8859-1, UTF-16 with or without a byte order mark,
// UTF-16BE, UTF-8) to and from the UTF-8 of std::string. Plain functions on bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace id3::detail {

// The ID3v2 text encoding byte.
enum class Encoding : std::uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };

std::string Latin1ToUtf8(const std::uint8_t* p, std::size_t n);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD and a last odd byte is left
// out (it cannot be a whole unit).
std::string Utf16ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian);

// UTF-8 kept as it is where valid; each invalid byte becomes U+FFFD.
std::string ValidUtf8(const std::uint8_t* p, std::size_t n);

// The values of an encoded text (values separated by a NUL of the encoding's width; a
// terminating NUL ends nothing more), decoded. UTF-16 values each may begin with a byte order
// mark; without one the order of the value before holds, and for the first value the order is
// taken from where the zero bytes of ASCII text lie (little-endian when that decides nothing).
// Empty values are left out.
std::vector<std::string> DecodeValues(Encoding encoding, const std::uint8_t* p, std::size_t n);

// The length of the first string of an encoded text, and where what follows its NUL begins
// (n when there is no NUL).
std::size_t StringEnd(Encoding encoding, const std::uint8_t* p, std::size_t n, std::size_t* next);

bool IsAscii(std::string_view text);

// UTF-8 text encoded: UTF-16 little-endian after its byte order mark, or UTF-8 as it is.
std::vector<std::uint8_t> Encode(Encoding encoding, std::string_view utf8);

// ISO-8859-1 bytes of UTF-8 text, each character beyond U+00FF (or invalid byte) one '?'.
std::string ToLatin1(std::string_view utf8);

} // namespace id3::detail
