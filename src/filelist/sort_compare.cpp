#include "filelist/sort_compare.h"

#include <climits>

#include "platform/ui/ascii.h"

namespace {

const TextSortRecord& Text(std::uintptr_t data) {
    return *reinterpret_cast<const TextSortRecord*>(data);
}

std::int32_t Number(std::uintptr_t data) {
    return reinterpret_cast<const NumberSortRecord*>(data)->m_nValue;
}

} // namespace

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
    return ui::CompareNoCase(Text(lhs).m_strText, Text(rhs).m_strText);
}

int SortCallbacks::CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    return ui::CompareNoCase(Text(rhs).m_strText, Text(lhs).m_strText);
}

int SortCallbacks::CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a < b ? -1 : (a == b ? 0 : 1);
}

int SortCallbacks::CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a > b ? -1 : (a == b ? 0 : 1);
}
