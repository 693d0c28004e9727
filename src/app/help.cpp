// F1 anywhere in the main window opens the help file that lies beside the executable, at its
// default topic. Which control had the focus does not matter.
#include "app/tag_editor_dlg.h"
#include "platform/shell/shell.h"
#include "platform/ui/services.h"

namespace {
const char kHelpFileName[] = "orbelhelp.chm";
}

bool CTagEditorDlg::OnHelpInfo(ui::Notification&) {
    const std::string exe = ui::ExecutablePath();
    const std::string::size_type slash = exe.rfind(fs::kPathSeparator);
    const std::string folder =
        slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
    shell::HtmlHelp(folder + kHelpFileName, shell::HH_DISPLAY_TOPIC, 0);
    return true;
}
