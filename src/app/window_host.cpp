// The main window as the commands' host (commands/command_host.h): the list, the tag fields (by
// the rows of app/window_tag_fields.h), the progress bar, the status and percent texts, the
// event pump, the message boxes and the undo record.
#include <utility>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "platform/ui/services.h"

CommandHost CTagEditorDlg::Host() {
    CommandHost host;

    host.SelectedRows = [this] {
        std::vector<int> rows;
        for (int nItem = m_listFiles.GetNextItem(-1, ui::LVNI_SELECTED); nItem != -1;
             nItem = m_listFiles.GetNextItem(nItem, ui::LVNI_SELECTED))
            rows.push_back(nItem);
        return rows;
    };
    host.RowCount = [this] { return m_listFiles.GetItemCount(); };
    host.CurrentRow = [this] { return m_nCurrentItem; };
    host.CellText = [this](int row, int column) { return m_listFiles.GetItemText(row, column); };
    host.SetCellText = [this](int row, int column, const std::string& text) {
        m_listFiles.SetItemText(row, column, text);
    };
    host.FieldCell = [this](int row, std::size_t field) {
        return m_listFiles.GetItemText(row, kWindowTagFields[field].column);
    };
    host.SetFieldCell = [this](int row, std::size_t field, const std::string& text) {
        m_listFiles.SetItemText(row, kWindowTagFields[field].column, text);
    };
    host.AppendRow = [this](const std::string& name) {
        const int row = m_listFiles.GetItemCount();
        m_listFiles.InsertItem(row, name);
        return row;
    };

    host.TakeFieldTexts = [this] { return UpdateData(true); };
    // The genre is m_strGenre, which can differ from the text the box shows.
    host.FieldText = [this](std::size_t field) { return this->*kWindowTagFields[field].member; };
    host.SetFieldText = [this](std::size_t field, const std::string& text) {
        this->*kWindowTagFields[field].member = text;
    };
    host.FieldTakesPart = [this](std::size_t field) {
        const ui::Button& check = this->*kWindowTagFields[field].check;
        return check.IsWindowEnabled() && check.GetCheck() == ui::Button::kChecked;
    };
    host.FieldAsFilled = [this](std::size_t field) {
        const WindowTagField& row = kWindowTagFields[field];
        const auto filled = m_mapFilledTexts.find(row.column);
        return filled != m_mapFilledTexts.end() && filled->second == this->*row.member;
    };
    host.ShowFieldTexts = [this] { UpdateData(false); };
    host.ShowRowInFields = [this](int row) {
        FillFieldsFromRow(row);
        UpdateData(false);
    };
    host.ShowFileDetails = [this] {
        ShowAudioInfo();
        // Only the group's texts: the fields keep what the user may have typed.
        ForEachAudioInfoText(
            [this](int id, std::string& text) { GetDlgItem(id).SetWindowText(text); });
    };
    host.ShowPath = [this](const std::string& path) {
        m_strPath = path;
        m_editPath.SetWindowText(m_strPath);
    };

    host.BeginWait = [] { ui::BeginWaitCursor(); };
    host.EndWait = [] { ui::EndWaitCursor(); };
    host.SetStatus = [this](const std::string& text) { m_staticStatus.SetWindowText(text); };
    host.SetPercentText = [this](const std::string& text) { m_staticPercent.SetWindowText(text); };
    const auto setProgressRange = [this](int lower, int upper) {
        m_progress.SetPos(lower);
        m_progress.SetRange(lower, upper);
        m_progress.SetStep(1);
    };
    host.SetProgressRange = setProgressRange;
    host.SetProgressPos = [this](int pos) { m_progress.SetPos(pos); };
    host.StepProgress = [this] { m_progress.StepIt(); };
    host.BeginCommand = [this, setProgressRange](int range) {
        m_bCommandRunning = 1;
        m_bCancelCommand = 0;
        // A command run from the middle of a scan's read pass: the scan's bar comes back
        // afterwards, and the rows it read ahead are read again.
        m_progress.GetRange(m_nSavedLower, m_nSavedUpper);
        m_nSavedPos = m_progress.GetPos();
        m_strSavedPercent = m_staticPercent.GetWindowText();
        m_scanner.NoteFilesChanged();
        setProgressRange(0, range);
    };
    host.EndCommand = [this] {
        m_scanner.NoteFilesChanged();
        if (m_bScanning) {
            m_progress.SetRange(m_nSavedLower, m_nSavedUpper);
            m_progress.SetPos(m_nSavedPos);
            m_staticPercent.SetWindowText(m_strSavedPercent);
        }
        m_bCommandRunning = 0;
        m_bCancelCommand = 0;
        m_onStopCommand = nullptr;
    };
    host.PumpCommandEvents = [this] {
        ui::PumpPendingEvents(
            *this, [this] { StopCommand(); }, ui::PumpInput::HoldExceptEscape);
    };
    host.PumpScanEvents = [this] { PumpPendingMessages(); };
    host.CommandStopped = [this] { return m_bCancelCommand != 0; };
    host.OnStopCommand = [this](std::function<void()> stop) { m_onStopCommand = std::move(stop); };

    host.ShowMessage = [](const std::string& text) { ui::MessageBox(text); };
    host.AskYesNo = [](const std::string& question) {
        return ui::MessageBoxYesNo(question) == ui::IDYES;
    };
    host.AskYesNoCancel = [](const std::string& question) {
        const int answer = ui::MessageBoxYesNoCancel(question);
        return answer == ui::IDNO       ? CommandHost::Answer::No
               : answer == ui::IDCANCEL ? CommandHost::Answer::Cancel
                                        : CommandHost::Answer::Yes;
    };

    host.Undo = [this]() -> UndoRecord& { return m_undo; };
    host.FileJobStarting = [this](const std::string& path) { OnFileJobStart(path); };
    host.ScanCounted = [this] { OnScanCounted(); };
    host.RowRead = [this] { OnRowRead(); };
    return host;
}

void CTagEditorDlg::OnFileJobStart(const std::string&) {}

void CTagEditorDlg::OnScanCounted() {}

void CTagEditorDlg::OnRowRead() {}
