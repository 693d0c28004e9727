// Sorting the file list by one column. The list sorts through a callback that sees only the rows'
// item data, so for the time of one sort every row's item data is replaced by a record holding
// its key; the destructor puts each row's own item data back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filelist/sort_compare.h"
#include "platform/ui/window.h"

class CListSorter : public SortCallbacks {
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

    int m_nColumn;
    ui::ListView& m_pList;
    bool m_bNumeric;

private:
    // The records, one per row, allocated once; rows point into these arrays.
    std::vector<TextSortRecord> m_textRecords;
    std::vector<NumberSortRecord> m_numberRecords;
};
