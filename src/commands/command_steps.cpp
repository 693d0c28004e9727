/*
 * Carries a command from the selected rows to its closing message, reaching the window only
 * through the host's functions. A tag write copies the rows' paths, runs one job per path on
 * worker threads, and then updates the cells and collects failures back on the calling thread.
 * Other commands walk the rows one by one on the calling thread instead. Both ways add the rows
 * that a stop left out to the caller's tally, which ReportCommandEnd turns into text and resets.
 * Undo entries are kept per file as each change is made, so a stopped command still has entries
 * for the files it changed.
 */
#include "commands/command_steps.h"

#include <utility>

#include "commands/list_columns.h"
#include "platform/text/path_parts.h"

bool SelectedRowsOrSay(const CommandHost& host, std::vector<int>* rows) {
    *rows = host.SelectedRows();
    if (rows->empty()) {
        host.ShowMessage(kNoItemsSelected);
        return false;
    }
    return true;
}

bool ForEachSelectedRowInCommand(const CommandHost& host, CommandTally& tally,
                                 const std::function<void(int row)>& handle) {
    std::vector<int> rows;
    if (!SelectedRowsOrSay(host, &rows))
        return false;
    // Created only after the selection check, so an empty selection shows its message without
    // starting any progress.
    CCommandProgress progress(host, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (progress.Stopped()) {
            // Row i itself has not been handled yet, so it counts too: with 5 rows and a stop seen
            // at i = 2, rows 0 and 1 are done and 3 are added.
            tally.notAttempted += static_cast<int>(rows.size() - i);
            break;
        }
        host.FileJobStarting(host.CellText(rows[i], kColFilePath));
        handle(rows[i]);
        progress.Update(static_cast<int>(i + 1));
    }
    return true;
}

void WriteToSelection(const CommandHost& host, const FileJob& job, FailureList& failures,
                      CommandTally& tally) {
    std::vector<int> rows;
    if (SelectedRowsOrSay(host, &rows))
        WriteToRows(host, rows, job, failures, tally);
}

void WriteToRows(const CommandHost& host, const std::vector<int>& rows, const FileJob& job,
                 FailureList& failures, CommandTally& tally) {
    // The paths are read here because the jobs run on worker threads and must not ask the host for
    // cells.
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (int row : rows)
        paths.push_back(host.CellText(row, kColFilePath));
    // Sized before the jobs start and never resized, so each job can fill its own element through
    // a pointer that stays valid.
    std::vector<FileJobResult> results(rows.size());
    const std::vector<char> ran =
        RunUndoableFileJobs(host, paths, [&](std::size_t i) { job(paths[i], &results[i]); });
    // The rows change in the order given, and the failures are named in that order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!ran[i]) {
            ++tally.notAttempted;
            continue;
        }
        // A file whose job failed gets its cells set as well, so the job has to fill texts in that
        // case too.
        SetRowTags(host, rows[i], results[i].texts.data());
        if (!results[i].failure.empty())
            failures.Add(paths[i], results[i].failure);
        for (const std::string& message : results[i].messages)
            host.ShowMessage(message);
    }
    host.ShowRowInFields(host.CurrentRow());
}

std::vector<char> RunUndoableFileJobs(const CommandHost& host,
                                      const std::vector<std::string>& paths,
                                      const std::function<void(std::size_t i)>& change,
                                      UndoRecord::Capture capture) {
    UndoRecord& undo = host.Undo();
    CCommandProgress progress(host, static_cast<int>(paths.size()));
    return RunFileJobs(progress, paths.size(), [&](std::size_t i) {
        host.FileJobStarting(paths[i]);
        // The tags before are captured here, on the worker, just before this file's change.
        ChangeTagsUndoably(
            undo, paths[i], i, [&] { change(i); }, capture);
    });
}

void ChangeTagsUndoably(UndoRecord& undo, const std::string& path, std::size_t order,
                        const std::function<void()>& change, UndoRecord::Capture capture) {
    UndoEntry entry = UndoRecord::ChangeTags(path, change, capture);
    // Workers can finish in any order, so the entry carries the file's place in the command.
    entry.order = order;
    undo.KeepEntry(std::move(entry));
}

std::string RenameUndoably(UndoRecord& undo, const std::string& path,
                           const std::function<std::string()>& rename) {
    // Taken before the rename, while the file still has its old name.
    UndoEntry entry = UndoRecord::BeforeRename(path);
    // A rename that throws changed nothing; the entries before it are kept.
    std::string newPath = rename();
    if (!newPath.empty()) {
        UndoRecord::After(entry, newPath);
        undo.KeepEntry(std::move(entry));
    }
    return newPath;
}

void SetRowTags(const CommandHost& host, int row, const std::string* texts) {
    for (std::size_t field = 0; field < static_cast<std::size_t>(kEditableTagFields); ++field)
        host.SetFieldCell(row, field, texts[field]);
}

void SetRowAudio(const CommandHost& host, int row, const FileJobResult& result) {
    // The audio cells follow the edited fields: audio[0] goes to field index kEditableTagFields,
    // audio[1] to the next.
    for (std::size_t i = 0; i < result.audio.size(); ++i)
        host.SetFieldCell(row, static_cast<std::size_t>(kEditableTagFields) + i, result.audio[i]);
}

void UpdateRenamedRow(const CommandHost& host, int row, const std::string& newPath) {
    if (newPath.empty())
        return;
    host.SetCellText(row, kColFileName, text::NamePart(newPath));
    host.SetCellText(row, kColFilePath, newPath);
}

std::string FilesText(int count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string TakeNotAttemptedText(CommandTally& tally) {
    const int count = tally.notAttempted;
    // Reset so that a tally used again does not report the same files twice.
    tally.notAttempted = 0;
    if (count <= 0)
        return {};
    return std::to_string(count) +
           (count == 1 ? " selected file was not attempted: the command was stopped."
                       : " selected files were not attempted: the command was stopped.");
}

void ReportCommandEnd(const CommandHost& host, FailureList* failures, CommandTally& tally) {
    std::string text = failures ? failures->TakeMessage() : std::string();
    const std::string notAttempted = TakeNotAttemptedText(tally);
    if (!notAttempted.empty())
        text += (text.empty() ? "" : "\n") + notAttempted;
    if (!text.empty())
        host.ShowMessage(text);
}
