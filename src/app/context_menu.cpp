// The file list's context menu and the commands that hand files to other programs: the
// desktop's default application, the folder window and a running media player.
#include <algorithm>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/failure_list.h"
#include "platform/fs/fs.h"
#include "platform/shell/shell.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"

namespace {

// The player's command number for adding a file to its playlist.
constexpr std::uintptr_t kEnqueueFile = 100;

// "Could not open N folders:" then each one (the first ten, then a count of the rest), each
// named once.
std::string FolderFailureMessage(std::vector<std::string> folders) {
    std::vector<std::string> named;
    for (const std::string& folder : folders)
        if (std::find(named.begin(), named.end(), folder) == named.end())
            named.push_back(folder);
    const std::size_t count = named.size();
    std::string text =
        "Could not open " + std::to_string(count) + (count == 1 ? " folder:\n" : " folders:\n");
    for (std::size_t i = 0; i < count && i < kNamedFailures; ++i)
        text += "\n" + named[i];
    if (count > kNamedFailures)
        text += "\nand " + std::to_string(count - kNamedFailures) + " more";
    return text + "\n";
}

} // namespace

void CTagEditorDlg::OnListRightClick(ui::Notification& n) {
    // Shows the row as a left click does, but also while the list is being refilled.
    m_nCurrentItem = n.item;
    FillFieldsFromRow(n.item);
    SelectGenreInBox();
    UpdateData(false);
    m_strContextFile = GetRowPath(n.item);

    // "Undo" and "Redo" name their step, and are greyed while there is none.
    const std::string undoText = UndoMenuText(false), redoText = UndoMenuText(true);
    std::vector<ui::MenuItem> items(resources::kFileMenu.items[0].submenu.begin(),
                                    resources::kFileMenu.items[0].submenu.end());
    for (ui::MenuItem& item : items) {
        if (item.command == ID_FILE_UNDO)
            item.text = undoText.c_str();
        else if (item.command == ID_FILE_REDO)
            item.text = redoText.c_str();
    }
    const ui::MenuItem bar[] = {{0, resources::kFileMenu.items[0].text, items}};
    const ui::MenuTemplate menu{resources::kFileMenu.id, bar};
    ui::TrackPopupMenu(menu, 0, ui::GetCursorPos(), *this, [this](unsigned command) {
        const int id = static_cast<int>(command);
        return (id != ID_FILE_UNDO || m_undo.CanUndo()) && (id != ID_FILE_REDO || m_undo.CanRedo());
    });
    n.result = 0;
}

void CTagEditorDlg::OnPlay() {
    if (!m_strContextFile.empty() && !shell::ShellOpen(m_strContextFile))
        ui::MessageBox("Could not open the file:\n\n" + m_strContextFile + "\n");
}

void CTagEditorDlg::OnOpenFileDirectory() {
    // One folder window per row, also for rows of the same folder. They are opened together,
    // so that the wait for an opener's failure is spent once.
    std::vector<std::string> folders;
    ForEachSelectedRow([&folders, this](int nItem) {
        const std::string strFolder = text::FolderPart(GetRowPath(nItem));
        if (!strFolder.empty())
            folders.push_back(strFolder);
    });
    const std::vector<std::string> failed = shell::ShellOpenAll(folders);
    if (!failed.empty())
        ui::MessageBox(FolderFailureMessage(failed));
}

void CTagEditorDlg::OnEnqueueInWinamp() {
    ForEachSelectedRow([this](int nItem) {
        const std::string strPath = GetRowPath(nItem);
        if (strPath.empty())
            return;
        // Looked up for every file: a player that starts or quits meanwhile is seen. No player
        // means nothing is sent and nothing is said.
        const shell::PlayerLink player = shell::PlayerLink::Find();
        if (!player.IsNull())
            player.Send(shell::MakeCopyDataRecord(kEnqueueFile, strPath));
    });
}
