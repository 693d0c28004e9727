// Files and folders dropped on the main window: the folder is scanned as the Directory button
// scans a chosen one, without subfolders.
#include "app/tag_editor_dlg.h"
#include "filelist/folder_path.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"

void CTagEditorDlg::OnDropFiles(ui::Notification& n) {
    // A scan that is running (a drop delivered between its directory entries) or a command under
    // the wait cursor would have the list emptied under it.
    if (m_bScanning || ui::WaitCursorCount() > 0 || n.paths.empty())
        return;
    // Of several dropped items, the first counts; one that names nothing is ignored.
    const std::string& path = n.paths.front();
    fs::FileStatus status;
    if (!fs::GetStatus(path, status))
        return;
    const bool folder = (status.attribute & fs::kAttrDirectory) != 0;
    m_bListReady = 0;
    ScanChosenFolder(folder ? path : text::FolderPart(path), false);
    m_bListReady = 1;
}
