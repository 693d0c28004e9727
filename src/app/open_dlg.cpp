#include "app/open_dlg.h"

#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"

namespace {

constexpr char kDummyName[] = "Start Here";

} // namespace

COpenDlg::COpenDlg()
    : ui::FileDialog(true, nullptr, kDummyName,
                     ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT | ui::OFN_EXPLORER |
                         ui::OFN_ENABLETEMPLATE,
                     "All Files (*.*)|*.*||", resources::kOpenPanel) {
    m_ofn.lpstrTitle = "Select Working Directory";
}

std::span<const ui::MessageEntry> COpenDlg::GetMessageMap() const {
    static const ui::MessageEntry kMessageMap[] = {
        ui::On<&COpenDlg::OnRecurseClicked>(IDC_RECURSE, ui::Event::Command),
        ui::On<&COpenDlg::OnSize>(0, ui::Event::Size),
    };
    return kMessageMap;
}

bool COpenDlg::OnInitDialog() {
    if (m_ofn.Flags & ui::OFN_EXPLORER) {
        m_editFolderPath.Attach(GetDlgItem(IDC_FOLDER_PATH).Handle());
        m_checkRecurse.Attach(GetDlgItem(IDC_RECURSE).Handle());
        m_checkRecurse.SetCheck(m_bRecurseSubdirs ? ui::Button::kChecked : ui::Button::kUnchecked);
        m_resizer.Attach(*this);
        m_resizer.AddControl(IDC_FOLDER_PATH, RZ_SIZE_X);
    }
    return ui::FileDialog::OnInitDialog();
}

void COpenDlg::OnFolderChange() {
    m_strFolderPath = GetFolderPath();
    m_editFolderPath.SetWindowText(m_strFolderPath);
    // A folder typed into the name box leaves its name there, and Open would only go into it
    // again: the dummy name comes back, so Open ends the dialog in this folder too.
    PutDummyNameBack();
}

bool COpenDlg::OnFileNameOK() {
    // Enter in the standard dialog's name box goes by what that box says.
    const ui::Window nameBox = GetParent().GetDlgItem(ui::kFileNameBoxId);
    if (nameBox && nameBox.HasFocus())
        return false;
    const std::string typed = m_editFolderPath.GetWindowText();
    if (typed == m_strFolderPath)
        return false;
    if (typed.empty()) {
        // Nothing typed: Open ends in the folder shown, as it always does.
        m_editFolderPath.SetWindowText(m_strFolderPath);
        return false;
    }
    if (ShowFolder(typed)) {
        // Shown again also when the text named the folder already shown ("sub/.."), so that the
        // box shows the folder's path and a second Open ends the dialog there.
        OnFolderChange();
        return true;
    }
    // The folder shown stays; the text stays selected in the box, to be mended.
    ui::MessageBox(typed + "\nThere is no folder of that name. Check the path and try again.");
    m_editFolderPath.SetFocus();
    m_editFolderPath.SetSel(0, -1);
    return true;
}

void COpenDlg::OnFileNameChange() {
    // Choosing a file does not replace the dummy name, so Open still ends in the folder.
    PutDummyNameBack();
}

void COpenDlg::PutDummyNameBack() {
    const ui::Window nameBox = GetParent().GetDlgItem(ui::kFileNameBoxId);
    if (nameBox)
        nameBox.SetWindowText(kDummyName);
}

void COpenDlg::OnRecurseClicked() {
    m_bRecurseSubdirs = m_checkRecurse.GetCheck() == ui::Button::kChecked;
}

void COpenDlg::OnSize(ui::Notification&) {
    // The framework has already done the default handling: the panel has its new size.
    m_resizer.ResizeAll();
}
