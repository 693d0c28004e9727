// The Directory button: the folder chooser, then a scan of the chosen folder.
#include "app/open_dlg.h"
#include "app/tag_editor_dlg.h"
#include "filelist/folder_path.h"
#include "platform/ui/services.h"

void CTagEditorDlg::OnDirectory() {
    // Run from a handler in the middle of a read pass, a second scan would start inside the
    // first, which then goes on adding its rows to the new list.
    if (m_bScanning)
        return;
    m_bListReady = 0;
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = m_strFolder;
    dlg.m_bRecurseSubdirs = m_bRecurse != 0;
    if (dlg.DoModal() == ui::IDOK)
        ScanChosenFolder(dlg.m_strFolderPath, dlg.m_bRecurseSubdirs);
    m_bListReady = 1;
}

void CTagEditorDlg::ScanChosenFolder(const std::string& strFolder, bool bRecurse) {
    m_editPath.SetWindowText("");
    // A place without a file-system path leaves the working folder as it was.
    std::string folder = WithoutTrailingSeparators(strFolder);
    if (!folder.empty())
        m_strFolder = std::move(folder);
    m_bRecurse = bRecurse ? 1 : 0;
    m_listFiles.DeleteAllItems();
    m_strPath.clear();
    ResetFields();
    UpdateWindow();
    m_staticStatus.SetWindowText("Status: Finding Files...");
    ui::WaitCursor wait;
    RunScanSequence(false);
}
