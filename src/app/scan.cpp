// The window's scan: the folder scan (filelist/scan.h) over the window's scanner, then the rows
// sorted by file name; Refresh List, and the events let through during the read pass.
#include "filelist/scan.h"
#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "filelist/list_sorter.h"
#include "platform/ui/services.h"

void CTagEditorDlg::RunScanSequence(bool bStartup) {
    FolderScan(m_scanner).Run(Host());
    if (bStartup)
        m_nSortColumn = -1;
    m_bSortAscending = 1;
    CListSorter sorter(m_listFiles, kColFileName, false);
    sorter.Sort(m_bSortAscending != 0);
}

void CTagEditorDlg::PumpPendingMessages() {
    if (!HasFocus())
        SetFocus();
    // A quit request met here has been posted again for the modal loop.
    ui::PumpPendingEvents(*this, [this] { OnCancel(); });
}

void CTagEditorDlg::OnRefreshList() {
    // A refresh from a handler run in the middle of a read pass would start a second scan inside
    // the first, which then goes on adding its rows to the new list.
    if (m_bScanning)
        return;
    m_bListReady = 0;
    {
        ui::WaitCursor wait;
        m_listFiles.DeleteAllItems();
        m_strPath.clear();
        ResetFields();
        UpdateWindow();
        RunScanSequence(false);
    }
    m_bListReady = 1;
}
