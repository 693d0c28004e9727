// Stand-in for a row helper of the renaming code, with the behaviour that helper has; this file
// goes once that code is part of the build.
#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"

void CTagEditorDlg::UpdateRenamedRow(int nItem, const std::string& strNewPath) {
    if (strNewPath.empty())
        return;
    const std::size_t slash = strNewPath.rfind(fs::kPathSeparator);
    const std::string strName =
        slash == std::string::npos ? strNewPath : strNewPath.substr(slash + 1);
    m_listFiles.SetItemText(nItem, kColFileName, strName);
    m_listFiles.SetItemText(nItem, kColFilePath, strNewPath);
}
