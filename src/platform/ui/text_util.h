// Byte-wise text helpers of the framework (the case-insensitive ones are in platform/text/ascii.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace ui::detail {

// Characters (code points) in UTF-8 text: bytes that do not continue a sequence.
inline std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace ui::detail
