// F1 anywhere in the main window opens the help file at its default topic. Which control had the
// focus does not matter.
#include "app/tag_editor_dlg.h"
#include "filelist/folder_path.h"
#include "platform/fs/fs.h"
#include "platform/shell/shell.h"
#include "platform/ui/services.h"

namespace {
const char kHelpFileName[] = "orbelhelp.chm";

// A help file beside the executable (a build tree), else where an installation puts it
// (bin/../share/tagwright/); the one beside the executable when neither is there.
std::string HelpFilePath(const std::string& name) {
    std::string folder = FolderPart(ui::ExecutablePath());
    const std::string beside = folder + name;
    folder.pop_back();
    const std::string installed = FolderPart(folder) + "share/tagwright/" + name;
    fs::FileStatus status;
    if (!fs::GetStatus(beside, status) && fs::GetStatus(installed, status))
        return installed;
    return beside;
}
} // namespace

bool CTagEditorDlg::OnHelpInfo(ui::Notification&) {
    shell::HtmlHelp(HelpFilePath(kHelpFileName), shell::HH_DISPLAY_TOPIC, 0);
    return true;
}
