// The naming rule's controls on the main window: the Custom Format box, which hands the rule's
// fields over to the file names, and Format Options, which takes a new rule from the dialog.
#include "app/tag_editor_dlg.h"
#include "naming/custom_format_dlg.h"
#include "naming/tag_format.h"
#include "platform/text/text.h"
#include "platform/ui/services.h"

namespace {

// The edit field and check box of the field a token names; null handles for another number.
struct FieldControls {
    ui::Window* edit = nullptr;
    ui::Button* check = nullptr;
};

FieldControls ControlsOfToken(CTagEditorDlg& dlg, const std::string& token) {
    const auto it = dlg.m_mapTokenIndex.find(token);
    switch (it == dlg.m_mapTokenIndex.end() ? -1 : text::LeadingInt(it->second)) {
    case 0:
        return {&dlg.m_editArtist, &dlg.m_checkArtist};
    case 1:
        return {&dlg.m_editTitle, &dlg.m_checkTitle};
    case 2:
        return {&dlg.m_editAlbum, &dlg.m_checkAlbum};
    case 3:
        return {&dlg.m_editYear, &dlg.m_checkYear};
    case 4:
        return {&dlg.m_editComment, &dlg.m_checkComment};
    case 5:
        return {&dlg.m_editTrack, &dlg.m_checkTrack};
    default:
        return {};
    }
}

// Enables and checks, or disables and unchecks, the token's field and box; a token of no field
// shows error instead.
void SetTagWindows(CTagEditorDlg& dlg, const std::string& token, bool enable, const char* error) {
    const FieldControls field = ControlsOfToken(dlg, token);
    if (!field.edit) {
        ui::MessageBox(error);
        return;
    }
    field.edit->EnableWindow(enable);
    field.check->EnableWindow(enable);
    field.check->SetCheck(enable ? ui::Button::kChecked : ui::Button::kUnchecked);
}

} // namespace

void CTagEditorDlg::DisableTagWindows(const std::string& strToken) {
    SetTagWindows(*this, strToken, false, "Error disabling tag windows");
}

void CTagEditorDlg::EnableTagWindows(const std::string& strToken) {
    SetTagWindows(*this, strToken, true, "Error enabling tag windows");
}

void CTagEditorDlg::OnCustomFormat() {
    const int state = m_checkCustomFormat.GetCheck();
    for (const std::string& token : m_lstFormatTokens) {
        if (token.empty())
            continue;
        if (state == ui::Button::kChecked)
            DisableTagWindows(token);
        else if (state == ui::Button::kUnchecked)
            EnableTagWindows(token);
    }
}

void CTagEditorDlg::OnFormatOptions() {
    CCustomFormatDlg dlg;
    if (dlg.DoModal() != ui::IDOK)
        return;
    m_strFormat = dlg.m_strFormat;
    m_editFormat.SetWindowText(m_strFormat);
    m_strSeparator = dlg.m_strSeparator;
    m_bAppendMode = dlg.m_bAppendMode;
    m_bLeadingZeros = dlg.m_bLeadingZeros;
    m_bAppendBitrate = dlg.m_bAppendBitrate;
    // Fields of the old rule come back first; those of the new rule are then handed to the names.
    for (const std::string& token : m_lstFormatTokens) {
        if (!token.empty())
            EnableTagWindows(token);
    }
    m_lstFormatTokens = dlg.m_lstTokens;
    if (m_checkCustomFormat.GetCheck() == ui::Button::kChecked) {
        for (const std::string& token : m_lstFormatTokens) {
            if (!token.empty())
                DisableTagWindows(token);
        }
    }
}
