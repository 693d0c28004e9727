// The folder scan: a count pass that sets the progress range, then a read pass that adds one row
// per matching file and lets the window's events through between directory entries.
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "filelist/list_sorter.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "tags/row_reader.h"

namespace {

std::string Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

void CTagEditorDlg::RunScanSequence(bool bStartup) {
    const std::string saved = m_strFolder;
    m_nFilesRead = 0;
    m_nFileCount = 0;
    m_arrScanPath.clear();
    CountMatchingFiles();
    m_strFolder = saved;
    m_bCancelScan = 0;
    m_bScanning = 1;
    m_arrScanPath.clear();
    ReadFolder();
    m_bScanning = 0;
    m_bCancelScan = 0;
    if (bStartup)
        m_nSortColumn = -1;
    m_bSortAscending = 1;
    {
        CListSorter sorter(m_listFiles, kColFileName, false);
        sorter.Sort(m_bSortAscending != 0);
    }
    m_strFolder = saved;
}

void CTagEditorDlg::CountMatchingFiles() {
    m_scanner.CountMatchingFiles([this] {
        m_progress.SetPos(0);
        m_progress.SetRange(0, m_nFileCount);
        m_progress.SetStep(1);
    });
}

void CTagEditorDlg::ReadFolder() {
    // The scanner walks the tree as the recursion of one call per folder level did and hands
    // over its steps in that order; the rows have been read ahead by its workers.
    m_scanner.BeginReadPass();
    ScanRow row;
    for (;;) {
        switch (m_scanner.Next(&row)) {
        case ScanStep::Entry:
            PumpPendingMessages();
            break;
        case ScanStep::Row:
            AddFileRow(row.path, row.tags);
            m_progress.StepIt();
            ShowReadProgress();
            break;
        case ScanStep::LevelEnd:
            m_staticStatus.SetWindowText(Format("Status: %d Files", m_nFilesRead));
            break;
        case ScanStep::Done:
            return;
        }
    }
}

void CTagEditorDlg::ShowReadProgress() {
    m_staticStatus.SetWindowText(
        Format("Status: Reading %d of %d Files", m_nFilesRead, m_nFileCount));
    // A folder that changed between the passes can leave the count at 0; the percent text then
    // stays as it was rather than dividing by zero.
    if (m_nFileCount != 0) {
        const auto hundredfold =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nFilesRead) * 100u);
        const std::int32_t percent = hundredfold / m_nFileCount;
        m_staticPercent.SetWindowText(Format("%u%%", static_cast<unsigned>(percent)));
    }
}

void CTagEditorDlg::PumpPendingMessages() {
    if (!HasFocus())
        SetFocus();
    // A quit request met here has been posted again for the modal loop.
    ui::PumpPendingEvents(*this, [this] { OnCancel(); });
}

void CTagEditorDlg::AddFileRow(const std::string& strPath, const TagRow& row) {
    m_lvItem.iItem = m_listFiles.GetItemCount();
    m_lvItem.iSubItem = kColFileName;
    m_lvItem.strText = text::NamePart(strPath);
    m_listFiles.InsertItem(m_lvItem.iItem, m_lvItem.strText);

    const auto setCell = [this](int column, const std::string& text) {
        m_lvItem.iSubItem = column;
        m_lvItem.strText = text;
        m_listFiles.SetItemText(m_lvItem.iItem, m_lvItem.iSubItem, m_lvItem.strText);
    };
    setCell(kColFilePath, strPath);
    // The tag cells hold the texts the getters give, read in one open of the file.
    for (const WindowTagField& field : kWindowTagFields)
        setCell(field.column, row.texts[static_cast<std::size_t>(field.tag - kTagFields)]);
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
