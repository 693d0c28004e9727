// Write Tags: the field check boxes, the per-field writers, writing the fields to every selected
// file and reading the written rows back.
#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/tag_field_columns.h"
#include "platform/text/text.h"
#include "platform/ui/services.h"
#include "tags/media_tag_access.h"

namespace {

using Setter = void (CMediaTagAccess::*)(const std::string& path, const std::string& value);

// A field takes part only when its check box is both enabled and ticked.
void WriteField(const ui::Button& check, Setter setter, const std::string& path,
                const std::string& value, FailureList& failures) {
    if (!check.IsWindowEnabled())
        return;
    if (check.GetCheck() != ui::Button::kChecked)
        return;
    CMediaTagAccess access;
    (access.*setter)(path, value);
    if (!LastTagWriteError().empty())
        failures.Add(path, LastTagWriteError());
}

// The check box's own tick has flipped already; the field follows it.
void ToggleEnabled(const ui::Window& field) {
    if (field.EnableWindow(false))
        field.EnableWindow(true);
}

// The rows of kTagFieldColumns with an edit control come first: Title to Genre.
constexpr int kEditableTagFields = 7;
static_assert(kTagFieldColumns[kEditableTagFields - 1].editControl != 0 &&
              kTagFieldColumns[kEditableTagFields].editControl == 0);

} // namespace

void CTagEditorDlg::CheckAllFieldBoxes() {
    m_checkTitle.SetCheck(ui::Button::kChecked);
    m_checkArtist.SetCheck(ui::Button::kChecked);
    m_checkAlbum.SetCheck(ui::Button::kChecked);
    m_checkYear.SetCheck(ui::Button::kChecked);
    m_checkGenre.SetCheck(ui::Button::kChecked);
    m_checkComment.SetCheck(ui::Button::kChecked);
    m_checkTrack.SetCheck(ui::Button::kChecked);
}

void CTagEditorDlg::OnCheckTitle() {
    ToggleEnabled(m_editTitle);
}

void CTagEditorDlg::OnCheckArtist() {
    ToggleEnabled(m_editArtist);
}

void CTagEditorDlg::OnCheckAlbum() {
    ToggleEnabled(m_editAlbum);
}

void CTagEditorDlg::OnCheckYear() {
    ToggleEnabled(m_editYear);
}

void CTagEditorDlg::OnCheckGenre() {
    ToggleEnabled(m_comboGenre);
}

void CTagEditorDlg::OnCheckComment() {
    ToggleEnabled(m_editComment);
}

void CTagEditorDlg::OnCheckTrack() {
    ToggleEnabled(m_editTrack);
}

void CTagEditorDlg::WriteTitleField(const std::string& strPath) {
    WriteField(m_checkTitle, &CMediaTagAccess::SetTitle, strPath, m_strTitle, m_arrWriteFailures);
}

void CTagEditorDlg::WriteArtistField(const std::string& strPath) {
    WriteField(m_checkArtist, &CMediaTagAccess::SetArtist, strPath, m_strArtist,
               m_arrWriteFailures);
}

void CTagEditorDlg::WriteAlbumField(const std::string& strPath) {
    WriteField(m_checkAlbum, &CMediaTagAccess::SetAlbum, strPath, m_strAlbum, m_arrWriteFailures);
}

void CTagEditorDlg::WriteYearField(const std::string& strPath) {
    WriteField(m_checkYear, &CMediaTagAccess::SetYear, strPath, m_strYear, m_arrWriteFailures);
}

void CTagEditorDlg::WriteCommentField(const std::string& strPath) {
    WriteField(m_checkComment, &CMediaTagAccess::SetComment, strPath, m_strComment,
               m_arrWriteFailures);
}

void CTagEditorDlg::WriteGenreField(const std::string& strPath) {
    // The genre written is m_strGenre, which can differ from the text the box shows.
    WriteField(m_checkGenre, &CMediaTagAccess::SetGenre, strPath, m_strGenre, m_arrWriteFailures);
}

void CTagEditorDlg::WriteTrackField(const std::string& strPath) {
    WriteField(m_checkTrack, &CMediaTagAccess::SetTrack, strPath, m_strTrack, m_arrWriteFailures);
}

void CTagEditorDlg::WriteCheckedFields(const std::string& strPath) {
    // A field over its maximum has been reported by the exchange; the members would then hold
    // a mix of new and old texts, so nothing is written.
    if (!UpdateData(true))
        return;
    WriteTitleField(strPath);
    WriteArtistField(strPath);
    WriteAlbumField(strPath);
    WriteYearField(strPath);
    WriteCommentField(strPath);
    WriteGenreField(strPath);
    WriteTrackField(strPath);
}

void CTagEditorDlg::RefreshRowTags(int nItem, const std::string& strPath) {
    // The seven editable fields, in column order: all are read, each by an accessor of its own,
    // before the cells change.
    std::string texts[kEditableTagFields];
    for (int i = 0; i < kEditableTagFields; ++i) {
        texts[i] = (CMediaTagAccess().*kTagFieldColumns[i].field->getter)(strPath);
        text::TrimRight(texts[i]);
    }
    for (int i = 0; i < kEditableTagFields; ++i)
        m_listFiles.SetItemText(nItem, kTagFieldColumns[i].column, texts[i]);
}

std::string CTagEditorDlg::GetRowPath(int nItem) {
    return m_listFiles.GetItemText(nItem, kColFilePath);
}

void CTagEditorDlg::WriteToSelection(const std::function<void(const std::string& strPath)>& write) {
    const bool bAny = ForEachSelectedRow([&](int nItem) {
        const std::string strPath = GetRowPath(nItem);
        write(strPath);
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

namespace {

// Write Tags and the double click go the same way: from the names when "Custom Format" is
// ticked, from the fields when it is not. The state is read once, so a command never does both.
// The files that could not be written are named once the wait cursor is off.
void RouteWrite(CTagEditorDlg& dlg) {
    dlg.m_arrWriteFailures.Clear();
    {
        ui::WaitCursor wait;
        const int state = dlg.m_checkCustomFormat.GetCheck();
        if (state == ui::Button::kChecked)
            dlg.TagSelectedFromNames();
        else if (state == ui::Button::kUnchecked)
            dlg.WriteFieldsToSelection();
    }
    dlg.ReportWriteFailures();
}

} // namespace

void CTagEditorDlg::OnWriteTags() {
    // A field over its maximum has been reported by the exchange; nothing is written.
    if (!UpdateData(true))
        return;
    RouteWrite(*this);
}

void CTagEditorDlg::OnListDblClk(ui::Notification& n) {
    m_nCurrentItem = n.item;
    n.result = 0;
    if (!UpdateData(true))
        return;
    RouteWrite(*this);
}
