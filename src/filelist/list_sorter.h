// Sorting the file list by one column. The list sorts through a callback that sees only the rows'
// item data, so for the time of one sort every row's item data is replaced by a record holding
// its key; the destructor puts each row's own item data back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/window.h"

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

// Byte-wise comparison that folds A-Z into a-z only: the difference of the first unequal
// unsigned bytes, 0 when equal. Non-ASCII bytes sort after "z".
int CompareNoCase(const std::string& a, const std::string& b);
// The leading number of a text as atoi reads it: white space skipped, an optional sign, then
// decimal digits up to the first other character; no digits give 0. Clamped to 32 bits.
std::int32_t ParseLeadingInt(const std::string& text);

class CListSorter {
public:
    // Builds a record for every row from the cell of `column` and installs it as the row's item
    // data. No rows may be added or removed until the sorter is destroyed.
    CListSorter(ui::ListView& list, int column, bool numeric);
    virtual ~CListSorter();
    CListSorter(const CListSorter&) = delete;
    CListSorter& operator=(const CListSorter&) = delete;

    void Sort(bool ascending);
    // Puts every row's own item data back and frees the records.
    void RestoreItemData();

    // The list's comparison callbacks over two rows' records; the parameter is not consulted.
    static int CompareTextAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareTextDescending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberAscending(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);
    static int CompareNumberDescending(std::uintptr_t lhs, std::uintptr_t rhs,
                                       std::uintptr_t param);

    int m_nColumn;
    ui::ListView& m_pList;
    bool m_bNumeric;

private:
    // The records, one per row, allocated once; rows point into these arrays.
    std::vector<TextSortRecord> m_textRecords;
    std::vector<NumberSortRecord> m_numberRecords;
};
