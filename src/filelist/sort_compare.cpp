#include "filelist/sort_compare.h"

#include <climits>

namespace {

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

const TextSortRecord& Text(std::uintptr_t data) {
    return *reinterpret_cast<const TextSortRecord*>(data);
}

std::int32_t Number(std::uintptr_t data) {
    return reinterpret_cast<const NumberSortRecord*>(data)->m_nValue;
}

} // namespace

int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const int cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // The shorter text ends with its terminator, which compares lower than any byte.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -FoldAscii(static_cast<unsigned char>(b[n]))
                               : FoldAscii(static_cast<unsigned char>(a[n]));
}

std::int32_t ParseLeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > INT_MAX ? INT_MAX : value);
}

int SortCallbacks::CompareTextAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    return CompareNoCase(Text(lhs).m_strText, Text(rhs).m_strText);
}

int SortCallbacks::CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    return CompareNoCase(Text(rhs).m_strText, Text(lhs).m_strText);
}

int SortCallbacks::CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a < b ? -1 : (a == b ? 0 : 1);
}

int SortCallbacks::CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a > b ? -1 : (a == b ? 0 : 1);
}
