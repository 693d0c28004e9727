// The steps that the commands over the selected files share, on the host: the selected rows or
// the message that there are none, the wait cursor, the walk under the command's progress, the
// per-file jobs with their undo entries, the rows' cells after a change and the closing message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/failure_list.h"
#include "commands/file_jobs.h"

// The message of a command over the selected rows when none is selected.
inline constexpr char kNoItemsSelected[] = "No items were selected!\n";

// The host's wait cursor for the life of the object.
class WaitScope {
public:
    explicit WaitScope(const CommandHost& host) : host_(host) { host_.BeginWait(); }
    ~WaitScope() { host_.EndWait(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    const CommandHost& host_;
};

// How many selected files a stopped command did not attempt, kept for its closing message.
struct CommandTally {
    int notAttempted = 0;
};

// The selected rows, top to bottom; with none, "No items were selected!" and false.
bool SelectedRowsOrSay(const CommandHost& host, std::vector<int>* rows);

// Calls handle with each selected row, top to bottom, one after another on this thread, under
// the command's progress (CCommandProgress): after Escape no further row is handled, and the
// rows not reached count in tally. OnFileJobStart runs before each. With no row selected it
// says so and returns false. An exception from handle ends the walk.
bool ForEachSelectedRowInCommand(const CommandHost& host, CommandTally& tally,
                                 const std::function<void(int row)>& handle);

// One file's job of a command that writes tags: the path, and the result it fills.
using FileJob = std::function<void(const std::string& path, FileJobResult* result)>;

// Runs job for every selected row's file on worker threads (it gets plain data, never the
// host), each file's undo entry taken inside its job (ChangeTagsUndoably); then, in ascending row
// order, puts each attempted file's tags read back into its row, adds its failure to failures and
// shows its messages; then shows the current row in the fields. The rows a stopped command did
// not reach count in tally. With no row selected it says so and does nothing else.
void WriteToSelection(const CommandHost& host, const FileJob& job, FailureList& failures,
                      CommandTally& tally);
// The same over the given rows (any rows, in the order given, named in that order) instead of
// the selection.
void WriteToRows(const CommandHost& host, const std::vector<int>& rows, const FileJob& job,
                 FailureList& failures, CommandTally& tally);

// Runs change(i) for each of paths on worker threads under the command progress (Escape stops
// it), each after the host's FileJobStarting and inside the file's undo entry
// (ChangeTagsUndoably with capture, order i): which of them ran (RunFileJobs).
std::vector<char> RunUndoableFileJobs(const CommandHost& host,
                                      const std::vector<std::string>& paths,
                                      const std::function<void(std::size_t i)>& change,
                                      UndoRecord::Capture capture = &CaptureTags);

// Runs change on one file and keeps its undo entry (the tags before); may run on a worker
// thread. order is the file's place in the command, which Undo's message follows; capture takes
// the tags before (UndoRecord::ChangeTags).
void ChangeTagsUndoably(UndoRecord& undo, const std::string& path, std::size_t order,
                        const std::function<void()>& change,
                        UndoRecord::Capture capture = &CaptureTags);
// Runs rename (which returns the new path, "" when the file kept its name and nothing was done)
// and keeps the undo entry of the name before. A rename that throws changed nothing.
std::string RenameUndoably(UndoRecord& undo, const std::string& path,
                           const std::function<std::string()>& rename);

// The cells of the edited fields (texts: kEditableTagFields of them, in field order).
void SetRowTags(const CommandHost& host, int row, const std::string* texts);
// The cells of the file's audio details (Length, Bitrate), read back after a change that can
// alter them (its pictures; an undo). Write Tags leaves them as the scan showed them.
void SetRowAudio(const CommandHost& host, int row, const FileJobResult& result);
// The row's file-name and path cells after a rename to newPath; "" leaves the row as it is.
void UpdateRenamedRow(const CommandHost& host, int row, const std::string& newPath);

// "1 file", "12 files".
std::string FilesText(int count);
// "" or the sentence that says how many selected files were not attempted; resets the count.
std::string TakeNotAttemptedText(CommandTally& tally);
// One message at the end of a command: the files of failures (if given and any) and the sentence
// of TakeNotAttemptedText; none when both are empty. The list is emptied.
void ReportCommandEnd(const CommandHost& host, FailureList* failures, CommandTally& tally);
