// Undo of the last command that changed files, and Remove Tags: member functions of the main
// window. The record itself is operations/undo_record.h.
#include <string>
#include <utility>
#include <vector>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "platform/text/path_parts.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "tags/tag_snapshot.h"

namespace {

constexpr char kRemoveFailureHeading[] = "Could not remove the tags of";

} // namespace

void CTagEditorDlg::ChangeTagsUndoably(const std::string& strPath,
                                       const std::function<void()>& change) {
    UndoEntry entry = UndoRecord::BeforeTags(strPath);
    change();
    UndoRecord::After(entry);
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

int CTagEditorDlg::FindRowOfPath(const std::string& strPath) {
    for (int nItem = 0; nItem < m_listFiles.GetItemCount(); ++nItem)
        if (GetRowPath(nItem) == strPath)
            return nItem;
    return -1;
}

void CTagEditorDlg::OnAccelerator(ui::Notification& n) {
    if (n.key == 'Z' && n.ctrl)
        OnUndo();
}

void CTagEditorDlg::OnUndo() {
    if (m_bScanning || !m_undo.CanUndo())
        return;
    UndoLastCommand();
}

void CTagEditorDlg::UndoLastCommand() {
    FailureList notUndone{kUndoFailureHeading};
    {
        ui::WaitCursor wait;
        std::vector<UndoEntry> entries = m_undo.Take();
        // Last change first: a file renamed to a name that an earlier file of the pass gave up
        // gets its own name back before that file takes its name again.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const UndoEntry& entry = *it;
            const std::string reason = UndoRecord::Undo(entry);
            if (!reason.empty()) {
                notUndone.Add(entry.pathAfter, reason);
                continue;
            }
            const int nItem = FindRowOfPath(entry.pathAfter);
            if (nItem == -1)
                continue;
            if (entry.renamed && entry.pathAfter != entry.pathBefore)
                UpdateRenamedRow(nItem, entry.pathBefore);
            if (entry.hasTags)
                RefreshRowTags(nItem, entry.pathBefore);
        }
        FillFieldsFromRow(m_nCurrentItem);
        UpdateData(false);
    }
    // The list was built last change first; named in the order the command met the files.
    FailureList ordered{kUndoFailureHeading};
    for (auto it = notUndone.Entries().rbegin(); it != notUndone.Entries().rend(); ++it)
        ordered.Add(it->first, it->second);
    ReportFailures(ordered);
}

void CTagEditorDlg::OnRemoveTags() {
    const int count = m_listFiles.GetSelectedCount();
    if (count > 0 && ui::MessageBoxYesNo("Remove the tags of " + std::to_string(count) +
                                         (count == 1 ? " file?" : " files?")) != ui::IDYES)
        return;
    FailureList failures{kRemoveFailureHeading};
    {
        ui::WaitCursor wait;
        m_undo.Begin();
        const bool bAny = ForEachSelectedRow([&](int nItem) {
            const std::string strPath = GetRowPath(nItem);
            ChangeTagsUndoably(strPath, [&] {
                const TagResult removed = RemoveTags(strPath);
                if (!removed.Ok())
                    failures.Add(strPath, removed.error);
            });
            RefreshRowTags(nItem, strPath);
        });
        if (bAny) {
            FillFieldsFromRow(m_nCurrentItem);
            UpdateData(false);
        }
    }
    ReportFailures(failures);
}
