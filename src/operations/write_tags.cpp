// Write Tags: the field check boxes, the per-field writers, writing the fields to every selected
// file and reading the written rows back.
#include <algorithm>
#include <string>
#include <vector>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "operations/file_jobs.h"
#include "platform/text/text.h"
#include "platform/ui/services.h"
#include "tags/media_tag_access.h"

namespace {

// The check box's own tick has flipped already; the field's control follows it.
void ToggleEnabled(CTagEditorDlg& dlg, const WindowTagField& field) {
    const ui::Window& control = field.control(dlg);
    if (control.EnableWindow(false))
        control.EnableWindow(true);
}

// A field takes part only when its check box is both enabled and ticked.
bool TakesPart(const CTagEditorDlg& dlg, const WindowTagField& field) {
    const ui::Button& check = dlg.*field.check;
    return check.IsWindowEnabled() && check.GetCheck() == ui::Button::kChecked;
}

// "A", "A and B", "A, B and C".
std::string JoinFieldNames(const std::vector<const WindowTagField*>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += i + 1 == fields.size() ? " and " : ", ";
        text += fields[i]->tag->field;
    }
    return text;
}

std::string UnchangedFieldsQuestion(const std::vector<const WindowTagField*>& fields,
                                    std::size_t fileCount) {
    const bool one = fields.size() == 1;
    const std::string files = std::to_string(fileCount);
    return JoinFieldNames(fields) + (one ? " differs" : " differ") + " among the " + files +
           " selected files and " + (one ? "was" : "were") + " not changed. Write " +
           (one ? "it" : "them") + " to all " + files + " files too?";
}

// Clears the fields a Write Tags held back when it ends, also by an exception.
class HeldBackScope {
public:
    explicit HeldBackScope(std::vector<const WindowTagField*>& fields) : fields_(fields) {}
    ~HeldBackScope() { fields_.clear(); }
    HeldBackScope(const HeldBackScope&) = delete;
    HeldBackScope& operator=(const HeldBackScope&) = delete;

private:
    std::vector<const WindowTagField*>& fields_;
};

// The fields the window edits are those with a setter (FileJobResult's texts), and they come
// first: Title to Genre.
static_assert(kEditedTagFieldCount == kEditableTagFields &&
              kWindowTagFields[kEditableTagFields - 1].controlId != 0 &&
              kWindowTagFields[kEditableTagFields].controlId == 0);

} // namespace

void CTagEditorDlg::CheckAllFieldBoxes() {
    ForEachEditedTagField([this](const WindowTagField& field) {
        (this->*field.check).SetCheck(ui::Button::kChecked);
    });
}

void CTagEditorDlg::OnCheckField(ui::Notification& n) {
    if (const WindowTagField* field = WindowTagFieldOfCheck(n.id))
        ToggleEnabled(*this, *field);
}

void CTagEditorDlg::WriteTagField(const WindowTagField& field, const std::string& strPath) {
    // The genre written is m_strGenre, which can differ from the text the box shows.
    if (!TakesPart(*this, field))
        return;
    const TagResult written = (CMediaTagAccess().*field.tag->setter)(strPath, this->*field.member);
    if (!written.Ok())
        m_arrWriteFailures.Add(strPath, written.Error());
}

void CTagEditorDlg::WriteCheckedFields(const std::string& strPath) {
    // A field over its maximum has been reported by the exchange; the members would then hold
    // a mix of new and old texts, so nothing is written.
    if (!UpdateData(true))
        return;
    ForEachTagFieldInOrder(&WindowTagField::writeOrder,
                           [&](const WindowTagField& field) { WriteTagField(field, strPath); });
}

void CTagEditorDlg::RefreshRowTags(int nItem, const std::string& strPath) {
    // The edited fields, read in one open of the file before the cells change.
    FileJobResult result;
    ReadBackTags(strPath, &result);
    SetRowTags(nItem, result.texts.data());
}

void CTagEditorDlg::SetRowTags(int nItem, const std::string* texts) {
    ForEachEditedTagField([&](const WindowTagField& field) {
        m_listFiles.SetItemText(nItem, field.column, *texts++);
    });
}

std::vector<FieldWrite> CTagEditorDlg::CaptureFieldWrites() {
    std::vector<FieldWrite> writes;
    ForEachTagFieldInOrder(&WindowTagField::writeOrder, [&](const WindowTagField& field) {
        if (TakesPart(*this, field) &&
            std::find(m_arrHeldBackFields.begin(), m_arrHeldBackFields.end(), &field) ==
                m_arrHeldBackFields.end())
            writes.push_back({field.tag->setter, this->*field.member});
    });
    return writes;
}

