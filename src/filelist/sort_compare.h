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

// The list's comparison callbacks over two rows' records; the parameter is not consulted. Texts
// compare with text::CompareNoCase (platform/text/ascii.h), the order of the sorted boxes too.
// CListSorter derives from this, so they are also its own members.
struct SortCallbacks {
    using CompareFunc = int (*)(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);

    static int CompareTextAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs,
                                       std::uintptr_t param);
};
