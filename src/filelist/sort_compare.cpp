#include "filelist/sort_compare.h"

#include "platform/text/ascii.h"

namespace {

const TextSortRecord& Text(std::uintptr_t data) {
    return *reinterpret_cast<const TextSortRecord*>(data);
}

std::int32_t Number(std::uintptr_t data) {
    return reinterpret_cast<const NumberSortRecord*>(data)->m_nValue;
}

} // namespace

int SortCallbacks::CompareTextAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    return text::CompareNoCase(Text(lhs).m_strText, Text(rhs).m_strText);
}

int SortCallbacks::CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    return text::CompareNoCase(Text(rhs).m_strText, Text(lhs).m_strText);
}

int SortCallbacks::CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a < b ? -1 : (a == b ? 0 : 1);
}

int SortCallbacks::CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t) {
    const std::int32_t a = Number(lhs), b = Number(rhs);
    return a > b ? -1 : (a == b ? 0 : 1);
}
