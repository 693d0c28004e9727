// Correct Case on the tag fields, and Clean Filenames on the selected files.
#include <cerrno>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "operations/correct_case.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

void CTagEditorDlg::OnCorrectCase() {
    // A field over its limit stops the transfer with the framework's message; the texts of the
    // fields Correct Case takes (the table's column) are corrected as they then stand and
    // everything is shown again.
    UpdateData(true);
    ForEachEditedTagField([this](const WindowTagField& field) {
        if (field.correctCase)
            this->*field.member = CorrectCase(this->*field.member);
    });
    UpdateData(false);
}

void CTagEditorDlg::OnCleanFilenames() {
    UpdateData(true);
    m_nNotAttempted = 0;
    {
        // The guard also ends the wait cursor when a file error ends the command.
        ui::WaitCursor wait;
        CleanSelectedFileNames();
    }
    ReportCommandEnd(nullptr);
}

void CTagEditorDlg::CleanSelectedFileNames() {
    // One file after another: whether a name is free depends on the renames before it.
    m_undo.Begin();
    ForEachSelectedRowInCommand([this](int nItem) {
        const std::string strPath = GetRowPath(nItem);
        UpdateRenamedRow(nItem, RenameUndoably(strPath, [&] { return CleanFileName(strPath); }));
    });
}

std::string CTagEditorDlg::CleanFileName(const std::string& strPath) {
    const std::string strName = CorrectCase(text::NamePart(strPath));
    const std::string strNewPath = text::FolderPart(strPath) + strName;

    // A name that is empty, "." or ".." would name a folder, not the file: refused before the
    // file is touched.
    if (strName.empty() || strName == "." || strName == "..")
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, strPath, EISDIR, strNewPath);
    // Nothing left before the extension of a name that had something there ("_.wma"): the file
    // would become a hidden file with no name, which Rename Files refuses as well.
    const std::string strOldName = text::NamePart(strPath);
    if (strName.rfind('.') == 0 && strOldName.rfind('.') != 0)
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, strPath, EINVAL, strNewPath);

    // Archive alone, then the rename, requested also when the name is already clean. Nothing is
    // changed unless the path still names a regular file (or a link to one, renamed itself); a
    // refused rename leaves the mode as it was, and no other file is ever replaced.
    fs::RenameRegularFile(strPath, strNewPath, fs::kAttrArchive);
    return strNewPath;
}
