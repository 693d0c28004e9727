// The main window as the commands' host (commands/command_host.h): the list, the tag fields (by
// the rows of app/window_tag_fields.h), the progress bar, the status and percent texts, the
// event pump, the message boxes and the undo record.
#include <utility>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "platform/ui/services.h"

std::vector<int> CTagEditorDlg::SelectedRows() {
    std::vector<int> rows;
    for (int nItem = m_listFiles.GetNextItem(-1, ui::LVNI_SELECTED); nItem != -1;
         nItem = m_listFiles.GetNextItem(nItem, ui::LVNI_SELECTED))
        rows.push_back(nItem);
    return rows;
}

int CTagEditorDlg::RowCount() {
    return m_listFiles.GetItemCount();
}

int CTagEditorDlg::CurrentRow() {
    return m_nCurrentItem;
}

std::string CTagEditorDlg::Cell(int row, int column) {
    return m_listFiles.GetItemText(row, column);
}

void CTagEditorDlg::SetCell(int row, int column, const std::string& text) {
    m_listFiles.SetItemText(row, column, text);
}

std::string CTagEditorDlg::FieldCell(int row, std::size_t field) {
    return m_listFiles.GetItemText(row, kWindowTagFields[field].column);
}

void CTagEditorDlg::SetFieldCell(int row, std::size_t field, const std::string& text) {
    m_listFiles.SetItemText(row, kWindowTagFields[field].column, text);
}

int CTagEditorDlg::AppendRow(const std::string& name) {
    const int row = m_listFiles.GetItemCount();
    m_listFiles.InsertItem(row, name);
    return row;
}

bool CTagEditorDlg::TakeFieldTexts() {
    return UpdateData(true);
}

std::string CTagEditorDlg::FieldText(std::size_t field) {
    // The genre is m_strGenre, which can differ from the text the box shows.
    return this->*kWindowTagFields[field].member;
}

void CTagEditorDlg::SetFieldText(std::size_t field, const std::string& text) {
    this->*kWindowTagFields[field].member = text;
}

bool CTagEditorDlg::FieldTakesPart(std::size_t field) {
    const ui::Button& check = this->*kWindowTagFields[field].check;
    return check.IsWindowEnabled() && check.GetCheck() == ui::Button::kChecked;
}

bool CTagEditorDlg::FieldAsFilled(std::size_t field) {
    const WindowTagField& row = kWindowTagFields[field];
    const auto filled = m_mapFilledTexts.find(row.column);
    return filled != m_mapFilledTexts.end() && filled->second == this->*row.member;
}

void CTagEditorDlg::ShowFieldTexts() {
    UpdateData(false);
}

void CTagEditorDlg::ShowRowInFields(int row) {
    FillFieldsFromRow(row);
    UpdateData(false);
}

void CTagEditorDlg::ShowPath(const std::string& path) {
    m_strPath = path;
    m_editPath.SetWindowText(m_strPath);
}

void CTagEditorDlg::BeginWait() {
    ui::BeginWaitCursor();
}

void CTagEditorDlg::EndWait() {
    ui::EndWaitCursor();
}

void CTagEditorDlg::SetStatus(const std::string& text) {
    m_staticStatus.SetWindowText(text);
}

void CTagEditorDlg::SetPercentText(const std::string& text) {
    m_staticPercent.SetWindowText(text);
}

void CTagEditorDlg::SetProgressRange(int lower, int upper) {
    m_progress.SetPos(lower);
    m_progress.SetRange(lower, upper);
    m_progress.SetStep(1);
}

void CTagEditorDlg::SetProgressPos(int pos) {
    m_progress.SetPos(pos);
}

void CTagEditorDlg::StepProgress() {
    m_progress.StepIt();
}

void CTagEditorDlg::BeginCommand(int range) {
    m_bCommandRunning = 1;
    m_bCancelCommand = 0;
    // A command run from the middle of a scan's read pass: the scan's bar comes back afterwards,
    // and the rows it read ahead are read again.
    m_progress.GetRange(m_nSavedLower, m_nSavedUpper);
    m_nSavedPos = m_progress.GetPos();
    m_strSavedPercent = m_staticPercent.GetWindowText();
    m_scanner.NoteFilesChanged();
    SetProgressRange(0, range);
}

void CTagEditorDlg::EndCommand() {
    m_scanner.NoteFilesChanged();
    if (m_bScanning) {
        m_progress.SetRange(m_nSavedLower, m_nSavedUpper);
        m_progress.SetPos(m_nSavedPos);
        m_staticPercent.SetWindowText(m_strSavedPercent);
    }
    m_bCommandRunning = 0;
    m_bCancelCommand = 0;
    m_onStopCommand = nullptr;
}

void CTagEditorDlg::PumpCommandEvents() {
    ui::PumpPendingEvents(
        *this, [this] { StopCommand(); }, ui::PumpInput::HoldExceptEscape);
}

void CTagEditorDlg::PumpScanEvents() {
    PumpPendingMessages();
}

bool CTagEditorDlg::CommandStopped() {
    return m_bCancelCommand != 0;
}

void CTagEditorDlg::OnStopCommand(std::function<void()> stop) {
    m_onStopCommand = std::move(stop);
}

void CTagEditorDlg::ShowMessage(const std::string& text) {
    ui::MessageBox(text);
}

bool CTagEditorDlg::AskYesNo(const std::string& question) {
    return ui::MessageBoxYesNo(question) == ui::IDYES;
}

CommandHost::Answer CTagEditorDlg::AskYesNoCancel(const std::string& question) {
    const int answer = ui::MessageBoxYesNoCancel(question);
    return answer == ui::IDNO ? Answer::No : answer == ui::IDCANCEL ? Answer::Cancel : Answer::Yes;
}

UndoRecord& CTagEditorDlg::Undo() {
    return m_undo;
}

void CTagEditorDlg::OnFileJobStart(const std::string&) {}

void CTagEditorDlg::OnScanCounted() {}

void CTagEditorDlg::OnRowRead() {}
