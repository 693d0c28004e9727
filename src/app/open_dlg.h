// The folder chooser: the standard Open dialog with a panel (template 146) that shows the path of
// the folder on display and a "Recurse Subdirectories" box. It keeps the dummy name "Start Here"
// in the name box, so Open ends it in any folder, and its result is the folder shown last.
#pragma once

#include <span>
#include <string>

#include "app/control_resizer.h"
#include "platform/ui/file_dialog.h"

class COpenDlg : public ui::FileDialog {
public:
    COpenDlg();

    // The box's state: set by the caller before DoModal, kept current while the dialog is open.
    bool m_bRecurseSubdirs = false;
    // The folder shown last; empty for a place without a file-system path. The result.
    std::string m_strFolderPath;
    CControlResizer m_resizer; // keeps the Folder Path box as wide as the panel
    ui::Edit m_editFolderPath;
    ui::Button m_checkRecurse;

protected:
    bool OnInitDialog() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    // A folder typed into the Folder Path box: Open (or Enter) goes there instead of ending.
    bool OnFileNameOK() override;
    // The panel's size handler.
    virtual void OnSize(ui::Notification& n);
    void OnRecurseClicked();
    // "Start Here" into the standard dialog's name box, where it has one.
    void PutDummyNameBack();
    std::span<const ui::MessageEntry> GetMessageMap() const override;
};
