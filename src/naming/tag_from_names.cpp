// Tagging files from their names: each selected file's name is cut by the naming rule and the
// pieces written to the rule's fields; the fields outside the rule come from the edit fields.
#include <list>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "naming/tag_format.h"
#include "operations/file_jobs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

namespace {

// The characters at the end of every listed file's name that are its extension with the dot.
constexpr std::size_t kExtensionChars = 4;

// What tagging a file from its name needs, taken from the window before the command starts.
struct NameTagging {
    std::vector<FieldWrite> writes; // the fields outside the rule, from the edit fields
    std::list<std::string> tokens;
    std::string separator;
};

// One file's job: the edit fields that take part, then the name's pieces, each its own write;
// then the row's tags read back. The engine's messages wait in the result for the window.
void TagFileFromNameJob(const NameTagging& how, const std::string& strPath, FileJobResult* result) {
    std::string strName = text::NamePart(strPath);
    // Every listed name ends in a four-character extension; a shorter one leaves nothing.
    strName.erase(strName.size() > kExtensionChars ? strName.size() - kExtensionChars : 0);

    WriteFieldsToFile(how.writes, strPath, result);

    CTagFormat format([result](const std::string& text) { result->messages.push_back(text); });
    for (const std::string& token : how.tokens)
        format.m_lstTokens.push_back(token);
    format.SplitText(strName, how.separator);
    format.ApplyPiecesToFile(strPath);
    if (result->failure.empty() && !format.m_strWriteError.empty())
        result->failure = format.m_strWriteError;
    ReadBackTags(strPath, result);
}

} // namespace

void CTagEditorDlg::TagSelectedFromNames() {
    // A field over its maximum has been reported when the command began; the members then
    // hold what was there before, nothing of them is written, and only the pieces are.
    NameTagging how;
    if (UpdateData(true))
        how.writes = CaptureFieldWrites();
    how.tokens = m_lstFormatTokens;
    how.separator = m_strSeparator;
    WriteToSelection([&how](const std::string& strPath, FileJobResult* result) {
        TagFileFromNameJob(how, strPath, result);
    });
}

void CTagEditorDlg::TagFileFromName(const std::string& strPath) {
    NameTagging how;
    if (UpdateData(true))
        how.writes = CaptureFieldWrites();
    how.tokens = m_lstFormatTokens;
    how.separator = m_strSeparator;
    FileJobResult result;
    TagFileFromNameJob(how, strPath, &result);
    if (!result.failure.empty())
        m_arrWriteFailures.Add(strPath, result.failure);
    for (const std::string& message : result.messages)
        ui::MessageBox(message);
}
