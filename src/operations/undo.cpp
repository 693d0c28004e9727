// Undo of the last command that changed files, and Remove Tags: member functions of the main
// window. The record itself is operations/undo_record.h.
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "operations/file_jobs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "tags/tag_snapshot.h"

namespace {

constexpr char kRemoveFailureHeading[] = "Could not remove the tags of";
constexpr char kNothingToUndoStatus[] = "Status: Nothing to undo.";

} // namespace

void CTagEditorDlg::ChangeTagsUndoably(const std::string& strPath, std::size_t order,
                                       const std::function<void()>& change) {
    UndoEntry entry = UndoRecord::ChangeTags(strPath, change);
    entry.order = order;
    m_undo.Keep(std::move(entry));
}

std::string CTagEditorDlg::RenameUndoably(const std::string& strPath,
                                          const std::function<std::string()>& rename) {
    UndoEntry entry = UndoRecord::BeforeRename(strPath);
    // A rename that throws changed nothing; the entries before it are kept.
    std::string strNewPath = rename();
    if (!strNewPath.empty()) {
        UndoRecord::After(entry, strNewPath);
        m_undo.Keep(std::move(entry));
    }
    return strNewPath;
}

std::unordered_map<std::string, int> CTagEditorDlg::RowsByPath() {
    std::unordered_map<std::string, int> rows;
    for (int nItem = 0; nItem < m_listFiles.GetItemCount(); ++nItem)
        rows.emplace(GetRowPath(nItem), nItem); // the first row of a path
    return rows;
}

void CTagEditorDlg::RefreshRowsOfFiles(const std::set<std::pair<dev_t, ino_t>>& files) {
    if (files.empty())
        return;
    // Every row naming one of the files (by its own path, a link or a hard link), in ascending
    // order; each file is read once.
    std::map<std::pair<dev_t, ino_t>, FileJobResult> read;
    for (int nItem = 0; nItem < m_listFiles.GetItemCount(); ++nItem) {
        const std::string strPath = GetRowPath(nItem);
        FileStamp stamp;
        if (!StampFile(strPath, &stamp))
            continue;
        const auto file = std::make_pair(stamp.device, stamp.inode);
        if (files.count(file) == 0)
            continue;
        auto [place, added] = read.try_emplace(file);
        if (added)
            ReadBackTags(strPath, &place->second);
        SetRowTags(nItem, place->second.texts.data());
    }
}

void CTagEditorDlg::OnAccelerator(ui::Notification& n) {
    if (n.key == 'Z' && n.ctrl)
        OnUndo();
}

void CTagEditorDlg::OnUndo() {
    if (m_bScanning || m_bCommandRunning)
        return;
    if (!m_undo.CanUndo()) {
        // A second undo, or one before any command: said where the status line stands.
        m_staticStatus.SetWindowText(kNothingToUndoStatus);
        return;
    }
    UndoLastCommand();
}

void CTagEditorDlg::UndoLastCommand() {
    std::vector<UndoEntry> entries = m_undo.Take();
    const std::size_t count = entries.size();
    std::vector<std::string> reasons(count);
    std::vector<char> ran(count, 0);
    {
        ui::WaitCursor wait;
        CCommandProgress progress(*this, static_cast<int>(count));
        const bool bRenames = std::any_of(entries.begin(), entries.end(),
                                          [](const UndoEntry& e) { return e.renamed; });
        if (bRenames) {
            // Last change first, one after another: a file renamed to a name that an earlier
            // file of the pass gave up gets its own name back before that file takes its name
            // again.
            for (std::size_t done = 0; done < count && !progress.Stopped(); ++done) {
                const std::size_t i = count - 1 - done;
                OnFileJobStart(entries[i].pathAfter);
                reasons[i] = UndoRecord::Undo(entries[i]);
                ran[i] = 1;
                progress.Update(static_cast<int>(done + 1));
            }
        } else {
            // Each file's tags go back on their own, so they are put back on worker threads.
            ran = RunFileJobs(progress, count, [&](std::size_t i) {
                OnFileJobStart(entries[i].pathAfter);
                reasons[i] = UndoRecord::Undo(entries[i]);
            });
        }
        // The renamed rows follow, last change first like the renames, so that a row is found
        // by the name it has at that point.
        std::unordered_map<std::string, int> rows = RowsByPath();
        std::set<std::pair<dev_t, ino_t>> tagsBack; // the files whose tags went back
        for (std::size_t k = count; k-- > 0;) {
            if (!ran[k] || !reasons[k].empty())
                continue;
            const UndoEntry& entry = entries[k];
            FileStamp now;
            if (entry.hasTags && StampFile(entry.pathBefore, &now))
                tagsBack.emplace(now.device, now.inode);
            const auto found = rows.find(entry.pathAfter);
            if (found == rows.end() || !entry.renamed || entry.pathAfter == entry.pathBefore)
                continue;
            const int nItem = found->second;
            UpdateRenamedRow(nItem, entry.pathBefore);
            rows.erase(found);
            rows.emplace(entry.pathBefore, nItem);
        }
        RefreshRowsOfFiles(tagsBack);
        FillFieldsFromRow(m_nCurrentItem);
        UpdateData(false);
    }
    // Named in the order the command met the files; the files an Escape left are the record
    // again, so that the next Undo goes on with them.
    FailureList notUndone{kUndoFailureHeading};
    std::vector<UndoEntry> notReached;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ran[i])
            notReached.push_back(std::move(entries[i]));
        else if (!reasons[i].empty())
            notUndone.Add(entries[i].pathAfter, reasons[i]);
    }
    std::string text = notUndone.TakeMessage();
    if (!notReached.empty()) {
        const std::size_t left = notReached.size();
        text += (text.empty() ? "" : "\n") + std::to_string(left) +
                (left == 1 ? " file was not put back yet" : " files were not put back yet") +
                ": the undo was stopped. Undo again to put them back.";
        m_undo.PutBack(std::move(notReached));
    }
    if (!text.empty())
        ui::MessageBox(text);
}

void CTagEditorDlg::OnRemoveTags() {
    const int count = m_listFiles.GetSelectedCount();
    if (count > 0 && ui::MessageBoxYesNo("Remove the tags of " + std::to_string(count) +
                                         (count == 1 ? " file?" : " files?")) != ui::IDYES)
        return;
    FailureList failures{kRemoveFailureHeading};
    m_nNotAttempted = 0;
    {
        ui::WaitCursor wait;
        m_undo.Begin();
        WriteToSelection(
            [](const std::string& strPath, FileJobResult* result) {
                const TagResult removed = RemoveTags(strPath);
                if (!removed.Ok())
                    result->failure = removed.Error();
                ReadBackTags(strPath, result);
            },
            &failures);
    }
    ReportCommandEnd(&failures);
}
