// F1 anywhere in the main window opens the help file that lies beside the executable, at its
// default topic. Which control had the focus does not matter.
#include "app/tag_editor_dlg.h"
#include "platform/shell/shell.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

namespace {
const char kHelpFileName[] = "orbelhelp.chm";
}

bool CTagEditorDlg::OnHelpInfo(ui::Notification&) {
    shell::HtmlHelp(text::FolderPart(ui::ExecutablePath()) + kHelpFileName, shell::HH_DISPLAY_TOPIC,
                    0);
    return true;
}
