#include "operations/undo.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "tags/tag_snapshot.h"

namespace {

// The row of each path the list shows (the first row, when two show one path).
std::unordered_map<std::string, int> RowsByPath(const CommandHost& host) {
    std::unordered_map<std::string, int> rows;
    for (int nItem = 0; nItem < host.RowCount(); ++nItem)
        rows.emplace(host.CellText(nItem, kColFilePath), nItem); // the first row of a path
    return rows;
}

} // namespace

void RefreshRowsOfFiles(const CommandHost& host, const std::set<std::pair<dev_t, ino_t>>& files) {
    if (files.empty())
        return;
    // Every row naming one of the files (by its own path, a link or a hard link), in ascending
    // order; each file is read once.
    std::map<std::pair<dev_t, ino_t>, FileJobResult> read;
    for (int nItem = 0; nItem < host.RowCount(); ++nItem) {
        const std::string strPath = host.CellText(nItem, kColFilePath);
        FileStamp stamp;
        if (!StampFile(strPath, &stamp))
            continue;
        const auto file = std::make_pair(stamp.device, stamp.inode);
        if (files.count(file) == 0)
            continue;
        auto [place, added] = read.try_emplace(file);
        if (added)
            ReadBackTags(strPath, &place->second);
        SetRowTags(host, nItem, place->second.texts.data());
    }
}

void UndoCommand::Run(const CommandHost& host) const {
    if (!host.Undo().CanUndo()) {
        // A second undo, or one before any command: said where the status line stands.
        host.SetStatus(kNothingToUndoStatus);
        return;
    }
    std::vector<UndoEntry> entries = host.Undo().Take();
    const std::size_t count = entries.size();
    std::vector<std::string> reasons(count);
    std::vector<char> ran(count, 0);
    {
        const WaitScope wait(host);
        CCommandProgress progress(host, static_cast<int>(count));
        const bool bRenames = std::any_of(entries.begin(), entries.end(),
                                          [](const UndoEntry& e) { return e.renamed; });
        if (bRenames) {
            // Last change first, one after another: a file renamed to a name that an earlier
            // file of the pass gave up gets its own name back before that file takes its name
            // again.
            for (std::size_t done = 0; done < count && !progress.Stopped(); ++done) {
                const std::size_t i = count - 1 - done;
                host.FileJobStarting(entries[i].pathAfter);
                reasons[i] = UndoRecord::Undo(entries[i]);
                ran[i] = 1;
                progress.Update(static_cast<int>(done + 1));
            }
        } else {
            // Each file's tags go back on their own, so they are put back on worker threads.
            ran = RunFileJobs(progress, count, [&](std::size_t i) {
                host.FileJobStarting(entries[i].pathAfter);
                reasons[i] = UndoRecord::Undo(entries[i]);
            });
        }
        // The renamed rows follow, last change first like the renames, so that a row is found
        // by the name it has at that point.
        std::unordered_map<std::string, int> rows = RowsByPath(host);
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
            UpdateRenamedRow(host, nItem, entry.pathBefore);
            rows.erase(found);
            rows.emplace(entry.pathBefore, nItem);
        }
        RefreshRowsOfFiles(host, tagsBack);
        host.ShowRowInFields(host.CurrentRow());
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
        host.Undo().PutBack(std::move(notReached));
    }
    if (!text.empty())
        host.ShowMessage(text);
}
