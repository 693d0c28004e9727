// The Directory button: the folder chooser, then a scan of the chosen folder.
#include "app/tag_editor_dlg.h"
#include "filelist/folder_path.h"
#include "filelist/open_dlg.h"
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
    if (dlg.DoModal() == ui::IDOK) {
        m_editPath.SetWindowText("");
        // A place without a file-system path leaves the working folder as it was.
        std::string folder = WithoutTrailingSeparators(dlg.m_strFolderPath);
        if (!folder.empty())
            m_strFolder = std::move(folder);
        m_bRecurse = dlg.m_bRecurseSubdirs ? 1 : 0;
        m_listFiles.DeleteAllItems();
        m_strPath.clear();
        ResetFields();
        UpdateWindow();
        m_staticStatus.SetWindowText("Status: Finding Files...");
        ui::WaitCursor wait;
        RunScanSequence(false);
    }
    m_bListReady = 1;
}
