// Write Tags: the field check boxes, the per-field writers, writing the fields to every selected
// file and reading the written rows back.
#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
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

} // namespace

void CTagEditorDlg::CheckAllFieldBoxes() {
    ForEachEditedTagField([this](const WindowTagField& field) {
        (this->*field.check).SetCheck(ui::Button::kChecked);
    });
}

void CTagEditorDlg::OnCheckTitle() {
    ToggleEnabled(*this, WindowTagFieldNamed("Title"));
}

void CTagEditorDlg::OnCheckArtist() {
    ToggleEnabled(*this, WindowTagFieldNamed("Artist"));
}

void CTagEditorDlg::OnCheckAlbum() {
    ToggleEnabled(*this, WindowTagFieldNamed("Album"));
}

void CTagEditorDlg::OnCheckYear() {
    ToggleEnabled(*this, WindowTagFieldNamed("Year"));
}

void CTagEditorDlg::OnCheckGenre() {
    ToggleEnabled(*this, WindowTagFieldNamed("Genre"));
}

void CTagEditorDlg::OnCheckComment() {
    ToggleEnabled(*this, WindowTagFieldNamed("Comment"));
}

void CTagEditorDlg::OnCheckTrack() {
    ToggleEnabled(*this, WindowTagFieldNamed("Track"));
}

void CTagEditorDlg::WriteTagField(const WindowTagField& field, const std::string& strPath) {
    // A field takes part only when its check box is both enabled and ticked. The genre written
    // is m_strGenre, which can differ from the text the box shows.
    const ui::Button& check = this->*field.check;
    if (!check.IsWindowEnabled() || check.GetCheck() != ui::Button::kChecked)
        return;
    (CMediaTagAccess().*field.tag->setter)(strPath, this->*field.member);
    if (!LastTagWriteError().empty())
        m_arrWriteFailures.Add(strPath, LastTagWriteError());
}

void CTagEditorDlg::WriteTitleField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Title"), strPath);
}

void CTagEditorDlg::WriteArtistField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Artist"), strPath);
}

void CTagEditorDlg::WriteAlbumField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Album"), strPath);
}

void CTagEditorDlg::WriteYearField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Year"), strPath);
}

void CTagEditorDlg::WriteCommentField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Comment"), strPath);
}

void CTagEditorDlg::WriteGenreField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Genre"), strPath);
}

void CTagEditorDlg::WriteTrackField(const std::string& strPath) {
    WriteTagField(WindowTagFieldNamed("Track"), strPath);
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
    // The edited fields, in column order: all are read, each by an accessor of its own, before
    // the cells change.
    std::vector<std::pair<int, std::string>> cells;
    ForEachEditedTagField([&](const WindowTagField& field) {
        std::string value = (CMediaTagAccess().*field.tag->getter)(strPath);
        text::TrimRight(value);
        cells.emplace_back(field.column, std::move(value));
    });
    for (const auto& [column, value] : cells)
        m_listFiles.SetItemText(nItem, column, value);
}

std::string CTagEditorDlg::GetRowPath(int nItem) {
    return m_listFiles.GetItemText(nItem, kColFilePath);
}

void CTagEditorDlg::WriteToSelection(const std::function<void(const std::string& strPath)>& write) {
    const bool bAny = ForEachSelectedRow([&](int nItem) {
        const std::string strPath = GetRowPath(nItem);
        ChangeTagsUndoably(strPath, [&] { write(strPath); });
        RefreshRowTags(nItem, strPath);
    });
    if (!bAny)
        return;
    FillFieldsFromRow(m_nCurrentItem);
    UpdateData(false);
}

void CTagEditorDlg::WriteFieldsToSelection() {
    WriteToSelection([this](const std::string& strPath) { WriteCheckedFields(strPath); });
}

void CTagEditorDlg::ReportWriteFailures() {
    ReportFailures(m_arrWriteFailures);
}

void CTagEditorDlg::ReportFailures(FailureList& failures) {
    const std::string text = failures.TakeMessage();
    if (!text.empty())
        ui::MessageBox(text);
}

void CTagEditorDlg::RouteWrite() {
    // The state is read once, so a command never does both. The files that could not be written
    // are named once the wait cursor is off.
    m_arrWriteFailures.Clear();
    m_undo.Begin();
    {
        ui::WaitCursor wait;
        const int state = m_checkCustomFormat.GetCheck();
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
