// F1 anywhere in the main window opens the help at its default topic; which control had the
// focus does not matter. The compiled help file is opened when the desktop has a viewer for it,
// the same help as web pages in the browser otherwise, and when neither opens, a message says
// where the help lies.
#include <string>

#include "app/tag_editor_dlg.h"
#include "platform/fs/fs.h"
#include "platform/shell/shell.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

namespace {

const char kHelpFileName[] = "orbelhelp.chm";
const char kHelpPagesFolder[] = "help/";
const char kHelpStartPage[] = "index.html";

bool Exists(const std::string& path) {
    fs::FileStatus status;
    return fs::GetStatus(path, status);
}

// The folder that holds the help file and the help pages: beside the executable (a build tree),
// else where an installation puts them (bin/../share/tagwright/); the executable's own folder
// when neither holds them.
std::string HelpFolder() {
    const std::string executableFolder = text::FolderPart(ui::ExecutablePath());
    std::string parent = executableFolder;
    parent.pop_back();
    const std::string installed = text::FolderPart(parent) + "share/tagwright/";
    for (const std::string& folder : {executableFolder, installed}) {
        if (Exists(folder + kHelpFileName) || Exists(folder + kHelpPagesFolder + kHelpStartPage))
            return folder;
    }
    return executableFolder;
}

} // namespace

bool CTagEditorDlg::OnHelpInfo(ui::Notification&) {
    const std::string folder = HelpFolder();
    const std::string helpFile = folder + kHelpFileName;
    if (shell::HtmlHelp(helpFile, shell::HH_DISPLAY_TOPIC, 0))
        return true;
    const std::string pages = folder + kHelpPagesFolder;
    const std::string startPage = pages + kHelpStartPage;
    if (Exists(startPage) && shell::ShellOpen(startPage))
        return true;
    ui::MessageBox("The help could not be opened. It lies in:\n\n" + helpFile + "\n" + pages + "\n",
                   ui::MessageIcon::Information);
    return true;
}
