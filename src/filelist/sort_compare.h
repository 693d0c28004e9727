// The sort keys of the file list and the comparison callbacks over them: plain functions, free of
// the window. The sorter (list_sorter.h) installs one record per row as the row's item data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct TextSortRecord {
    TextSortRecord(std::string text, std::uintptr_t itemData)
        : m_strText(std::move(text)), m_dwItemData(itemData) {}
    virtual ~TextSortRecord() = default;
    std::string m_strText;
    std::uintptr_t m_dwItemData;
};

struct NumberSortRecord {
    std::int32_t m_nValue;
    std::uintptr_t m_dwItemData;
};

// The leading number of a text as atoi reads it: white space skipped, an optional sign, then
// decimal digits up to the first other character; no digits give 0. Clamped to 32 bits.
std::int32_t ParseLeadingInt(const std::string& text);

// The list's comparison callbacks over two rows' records; the parameter is not consulted. Texts
// compare with ui::CompareNoCase (platform/ui/ascii.h), the order of the sorted boxes too.
// CListSorter derives from this, so they are also its own members.
struct SortCallbacks {
    using CompareFunc = int (*)(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);

    static int CompareTextAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs,
                                       std::uintptr_t param);
};
