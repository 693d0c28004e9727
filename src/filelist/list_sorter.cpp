#include "filelist/list_sorter.h"

#include <type_traits>

#include "platform/text/text.h"

// The callbacks of sort_compare.h are the list's own callback type.
static_assert(std::is_same_v<SortCallbacks::CompareFunc, ui::ListView::CompareFunc>);

CListSorter::CListSorter(ui::ListView& list, int column, bool numeric)
    : m_nColumn(column), m_pList(list), m_bNumeric(numeric) {
    const int count = m_pList.GetItemCount();
    // Reserved up front: the rows hold the records' addresses, which must not move.
    if (m_bNumeric)
        m_numberRecords.reserve(count);
    else
        m_textRecords.reserve(count);
    for (int row = 0; row < count; ++row) {
        const std::uintptr_t own = m_pList.GetItemData(row);
        std::string text = m_pList.GetItemText(row, m_nColumn);
        std::uintptr_t record;
        if (m_bNumeric) {
            m_numberRecords.push_back({text::LeadingInt(text), own});
            record = reinterpret_cast<std::uintptr_t>(&m_numberRecords.back());
        } else {
            m_textRecords.emplace_back(std::move(text), own);
            record = reinterpret_cast<std::uintptr_t>(&m_textRecords.back());
        }
        m_pList.SetItemData(row, record);
    }
}

CListSorter::~CListSorter() {
    RestoreItemData();
}

void CListSorter::Sort(bool ascending) {
    ui::ListView::CompareFunc compare;
    if (m_bNumeric)
        compare = ascending ? &CompareNumberAscending : &CompareNumberDescending;
    else
        compare = ascending ? &CompareTextAscending : &CompareTextDescending;
    m_pList.SortItems(compare, 0);
}

namespace {

// The record a row's item data points to, or nullptr when it is not one of ours.
template <class Record>
const Record* OwnRecord(const std::vector<Record>& records, std::uintptr_t data) {
    if (records.empty())
        return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(records.data());
    const auto last = reinterpret_cast<std::uintptr_t>(&records.back());
    if (data < first || data > last || (data - first) % sizeof(Record) != 0)
        return nullptr;
    return reinterpret_cast<const Record*>(data);
}

} // namespace

void CListSorter::RestoreItemData() {
    if (m_textRecords.empty() && m_numberRecords.empty())
        return;
    const int count = m_pList.GetItemCount();
    for (int row = 0; row < count; ++row) {
        const std::uintptr_t data = m_pList.GetItemData(row);
        if (m_bNumeric) {
            if (const NumberSortRecord* record = OwnRecord(m_numberRecords, data))
                m_pList.SetItemData(row, record->m_dwItemData);
        } else if (const TextSortRecord* record = OwnRecord(m_textRecords, data)) {
            m_pList.SetItemData(row, record->m_dwItemData);
        }
    }
    m_textRecords.clear();
    m_numberRecords.clear();
}
