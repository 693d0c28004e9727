// The handlers of the commands over the file list and the tag fields: each takes what the window
// holds (the controls' texts, the rule, the Custom Format box) and runs the command of its folder
// with the window as its host. The field check boxes are here too.
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "naming/rename_files.h"
#include "naming/tag_from_names.h"
#include "operations/clean_names.h"
#include "operations/cover_art_dlg.h"
#include "operations/field_case.h"
#include "operations/picture_commands.h"
#include "operations/remove_tags.h"
#include "operations/undo.h"
#include "operations/write_tags.h"
#include "platform/ui/services.h"

// The fields the window edits are those with a setter (FileJobResult's texts), and they come
// first: Title to Genre.
static_assert(kEditedTagFieldCount == kEditableTagFields &&
              kWindowTagFields[kEditableTagFields - 1].controlId != 0 &&
              kWindowTagFields[kEditableTagFields].controlId == 0);

void CTagEditorDlg::CheckAllFieldBoxes() {
    ForEachEditedTagField([this](const WindowTagField& field) {
        (this->*field.check).SetCheck(ui::Button::kChecked);
    });
}

void CTagEditorDlg::OnCheckField(ui::Notification& n) {
    // The check box's own tick has flipped already; the field's control follows it.
    if (const WindowTagField* field = WindowTagFieldOfCheck(n.id)) {
        const ui::Window& control = field->control(*this);
        if (control.EnableWindow(false))
            control.EnableWindow(true);
    }
}

std::string CTagEditorDlg::GetRowPath(int nItem) {
    return m_listFiles.GetItemText(nItem, kColFilePath);
}

NamingRule CTagEditorDlg::Rule() const {
    return {m_lstFormatTokens, m_strSeparator, m_bLeadingZeros != 0, m_bAppendBitrate != 0,
            m_bAppendMode != 0};
}

void CTagEditorDlg::RouteWrite() {
    // The state is read once, so a command never does both.
    const int state = m_checkCustomFormat.GetCheck();
    if (state == ui::Button::kChecked)
        TagFromNamesCommand(Rule(), kFieldWriteOrder).Run(Host());
    else if (state == ui::Button::kUnchecked)
        WriteTagsCommand(kFieldWriteOrder).Run(Host());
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

void CTagEditorDlg::OnRenameFiles() {
    UpdateData(true);
    if (m_checkCustomFormat.GetCheck() == ui::Button::kChecked) {
        RenameFilesCommand(Rule()).Run(Host());
    } else {
        ui::WaitCursor wait;
        ui::MessageBox(kCheckCustomFormat);
    }
}

void CTagEditorDlg::OnCorrectCase() {
    CorrectCaseCommand(kCorrectCaseFields).Run(Host());
}

void CTagEditorDlg::OnCleanFilenames() {
    UpdateData(true);
    CleanFilenamesCommand().Run(Host());
}

std::string CTagEditorDlg::CleanFileName(const std::string& strPath) {
    return RenameToCleanedName(strPath);
}

void CTagEditorDlg::OnRemoveTags() {
    RemoveTagsCommand().Run(Host());
}

void CTagEditorDlg::OnAccelerator(ui::Notification& n) {
    if (n.key == 'Z' && n.ctrl && !n.shift)
        OnUndo();
    else if ((n.key == 'Z' && n.shift) || n.key == 'Y')
        OnRedo();
    else if (n.key == 'I' && n.ctrl)
        OnCoverArt();
    else if (n.key == 'L' && n.ctrl)
        OnLookUpOnline();
}

void CTagEditorDlg::OnCoverArt() {
    if (m_bScanning || m_bCommandRunning)
        return;
    if (m_nCurrentItem < 0 || m_nCurrentItem >= m_listFiles.GetItemCount()) {
        ui::MessageBox(kNoItemsSelected);
        return;
    }
    CCoverArtDlg dlg(GetRowPath(m_nCurrentItem), m_listFiles.GetSelectedCount(), this);
    if (dlg.DoModal() != ui::IDOK)
        return;
    if (dlg.m_action == CCoverArtDlg::Action::Add)
        AddPictureCommand(dlg.m_picture).Run(Host());
    else if (dlg.m_action == CCoverArtDlg::Action::Remove)
        RemovePictureCommand(dlg.m_shown).Run(Host());
    else if (dlg.m_action == CCoverArtDlg::Action::RemoveAll)
        RemoveAllPicturesCommand().Run(Host());
}

void CTagEditorDlg::OnUndo() {
    if (m_bScanning || m_bCommandRunning)
        return;
    UndoCommand().Run(Host());
}

void CTagEditorDlg::StopCommand() {
    if (m_onStopCommand)
        m_onStopCommand();
    m_bCancelCommand = 1;
}
