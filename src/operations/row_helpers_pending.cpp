// Stand-ins for row helpers of the selection and renaming code, with the behaviour those helpers
// have; this file goes once that code is part of the build.
#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"

void CTagEditorDlg::FillFieldsFromRow(int nItem) {
    m_strTitle = m_listFiles.GetItemText(nItem, kColTitle);
    m_strArtist = m_listFiles.GetItemText(nItem, kColArtist);
    m_strAlbum = m_listFiles.GetItemText(nItem, kColAlbum);
    m_strYear = m_listFiles.GetItemText(nItem, kColYear);
    m_strComment = m_listFiles.GetItemText(nItem, kColComment);
    m_strTrack = m_listFiles.GetItemText(nItem, kColTrack);
    m_strGenre = m_listFiles.GetItemText(nItem, kColGenre);
    m_strPath = m_listFiles.GetItemText(nItem, kColFilePath);
}

std::string CTagEditorDlg::GetRowPath(int nItem) const {
    return m_listFiles.GetItemText(nItem, kColFilePath);
}

void CTagEditorDlg::UpdateRenamedRow(int nItem, const std::string& strNewPath) {
    if (strNewPath.empty())
        return;
    const std::size_t slash = strNewPath.rfind(fs::kPathSeparator);
    const std::string strName =
        slash == std::string::npos ? strNewPath : strNewPath.substr(slash + 1);
    m_listFiles.SetItemText(nItem, kColFileName, strName);
    m_listFiles.SetItemText(nItem, kColFilePath, strNewPath);
}