bool CTagEditorDlg::AskAboutUnchangedFields() {
    m_arrHeldBackFields.clear();
    std::vector<int> rows;
    for (int nItem = m_listFiles.GetNextItem(-1, ui::LVNI_SELECTED); nItem != -1;
         nItem = m_listFiles.GetNextItem(nItem, ui::LVNI_SELECTED))
        rows.push_back(nItem);
    if (rows.size() < 2)
        return true;
    // The values compared are the rows' cells, as the list shows them.
    std::vector<const WindowTagField*> unchanged;
    ForEachEditedTagField([&](const WindowTagField& field) {
        const auto filled = m_mapFilledTexts.find(field.column);
        if (!TakesPart(*this, field) || filled == m_mapFilledTexts.end() ||
            filled->second != this->*field.member)
            return;
        const std::string first = m_listFiles.GetItemText(rows.front(), field.column);
        if (std::any_of(rows.begin() + 1, rows.end(), [&](int nItem) {
                return m_listFiles.GetItemText(nItem, field.column) != first;
            }))
            unchanged.push_back(&field);
    });
    if (unchanged.empty())
        return true;
    const int answer = ui::MessageBoxYesNoCancel(UnchangedFieldsQuestion(unchanged, rows.size()));
    if (answer == ui::IDNO)
        m_arrHeldBackFields = std::move(unchanged);
    return answer != ui::IDCANCEL;
}

std::string CTagEditorDlg::GetRowPath(int nItem) {
    return m_listFiles.GetItemText(nItem, kColFilePath);
}

void CTagEditorDlg::WriteToSelection(
    const std::function<void(const std::string& strPath, FileJobResult* result)>& job,
    FailureList* failures) {
    std::vector<int> rows;
    if (!CollectSelectedRows(&rows))
        return;
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (int nItem : rows)
        paths.push_back(GetRowPath(nItem));
    std::vector<FileJobResult> results(rows.size());
    std::vector<char> ran;
    {
        CCommandProgress progress(*this, static_cast<int>(rows.size()));
        ran = RunFileJobs(progress, rows.size(), [&](std::size_t i) {
            OnFileJobStart(paths[i]);
            // The tags before are captured here, on the worker, just before this file's write.
            ChangeTagsUndoably(paths[i], i, [&] { job(paths[i], &results[i]); });
        });
    }
    // The rows change in ascending order, and the failures are named in that order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!ran[i]) {
            ++m_nNotAttempted;
            continue;
        }
        SetRowTags(rows[i], results[i].texts.data());
        if (!results[i].failure.empty())
            (failures ? *failures : m_arrWriteFailures).Add(paths[i], results[i].failure);
        for (const std::string& message : results[i].messages)
            ui::MessageBox(message);
    }
    FillFieldsFromRow(m_nCurrentItem);
    UpdateData(false);
}

void CTagEditorDlg::WriteFieldsToSelection() {
    // The fields are taken once, on this thread; the workers get the values. A field over its
    // maximum has been reported by the exchange: nothing is written then.
    std::vector<FieldWrite> writes;
    if (UpdateData(true))
        writes = CaptureFieldWrites();
    WriteToSelection([&writes](const std::string& strPath, FileJobResult* result) {
        WriteFieldsToFile(writes, strPath, result);
        ReadBackTags(strPath, result);
    });
}

void CTagEditorDlg::ReportWriteFailures() {
    ReportCommandEnd(&m_arrWriteFailures);
}

void CTagEditorDlg::ReportCommandEnd(FailureList* failures) {
    std::string text = failures ? failures->TakeMessage() : std::string();
    const std::string notAttempted = TakeNotAttemptedText();
    if (!notAttempted.empty())
        text += (text.empty() ? "" : "\n") + notAttempted;
    if (!text.empty())
        ui::MessageBox(text);
}

void CTagEditorDlg::ReportFailures(FailureList& failures) {
    const std::string text = failures.TakeMessage();
    if (!text.empty())
        ui::MessageBox(text);
}

void CTagEditorDlg::RouteWrite() {
    // The state is read once, so a command never does both. The question about unchanged
    // fields comes first, so that Cancel leaves everything as it was (the last command's undo
    // too). The files that could not be written are named once the wait cursor is off.
    const int state = m_checkCustomFormat.GetCheck();
    const bool writes = state == ui::Button::kChecked || state == ui::Button::kUnchecked;
    const HeldBackScope heldBack(m_arrHeldBackFields);
    if (writes && !AskAboutUnchangedFields())
        return;
    m_arrWriteFailures.Clear();
    m_nNotAttempted = 0;
    m_undo.Begin();
    {
        ui::WaitCursor wait;
        if (state == ui::Button::kChecked)
            TagSelectedFromNames();
        else if (state == ui::Button::kUnchecked)
            WriteFieldsToSelection();
    }
    ReportWriteFailures();
}

void CTagEditorDlg::OnWriteTags() {
    // A field over its maximum has been reported by the exchange; nothing is written.
    if (!UpdateData(true))
        return;
    RouteWrite();
}

void CTagEditorDlg::OnListDblClk(ui::Notification& n) {
    m_nCurrentItem = n.item;
    n.result = 0;
    if (!UpdateData(true))
        return;
    RouteWrite();
}
