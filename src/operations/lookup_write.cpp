#include "operations/lookup_write.h"

#include <map>
#include <memory>
#include <set>

#include "commands/list_columns.h"
#include "operations/write_tags.h"

std::vector<FieldWrite> LookupWriteCommand::WritesOf(const LookupFileWrite& file) const {
    std::vector<FieldWrite> writes;
    for (const std::size_t field : order_) {
        for (const auto& [accepted, text] : file.fields) {
            if (accepted == field)
                writes.push_back({kTagFields[field].setter, text});
        }
    }
    return writes;
}

void LookupWriteCommand::Run(const CommandHost& host) const {
    if (writes_.empty())
        return;
    // Each file's job by its path, and the first row that shows the file, top to bottom. A path
    // the list no longer shows is not written (no row could show it) and is named at the end.
    auto byPath = std::make_shared<std::map<std::string, FileJob>>();
    for (const LookupFileWrite& file : writes_)
        (*byPath)[file.path] = WriteTagsCommand::JobFor(WritesOf(file));
    std::vector<int> rows;
    std::set<std::string> listed;
    for (int row = 0; row < host.RowCount(); ++row) {
        const std::string path = host.CellText(row, kColFilePath);
        if (byPath->count(path) != 0 && listed.insert(path).second)
            rows.push_back(row);
    }
    FailureList failures{kWriteFailureHeading};
    CommandTally tally;
    host.Undo().Begin("Look Up Online");
    {
        const WaitScope wait(host);
        // Each job only reads the map, on its worker.
        const FileJob job = [byPath](const std::string& path, FileJobResult* result) {
            byPath->at(path)(path, result);
        };
        WriteToRows(host, rows, job, failures, tally);
    }
    for (const LookupFileWrite& file : writes_) {
        if (listed.count(file.path) == 0)
            failures.Add(file.path, kNotListedReason);
    }
    ReportCommandEnd(host, &failures, tally);
}
