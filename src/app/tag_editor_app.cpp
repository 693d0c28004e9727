#include "app/tag_editor_app.h"

#include "app/start_folder.h"
#include "app/tag_editor_dlg.h"

bool CTagEditorApp::InitInstance() {
    CTagEditorDlg dlg(StartFolderFromArguments(Arguments()));
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
