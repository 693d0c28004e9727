// Texts from the online service are outside input: they reach the tags only as the typed texts of
// the window's fields could.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lookup {

// The window's data exchange takes at most this many characters (code points) per tag field.
inline constexpr std::size_t kFieldMaxChars = 256;

// text as valid UTF-8 (a malformed sequence becomes U+FFFD), tabs and line breaks as spaces,
// every other control character (C0, DEL, C1) removed, spaces at both ends trimmed, and cut
// to maxChars code points.
std::string CleanOutsideText(std::string_view text, std::size_t maxChars = kFieldMaxChars);

} // namespace lookup
