// The undo history's handlers (Redo, Undo History...) and the previews of Rename Files and of
// tagging from names: each builds its table from the commands' own functions, shows it in the
// table dialog and, on its button, runs the real command on the same rows.
#include <string>
#include <vector>

#include "app/table_dlg.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "naming/preview.h"
#include "naming/rename_files.h"
#include "naming/tag_from_names.h"
#include "operations/undo.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "tags/media_tag_access.h"

std::string CTagEditorDlg::UndoMenuText(bool redo) const {
    const std::optional<UndoStepInfo> step =
        m_undo.NextStep(redo ? UndoDirection::Redo : UndoDirection::Undo);
    const std::string verb = redo ? "Redo" : "Undo";
    return step ? verb + " " + StepLabel(*step) : verb;
}

void CTagEditorDlg::OnRedo() {
    if (m_bScanning || m_bCommandRunning)
        return;
    RedoCommand().Run(Host());
}

void CTagEditorDlg::OnUndoHistory() {
    if (m_bScanning || m_bCommandRunning)
        return;
    std::vector<std::vector<std::string>> rows;
    for (const HistoryLine& line : HistoryLines(m_undo))
        rows.push_back({line.command, line.time, line.files, line.state, line.notDone});
    CTableDlg dlg(
        "Undo History",
        {{"Command", 110}, {"Time", 60}, {"Files", 40}, {"State", 50}, {"Could not undo", 400}},
        rows, "Undo undoes the chosen step and every newer one, newest first.", "&Undo", this);
    if (dlg.DoModal() != ui::IDOK || dlg.m_nChosen < 0)
        return;
    // The steps not undone down to the chosen one.
    const std::vector<HistoryLine> lines = HistoryLines(m_undo);
    int count = 0;
    for (int i = 0; i <= dlg.m_nChosen && i < static_cast<int>(lines.size()); ++i)
        count += lines[static_cast<std::size_t>(i)].state.empty() ? 1 : 0;
    if (count == 0 || !lines[static_cast<std::size_t>(dlg.m_nChosen)].state.empty()) {
        ui::MessageBox("That step is undone already; Redo changes it again.");
        return;
    }
    if (ui::MessageBoxYesNo(UndoStepsQuestion(m_undo, count)) == ui::IDYES)
        UndoSteps(Host(), count);
}

// A preview needs the rule ticked and rows selected, as its command does; false: said why not.
bool CTagEditorDlg::PreviewRowsOrSay(const CommandHost& host, std::vector<int>* rows) {
    if (!UpdateData(true))
        return false;
    if (m_checkCustomFormat.GetCheck() != ui::Button::kChecked) {
        ui::MessageBox(kCheckCustomFormat);
        return false;
    }
    return SelectedRowsOrSay(host, rows);
}

void CTagEditorDlg::OnPreviewRename() {
    std::vector<int> selected;
    const CommandHost host = Host();
    if (!PreviewRowsOrSay(host, &selected))
        return;
    std::vector<std::vector<std::string>> rows;
    for (const RenamePreviewRow& line : PreviewRename(host, Rule(), selected))
        rows.push_back({text::NamePart(line.oldPath),
                        line.newPath.empty() ? "" : text::NamePart(line.newPath), line.note});
    CTableDlg dlg("Preview Rename", {{"Name", 220}, {"New name", 220}, {"", 280}}, rows,
                  "Nothing is renamed until Apply.", "&Apply", this);
    if (dlg.DoModal() == ui::IDOK)
        RenameFilesCommand(Rule()).Run(Host());
}

void CTagEditorDlg::OnPreviewTagsFromNames() {
    std::vector<int> selected;
    const CommandHost host = Host();
    if (!PreviewRowsOrSay(host, &selected))
        return;
    std::vector<std::vector<std::string>> rows;
    for (const TagPreviewRow& line : PreviewTagsFromNames(host, Rule(), selected)) {
        std::string changes;
        for (const TagPreviewField& f : line.fields)
            changes += std::string(changes.empty() ? "" : "; ") + kTagFields[f.field].field + ": " +
                       f.oldText + " \xE2\x86\x92 " + f.newText;
        rows.push_back({text::NamePart(line.path), changes, line.fits ? "" : kPreviewDoesNotFit});
    }
    CTableDlg dlg("Preview Tags from Names", {{"Name", 220}, {"Fields", 420}, {"", 160}}, rows,
                  "Nothing is written until Apply.", "&Apply", this);
    if (dlg.DoModal() == ui::IDOK)
        TagFromNamesCommand(Rule(), kFieldWriteOrder).Run(Host());
}
