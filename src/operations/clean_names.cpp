// Correct Case on the tag fields, and Clean Filenames on the selected files.
#include <cerrno>

#include "app/tag_editor_dlg.h"
#include "operations/correct_case.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

void CTagEditorDlg::OnCorrectCase() {
    // A field over its limit stops the transfer with the framework's message; the four texts
    // are corrected as they then stand and everything is shown again.
    UpdateData(true);
    m_strTitle = CorrectCase(m_strTitle);
    m_strArtist = CorrectCase(m_strArtist);
    m_strAlbum = CorrectCase(m_strAlbum);
    m_strComment = CorrectCase(m_strComment);
    UpdateData(false);
}

void CTagEditorDlg::OnCleanFilenames() {
    UpdateData(true);
    // The guard also ends the wait cursor when a file error ends the command.
    ui::WaitCursor wait;
    CleanSelectedFileNames();
}

void CTagEditorDlg::CleanSelectedFileNames() {
    ForEachSelectedRow(
        [this](int nItem) { UpdateRenamedRow(nItem, CleanFileName(GetRowPath(nItem))); });
}

std::string CTagEditorDlg::CleanFileName(const std::string& strPath) {
    const std::string strName = CorrectCase(text::NamePart(strPath));
    const std::string strNewPath = text::FolderPart(strPath) + strName;

    // A name that is empty, "." or ".." would name a folder, not the file: refused before the
    // file is touched.
    if (strName.empty() || strName == "." || strName == "..")
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, strPath, EISDIR, strNewPath);

    // A status that cannot be read counts as "not archive alone": setting it then reports why
    // the file cannot be reached.
    fs::FileStatus status;
    if (!fs::GetStatus(strPath, status) || status.attribute != fs::kAttrArchive) {
        status.attribute = fs::kAttrArchive;
        fs::SetStatus(strPath, status);
    }
    // Requested also when the name is already clean; fs::Rename never replaces another file.
    fs::Rename(strPath, strNewPath);
    return strNewPath;
}
