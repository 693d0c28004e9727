#include "operations/undo.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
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
        SetRowAudio(host, nItem, place->second);
    }
}

void UndoCommand::Run(const CommandHost& host) const {
    RunHistoryStep(host, UndoDirection::Undo);
}

void RedoCommand::Run(const CommandHost& host) const {
    RunHistoryStep(host, UndoDirection::Redo);
}

void RunHistoryStep(const CommandHost& host, UndoDirection direction) {
    const bool undo = direction == UndoDirection::Undo;
    if (!host.Undo().NextStep(direction)) {
        // A second undo, or one before any command: said where the status line stands.
        host.SetStatus(undo ? kNothingToUndoStatus : kNothingToRedoStatus);
        return;
    }
    std::vector<UndoEntry> entries = host.Undo().Take(direction);
    const std::size_t count = entries.size();
    // The entries this pass changes: those not undone for an undo, the undone for a redo.
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].undone != undo)
            todo.push_back(i);
    const std::size_t n = todo.size();
    std::vector<std::string> reasons(count);
    std::vector<char> ran(count, 0);
    const auto change = [&](std::size_t i) {
        host.FileJobStarting(undo ? entries[i].pathAfter : entries[i].pathBefore);
        reasons[i] = undo ? UndoRecord::Undo(entries[i]) : UndoRecord::Redo(entries[i]);
    };
    {
        const WaitScope wait(host);
        CCommandProgress progress(host, static_cast<int>(n));
        const bool bRenames = std::any_of(entries.begin(), entries.end(),
                                          [](const UndoEntry& e) { return e.renamed; });
        if (bRenames) {
            // One after another, an undo last change first: a file renamed to a name that an
            // earlier file of the pass gave up gets its own name back before that file takes
            // its name again. A redo goes in the command's own order.
            for (std::size_t done = 0; done < n && !progress.Stopped(); ++done) {
                const std::size_t i = todo[undo ? n - 1 - done : done];
                change(i);
                ran[i] = 1;
                progress.Update(static_cast<int>(done + 1));
            }
        } else {
            // Each file's tags change on their own, so they are written on worker threads.
            const std::vector<char> jobs =
                RunFileJobs(progress, n, [&](std::size_t k) { change(todo[k]); });
            for (std::size_t k = 0; k < n; ++k)
                ran[todo[k]] = jobs[k];
        }
        // The renamed rows follow, in the order of the renames, so that a row is found by the
        // name it has at that point.
        std::unordered_map<std::string, int> rows = RowsByPath(host);
        std::set<std::pair<dev_t, ino_t>> tagsChanged; // the files whose tags changed
        for (std::size_t done = 0; done < count; ++done) {
            const std::size_t k = undo ? count - 1 - done : done;
            if (!ran[k] || !reasons[k].empty())
                continue;
            const UndoEntry& entry = entries[k];
            const std::string& from = undo ? entry.pathAfter : entry.pathBefore;
            const std::string& to = undo ? entry.pathBefore : entry.pathAfter;
            FileStamp now;
            if (entry.hasTags && StampFile(to, &now))
                tagsChanged.emplace(now.device, now.inode);
            const auto found = rows.find(from);
            if (found == rows.end() || !entry.renamed || from == to)
                continue;
            const int nItem = found->second;
            UpdateRenamedRow(host, nItem, to);
            rows.erase(found);
            rows.emplace(to, nItem);
        }
        RefreshRowsOfFiles(host, tagsChanged);
        host.ShowRowInFields(host.CurrentRow());
    }
    // Named in the order the command met the files; after an Escape the step stays the next
    // one, so that the next Undo (Redo) goes on with the files not reached.
    FailureList notDone{undo ? kUndoFailureHeading : kRedoFailureHeading};
    std::vector<std::string> notDonePaths;
    std::size_t notReached = 0;
    for (std::size_t i : todo) {
        if (!ran[i]) {
            ++notReached;
        } else if (!reasons[i].empty()) {
            notDone.Add(undo ? entries[i].pathAfter : entries[i].pathBefore, reasons[i]);
            notDonePaths.push_back(undo ? entries[i].pathAfter : entries[i].pathBefore);
        }
    }
    std::string text = notDone.TakeMessage();
    if (notReached > 0) {
        text += (text.empty() ? "" : "\n") + std::to_string(notReached) +
                (notReached == 1 ? " file was not " : " files were not ") +
                (undo ? "put back yet: the undo was stopped. Undo again to put them back."
                      : "changed again yet: the redo was stopped. Redo again to change them.");
    }
    host.Undo().PutBack(std::move(entries), notReached == 0, std::move(notDonePaths));
    if (!text.empty())
        host.ShowMessage(text);
}

namespace {

int StepsNotUndone(const UndoRecord& history) {
    int count = 0;
    for (const UndoStepInfo& step : history.Steps())
        count += step.undone ? 0 : 1;
    return count;
}

} // namespace

std::vector<HistoryLine> HistoryLines(const UndoRecord& history) {
    const std::vector<UndoStepInfo> steps = history.Steps();
    std::vector<HistoryLine> lines;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        HistoryLine line;
        line.command = step->name.empty() ? "Last Command" : step->name;
        char time[16] = "";
        std::tm local{};
        if (localtime_r(&step->time, &local))
            std::strftime(time, sizeof time, "%H:%M:%S", &local);
        line.time = time;
        line.files = std::to_string(step->files);
        for (const std::string& path : step->notDone)
            line.notDone += (line.notDone.empty() ? "" : ", ") + path;
        line.state = step->undone ? "undone" : "";
        lines.push_back(std::move(line));
    }
    return lines;
}

int UndoSteps(const CommandHost& host, int count) {
    int undone = 0;
    for (; undone < count; ++undone) {
        const int before = StepsNotUndone(host.Undo());
        if (before == 0)
            break;
        RunHistoryStep(host, UndoDirection::Undo);
        if (StepsNotUndone(host.Undo()) == before)
            break; // stopped part way
    }
    return undone;
}

std::string UndoStepsQuestion(const UndoRecord& history, int count) {
    const std::vector<UndoStepInfo> steps = history.Steps();
    std::string last;
    int seen = 0;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->undone)
            continue;
        if (++seen == count) {
            last = StepLabel(*step);
            break;
        }
    }
    return "Undo the last " + std::to_string(count) + (count == 1 ? " step" : " steps") +
           ", back to and with " + last + "?";
}
