#include "app/about_dlg.h"

#include "resources/resource.h"
#include "resources/templates.h"

CAboutDlg::CAboutDlg(ui::Dialog* parent)
    : ui::Dialog(resources::kAboutDialog, parent), m_hIcon(ui::Icon::Load(IDR_MAINFRAME)) {}

bool CAboutDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    return true;
}
