// ASCII-only case mapping and the case-insensitive comparisons built on it, for the framework
// (sorted boxes, searches) and for the tool's sorting, which must agree on one order. Byte-wise:
// only A-Z and a-z change; every byte from 0x80 up is left alone and sorts after "z", so UTF-8
// text keeps its multi-byte characters as they are.
//
// platform/asf keeps a private UTF-16 copy of the folding (attribute names in header_parser.cpp),
// since it compares UTF-16 names.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

inline constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The C library's case-insensitive comparison on a single-byte code page: the difference of the
// first unequal bytes after folding, as unsigned values; 0 when equal. The end of the shorter
// text compares as a NUL byte, lower than any other.
inline int CompareNoCase(std::string_view a, std::string_view b) {
    const auto folded = [](char c) {
        return static_cast<int>(static_cast<unsigned char>(AsciiLower(c)));
    };
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int x = folded(a[i]);
        const int y = folded(b[i]);
        if (x != y)
            return x - y;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -folded(b[n]) : folded(a[n]);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace text
