// The About box (template 100): the product line and icon 128, closed by its OK button.
#pragma once

#include "platform/ui/dialog.h"

class CAboutDlg : public ui::Dialog {
public:
    explicit CAboutDlg(ui::Dialog* parent = nullptr);

    ui::Icon m_hIcon;

protected:
    bool OnInitDialog() override;
};
