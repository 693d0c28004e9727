#include "operations/remove_tags.h"

#include "commands/command_steps.h"
#include "tags/tag_snapshot.h"

void RemoveTagsCommand::Run(const CommandHost& host) const {
    const int count = static_cast<int>(host.SelectedRows().size());
    if (count > 0 && !host.AskYesNo("Remove the tags of " + std::to_string(count) +
                                    (count == 1 ? " file?" : " files?")))
        return;
    FailureList failures{kRemoveFailureHeading};
    CommandTally tally;
    {
        const WaitScope wait(host);
        host.Undo().Begin("Remove Tags");
        WriteToSelection(
            host,
            [](const std::string& path, FileJobResult* result) {
                const TagResult removed = RemoveTags(path);
                if (!removed.Ok())
                    result->failure = removed.Error();
                ReadBackTags(path, result);
            },
            failures, tally);
    }
    ReportCommandEnd(host, &failures, tally);
}
