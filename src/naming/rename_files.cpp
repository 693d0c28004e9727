// Rename Files: each selected file gets the name its row's tags build by the naming rule, in its
// own folder. A rename never replaces a file; a file operation that fails ends the pass there
// with the file error (the dispatcher reports it).
#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "naming/not_renamed.h"
#include "naming/tag_format.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

#include <cerrno>

namespace {

constexpr std::size_t kExtensionChars = 4;
// The Mode column, which no scan fills: the mode part of a name is the separator alone.
constexpr int kColMode = 16;

void ShowEngineMessage(const std::string& text) {
    ui::MessageBox(text);
}

// The last four characters of a text (all of it when it is shorter).
std::string LastChars(const std::string& text) {
    return text.size() > kExtensionChars ? text.substr(text.size() - kExtensionChars) : text;
}

// Puts part in front of the name's extension (its last four characters).
void InsertBeforeExtension(std::string& name, const std::string& part) {
    name.insert(name.size() > kExtensionChars ? name.size() - kExtensionChars : 0, part);
}

} // namespace

void CTagEditorDlg::OnRenameFiles() {
    UpdateData(true);
    m_arrNotRenamed.Clear();
    m_nNotAttempted = 0;
    // The rows left as they were, and the rows an Escape left out, are named once the wait
    // cursor is off; a file error that ends the pass is reported by the dispatcher after them.
    auto report = [this] { ReportCommandEnd(&m_arrNotRenamed); };
    try {
        ui::WaitCursor wait;
        if (m_checkCustomFormat.GetCheck() == ui::Button::kChecked)
            RenameSelected();
        else
            ui::MessageBox("Please specify and check the custom format box");
    } catch (const fs::FileException&) {
        report();
        throw;
    }
    report();
}

void CTagEditorDlg::RenameSelected() {
    // One file after another: whether a name is free depends on the renames before it.
    m_undo.Begin();
    const bool bAny = ForEachSelectedRowInCommand([this](int nItem) {
        const std::string strPath = GetRowPath(nItem);
        UpdateRenamedRow(nItem,
                         RenameUndoably(strPath, [&] { return RenameFile(strPath, nItem); }));
    });
    if (!bAny)
        return;
    m_strPath = m_listFiles.GetItemText(m_nCurrentItem, kColFilePath);
    m_editPath.SetWindowText(m_strPath);
}

std::string CTagEditorDlg::RenameFile(const std::string& strPath, int nItem) {
    std::string strNewPath;
    {
        CTagFormat format(ShowEngineMessage);
        for (const std::string& token : m_lstFormatTokens)
            format.m_lstTokens.push_back(token);
        const std::string strFolder = text::FolderPart(strPath);
        if (!strPath.empty()) {
            std::string strName =
                format.BuildFileName(BuildTagRecord(nItem), m_strSeparator, m_bLeadingZeros);
            if (!strName.empty()) {
                if (m_bAppendBitrate)
                    InsertBeforeExtension(strName, m_strSeparator +
                                                       m_listFiles.GetItemText(nItem, kColBitrate));
                if (m_bAppendMode)
                    InsertBeforeExtension(strName, m_strSeparator +
                                                       m_listFiles.GetItemText(nItem, kColMode));
            }
            // Tag values can bring in separators: such a name would move the file elsewhere.
            if (strName.empty()) {
                m_arrNotRenamed.Add(strPath, kNoNameReason);
            } else if (strName.find_first_of("/\\") != std::string::npos) {
                m_arrNotRenamed.Add(strPath, kSeparatorInNameReason);
            } else {
                strNewPath = strFolder + strName;
            }
        }
    }
    if (strPath.empty() || strNewPath.empty())
        return {};

    // The system's calls end a path at a NUL byte, which would give the file a shorter name than
    // the one built: no file system takes such a name.
    if (std::size_t nul = strNewPath.find('\0'); nul != std::string::npos) {
        std::string shown = strNewPath;
        for (; nul != std::string::npos; nul = shown.find('\0', nul))
            shown.replace(nul, 1, "\\0");
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, strPath, EINVAL, shown);
    }
    // Archive alone, then the rename; nothing is changed unless the path still names a regular
    // file (or a link to one, renamed itself), and a refused rename leaves the mode as it was.
    fs::RenameRegularFile(strPath, strNewPath, fs::kAttrArchive);
    return strNewPath;
}

TagRecord CTagEditorDlg::BuildTagRecord(int nItem) {
    ForEachEditedTagField([&](const WindowTagField& field) {
        m_recRename.*field.rule->record = m_listFiles.GetItemText(nItem, field.column);
    });
    m_recRename.strExtension = LastChars(m_listFiles.GetItemText(nItem, kColFilePath));
    return m_recRename;
}

void CTagEditorDlg::UpdateRenamedRow(int nItem, const std::string& strNewPath) {
    if (strNewPath.empty())
        return;
    m_listFiles.SetItemText(nItem, kColFileName, text::NamePart(strNewPath));
    m_listFiles.SetItemText(nItem, kColFilePath, strNewPath);
}
