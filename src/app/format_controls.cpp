// The naming rule's controls on the main window: the Custom Format box, which hands the rule's
// fields over to the file names, and Format Options, which takes a new rule from the dialog.
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "naming/custom_format_dlg.h"
#include "naming/tag_format.h"
#include "platform/ui/services.h"

namespace {

// Enables and checks, or disables and unchecks, the control and box of the field the token
// names; a token of no field shows error instead.
void SetTagWindows(CTagEditorDlg& dlg, const std::string& token, bool enable, const char* error) {
    const RuleField* rule = RuleFieldOfToken(dlg.m_mapTokenIndex, token);
    for (const WindowTagField& field : kWindowTagFields) {
        if (!rule || field.rule != rule)
            continue;
        field.control(dlg).EnableWindow(enable);
        const ui::Button& check = dlg.*field.check;
        check.EnableWindow(enable);
        check.SetCheck(enable ? ui::Button::kChecked : ui::Button::kUnchecked);
        return;
    }
    ui::MessageBox(error);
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
