// The file list's context menu and the commands that hand files to other programs: the
// desktop's default application, the folder window and a running media player.
#include "app/tag_editor_dlg.h"
#include "platform/fs/fs.h"
#include "platform/shell/shell.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "resources/templates.h"

namespace {

// The player's command number for adding a file to its playlist.
constexpr std::uintptr_t kEnqueueFile = 100;

} // namespace

void CTagEditorDlg::OnListRightClick(ui::Notification& n) {
    // Shows the row as a left click does, but also while the list is being refilled.
    m_nCurrentItem = n.item;
    FillFieldsFromRow(n.item);
    SelectGenreInBox();
    UpdateData(false);
    m_strContextFile = GetRowPath(n.item);

    ui::TrackPopupMenu(resources::kFileMenu, 0, ui::GetCursorPos(), *this);
    n.result = 0;
}

void CTagEditorDlg::OnPlay() {
    if (!m_strContextFile.empty())
        shell::ShellOpen(m_strContextFile);
}

void CTagEditorDlg::OnOpenFileDirectory() {
    // One folder window per row, also for rows of the same folder.
    ForEachSelectedRow([this](int nItem) {
        const std::string strFolder = text::FolderPart(GetRowPath(nItem));
        if (!strFolder.empty())
            shell::ShellOpen(strFolder);
    });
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
