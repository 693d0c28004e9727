#include "operations/picture_commands.h"

#include <cctype>
#include <functional>
#include <utility>

#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "tags/pictures.h"
#include "tags/tag_snapshot.h"

namespace {

// One file's change of its pictures: "" or why it failed.
using PictureJob = std::function<std::string(const std::string& path)>;

std::string FailureOf(const TagResult& r) {
    return r.Ok() ? std::string() : r.Error();
}

// Asks about the files whose pictures are too large to keep for undo (each captured here, on
// the per-file jobs, before anything is written): true to go on. A stop leaves every file
// unattempted.
bool AgreedToUndoLimit(const CommandHost& host, const std::vector<std::string>& paths,
                       CommandTally& tally) {
    std::vector<std::string> reasons(paths.size());
    bool stopped = false;
    {
        CCommandProgress progress(host, static_cast<int>(paths.size()));
        RunFileJobs(progress, paths.size(), [&](std::size_t i) {
            TagSnapshot snapshot;
            const TagResult r = CapturePictureTags(paths[i], &snapshot);
            if (r.status == TagStatus::TooLarge)
                reasons[i] = r.Error();
        });
        stopped = progress.Stopped();
    }
    if (stopped) {
        tally.notAttempted += static_cast<int>(paths.size());
        return false;
    }
    FailureList tooLarge{kPictureUndoLimitHeading};
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!reasons[i].empty())
            tooLarge.Add(paths[i], reasons[i]);
    if (tooLarge.Empty())
        return true;
    return host.AskYesNo(tooLarge.Message() +
                         "\nChange them anyway? Undo will not put their pictures back.");
}

// The frame of every picture command: the question (none when empty; No stops), the undo-limit
// question, then job on each file of rows on worker threads, its pictures before kept for Undo
// as the history's step name, each attempted row's audio details read back (the file's size
// changed) with the Audio info group, and the closing message.
void ChangePictures(const CommandHost& host, const std::vector<int>& rows,
                    const std::string& question, const char* name, const PictureJob& job) {
    if (rows.empty()) {
        host.ShowMessage(kNoItemsSelected);
        return;
    }
    if (!question.empty() && !host.AskYesNo(question))
        return;
    std::vector<std::string> paths;
    for (int row : rows)
        paths.push_back(host.CellText(row, kColFilePath));
    FailureList failures{kPictureFailureHeading};
    CommandTally tally;
    {
        const WaitScope wait(host);
        if (AgreedToUndoLimit(host, paths, tally)) {
            host.Undo().Begin(name);
            std::vector<FileJobResult> results(paths.size());
            const std::vector<char> ran = RunUndoableFileJobs(
                host, paths,
                [&](std::size_t i) {
                    results[i].failure = job(paths[i]);
                    ReadBackTags(paths[i], &results[i]);
                },
                &CapturePictureTags);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (!ran[i]) {
                    ++tally.notAttempted;
                    continue;
                }
                SetRowAudio(host, rows[i], results[i]);
                if (!results[i].failure.empty())
                    failures.Add(paths[i], results[i].failure);
            }
            host.ShowFileDetails();
        }
    }
    ReportCommandEnd(host, &failures, tally);
}

} // namespace

std::string AddPictureQuestion(int type, int files) {
    std::string name = type == kPictureOther ? "other picture" : PictureTypeName(type);
    if (!name.empty())
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return "Set the " + name + " of " + FilesText(files) + "?";
}

void AddPictureCommand::Run(const CommandHost& host) const {
    const std::vector<int> rows = host.SelectedRows();
    ChangePictures(
        host, rows, AddPictureQuestion(picture_.type, static_cast<int>(rows.size())), "Add Picture",
        [this](const std::string& path) { return FailureOf(AddPicture(path, picture_)); });
}

void RemovePictureCommand::Run(const CommandHost& host) const {
    const int row = host.CurrentRow();
    ChangePictures(host, row < 0 ? std::vector<int>() : std::vector<int>{row}, "", "Remove Picture",
                   [this](const std::string& path) {
                       std::vector<PictureInfo> pictures;
                       const TagResult listed = ListPictures(path, &pictures);
                       if (!listed.Ok())
                           return listed.Error();
                       for (std::size_t i = 0; i < pictures.size(); ++i) {
                           const PictureInfo& p = pictures[i];
                           if (p.type == shown_.type && p.mime == shown_.mime &&
                               p.description == shown_.description && p.size == shown_.size)
                               return FailureOf(RemovePicture(path, i));
                       }
                       return std::string(kPictureGoneReason);
                   });
}

void RemoveAllPicturesCommand::Run(const CommandHost& host) const {
    const std::vector<int> rows = host.SelectedRows();
    ChangePictures(
        host, rows, "Remove every picture of " + FilesText(static_cast<int>(rows.size())) + "?",
        "Remove All Pictures",
        [](const std::string& path) { return FailureOf(RemovePicture(path, kAllPictures)); });
}
