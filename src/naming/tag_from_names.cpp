// Tagging files from their names: each selected file's name is cut by the naming rule and the
// pieces written to the rule's fields; the fields outside the rule come from the edit fields.
#include "app/tag_editor_dlg.h"
#include "naming/tag_format.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

namespace {

void ShowEngineMessage(const std::string& text) {
    ui::MessageBox(text);
}

// The characters at the end of every listed file's name that are its extension with the dot.
constexpr std::size_t kExtensionChars = 4;

} // namespace

void CTagEditorDlg::TagSelectedFromNames() {
    WriteToSelection([this](const std::string& strPath) { TagFileFromName(strPath); });
}

void CTagEditorDlg::TagFileFromName(const std::string& strPath) {
    std::string strName = text::NamePart(strPath);
    // Every listed name ends in a four-character extension; a shorter one leaves nothing.
    strName.erase(strName.size() > kExtensionChars ? strName.size() - kExtensionChars : 0);

    // A field over its maximum has been reported when the command began; the members then
    // hold what was there before, nothing of them is written, and only the pieces are.
    WriteCheckedFields(strPath);

    CTagFormat format(ShowEngineMessage);
    for (const std::string& token : m_lstFormatTokens)
        format.m_lstTokens.push_back(token);
    format.SplitText(strName, m_strSeparator);
    format.ApplyPiecesToFile(strPath);
    if (!format.m_strWriteError.empty())
        m_arrWriteFailures.Add(strPath, format.m_strWriteError);
}
