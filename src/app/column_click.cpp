// Sorting the list by a clicked column, the current row found again afterwards.
#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "filelist/list_sorter.h"

namespace {

// The search for the row that was current before a sort gives up after this many path
// comparisons.
constexpr int kMaxCurrentRowTries = 100000;

} // namespace

void CTagEditorDlg::OnColumnClick(ui::Notification& n) {
    // The selection handlers ignore the list for the whole click, the sort included.
    m_bListReady = 0;
    if (n.button == ui::kMouseLeft) {
        const int nColumn = n.column;
        m_bSortAscending = nColumn == m_nSortColumn ? !m_bSortAscending : 1;
        m_nSortColumn = nColumn;
        const bool bNumeric = nColumn == kColYear || nColumn == kColTrack;

        const std::string strName = m_listFiles.GetItemText(m_nCurrentItem, kColFileName);
        const std::string strPath = m_listFiles.GetItemText(m_nCurrentItem, kColFilePath);

        CListSorter sorter(m_listFiles, nColumn, bNumeric);
        sorter.Sort(m_bSortAscending != 0);
        m_listFiles.SetSortIndicator(nColumn, m_bSortAscending != 0);

        // No current row is a position of -1; otherwise the row is looked for by its name, and
        // each row of that name is compared by its path.
        bool bFound = strPath.empty();
        int nPosition = -1;
        int nStart = -1;
        for (int nTries = 0; !bFound;) {
            const int nRow = m_listFiles.FindItemExact(nStart, strName);
            const std::string strRowPath = GetRowPath(nRow);
            if (strRowPath.empty() || ++nTries > kMaxCurrentRowTries)
                break;
            if (strRowPath == strPath) {
                nPosition = nRow;
                bFound = true;
            }
            nStart = nRow;
        }
        if (bFound) {
            m_nCurrentItem = nPosition;
            FillFieldsFromRow(m_nCurrentItem);
            UpdateData(false);
        }
    }
    m_bListReady = 1;
    n.result = 0;
}
