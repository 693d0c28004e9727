// The folder scan: a count pass that sets the progress range, then a read pass that adds one row
// per matching file and lets the window's events through between directory entries.
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "filelist/list_sorter.h"
#include "platform/text/ascii.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "tags/media_tag_access.h"

namespace {

std::string Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string SearchPattern(const std::string& folder) {
    return folder + fs::kPathSeparator + "*.*";
}

// A listed file's full path ends in ".mp3", ".asx" or ".wma", in any letter case.
bool IsListedFile(const std::string& path) {
    if (path.size() < 4)
        return false;
    char tail[4];
    for (int i = 0; i < 4; ++i)
        tail[i] = text::AsciiLower(path[path.size() - 4 + i]);
    const std::string_view ext(tail, 4);
    return ext == ".mp3" || ext == ".asx" || ext == ".wma";
}

// One level of a pass on the recursion path. A folder already on the path (reached again
// through a symbolic link) is a loop and is not searched.
class PathLevel {
public:
    PathLevel(std::vector<std::pair<std::uint64_t, std::uint64_t>>& path, const std::string& folder)
        : path_(path) {
        std::uint64_t device = 0, inode = 0;
        if (!fs::GetFileId(folder, device, inode))
            return;
        for (const auto& id : path_)
            if (id.first == device && id.second == inode) {
                loop_ = true;
                return;
            }
        path_.emplace_back(device, inode);
        pushed_ = true;
    }
    ~PathLevel() {
        if (pushed_)
            path_.pop_back();
    }
    PathLevel(const PathLevel&) = delete;
    PathLevel& operator=(const PathLevel&) = delete;
    bool IsLoop() const { return loop_; }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& path_;
    bool pushed_ = false;
    bool loop_ = false;
};

// What a pass does at the entries of a level and at its end.
struct PassSteps {
    // After the search has moved to the next entry; false leaves the level's loop at once.
    std::function<bool()> nextEntry;
    // A listed file (a regular file with a listed extension), by its full path.
    std::function<void(const std::string& path)> file;
    // After the level's search has ended; not for a level whose search found nothing.
    std::function<void()> levelEnd;
};

// One level of a pass over folder, the subfolders first where the search meets them when
// recurse is set: depth first, in the system's entry order. Before descending, folder is set to
// the subfolder's full path and is not set back, so after a pass it names the last folder
// entered.
void WalkFolder(std::string& folder, const std::int32_t& recurse,
                std::vector<std::pair<std::uint64_t, std::uint64_t>>& scanPath,
                const PassSteps& steps) {
    PathLevel level(scanPath, folder);
    if (level.IsLoop())
        return;
    fs::DirectorySearch search;
    bool more = search.FindFile(SearchPattern(folder));
    if (!more)
        return;
    while (more) {
        more = search.FindNextFile();
        if (!steps.nextEntry())
            break;
        if (search.IsDots())
            continue;
        if (search.IsDirectory()) {
            if (recurse) {
                folder = search.GetFilePath();
                WalkFolder(folder, recurse, scanPath, steps);
            }
        } else if (IsListedFile(search.GetFilePath()) && search.IsRegularFile()) {
            steps.file(search.GetFilePath());
        }
    }
    search.Close();
    steps.levelEnd();
}

} // namespace

void CTagEditorDlg::RunScanSequence(bool bStartup) {
    const std::string saved = m_strFolder;
    m_nFilesRead = 0;
    m_nFileCount = 0;
    m_arrScanPath.clear();
    CountMatchingFiles();
    m_strFolder = saved;
    m_bCancelScan = 0;
    m_bScanning = 1;
    m_arrScanPath.clear();
    ReadFolder();
    m_bScanning = 0;
    m_bCancelScan = 0;
    if (bStartup)
        m_nSortColumn = -1;
    m_bSortAscending = 1;
    {
        CListSorter sorter(m_listFiles, kColFileName, false);
        sorter.Sort(m_bSortAscending != 0);
    }
    m_strFolder = saved;
}

void CTagEditorDlg::CountMatchingFiles() {
    WalkFolder(m_strFolder, m_bRecurse, m_arrScanPath,
               {.nextEntry = [] { return true; },
                .file = [this](const std::string&) { ++m_nFileCount; },
                .levelEnd =
                    [this] {
                        m_progress.SetPos(0);
                        m_progress.SetRange(0, m_nFileCount);
                        m_progress.SetStep(1);
                    }});
}

void CTagEditorDlg::ReadFolder() {
    WalkFolder(
        m_strFolder, m_bRecurse, m_arrScanPath,
        {.nextEntry =
             [this] {
                 PumpPendingMessages();
                 return m_bCancelScan == 0;
             },
         .file =
             [this](const std::string& path) {
                 AddFileRow(path);
                 ++m_nFilesRead;
                 m_progress.StepIt();
                 ShowReadProgress();
             },
         .levelEnd =
             [this] { m_staticStatus.SetWindowText(Format("Status: %d Files", m_nFilesRead)); }});
}

void CTagEditorDlg::ShowReadProgress() {
    m_staticStatus.SetWindowText(
        Format("Status: Reading %d of %d Files", m_nFilesRead, m_nFileCount));
    // A folder that changed between the passes can leave the count at 0; the percent text then
    // stays as it was rather than dividing by zero.
    if (m_nFileCount != 0) {
        const auto hundredfold =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nFilesRead) * 100u);
        const std::int32_t percent = hundredfold / m_nFileCount;
        m_staticPercent.SetWindowText(Format("%u%%", static_cast<unsigned>(percent)));
    }
}

void CTagEditorDlg::PumpPendingMessages() {
    if (!HasFocus())
        SetFocus();
    // A quit request met here has been posted again for the modal loop.
    ui::PumpPendingEvents(*this, [this] { OnCancel(); });
}

void CTagEditorDlg::AddFileRow(const std::string& strPath) {
    m_lvItem.iItem = m_listFiles.GetItemCount();
    m_lvItem.iSubItem = kColFileName;
    m_lvItem.strText = text::NamePart(strPath);
    m_listFiles.InsertItem(m_lvItem.iItem, m_lvItem.strText);

    const auto setCell = [this](int column, std::string text) {
        m_lvItem.iSubItem = column;
        m_lvItem.strText = std::move(text);
        m_listFiles.SetItemText(m_lvItem.iItem, m_lvItem.iSubItem, m_lvItem.strText);
    };
    setCell(kColFilePath, strPath);
    // The tag cells, each read by an accessor of its own: the header is opened once per cell.
    for (const WindowTagField& field : kWindowTagFields)
        setCell(field.column, (CMediaTagAccess().*field.tag->getter)(strPath));
}

void CTagEditorDlg::OnRefreshList() {
    // A refresh from a handler run in the middle of a read pass would start a second scan inside
    // the first, which then goes on adding its rows to the new list.
    if (m_bScanning)
        return;
    m_bListReady = 0;
    {
        ui::WaitCursor wait;
        m_listFiles.DeleteAllItems();
        m_strPath.clear();
        ResetFields();
        UpdateWindow();
        RunScanSequence(false);
    }
    m_bListReady = 1;
}
