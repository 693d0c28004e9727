#include "commands/field_writes.h"

#include <algorithm>
#include <utility>

#include "tags/media_tag_access.h"

namespace {

// "A", "A and B", "A, B and C".
std::string JoinFieldNames(const std::vector<std::size_t>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += i + 1 == fields.size() ? " and " : ", ";
        text += kTagFields[fields[i]].field;
    }
    return text;
}

std::string UnchangedFieldsQuestion(const std::vector<std::size_t>& fields, std::size_t fileCount) {
    const bool one = fields.size() == 1;
    const std::string files = std::to_string(fileCount);
    return JoinFieldNames(fields) + (one ? " differs" : " differ") + " among the " + files +
           " selected files and " + (one ? "was" : "were") + " not changed. Write " +
           (one ? "it" : "them") + " to all " + files + " files too?";
}

} // namespace

std::vector<FieldWrite> CaptureFieldWrites(const CommandHost& host, FieldOrder order,
                                           const std::vector<std::size_t>& heldBack) {
    std::vector<FieldWrite> writes;
    for (const std::size_t field : order) {
        if (host.FieldTakesPart(field) &&
            std::find(heldBack.begin(), heldBack.end(), field) == heldBack.end())
            writes.push_back({kTagFields[field].setter, host.FieldText(field)});
    }
    return writes;
}

std::optional<std::vector<std::size_t>> AskAboutUnchangedFields(const CommandHost& host) {
    const std::vector<int> rows = host.SelectedRows();
    if (rows.size() < 2)
        return std::vector<std::size_t>{};
    // The values compared are the rows' cells, as the list shows them.
    std::vector<std::size_t> unchanged;
    for (std::size_t field = 0; field < static_cast<std::size_t>(kEditableTagFields); ++field) {
        if (!host.FieldTakesPart(field) || !host.FieldAsFilled(field))
            continue;
        const std::string first = host.FieldCell(rows.front(), field);
        if (std::any_of(rows.begin() + 1, rows.end(),
                        [&](int row) { return host.FieldCell(row, field) != first; }))
            unchanged.push_back(field);
    }
    if (unchanged.empty())
        return unchanged;
    switch (host.AskYesNoCancel(UnchangedFieldsQuestion(unchanged, rows.size()))) {
    case CommandHost::Answer::No:
        return unchanged;
    case CommandHost::Answer::Yes:
        return std::vector<std::size_t>{};
    case CommandHost::Answer::Cancel:
        break;
    }
    return std::nullopt;
}

void RunFieldWriteCommand(const CommandHost& host, FieldOrder order, const MakeFieldJob& makeJob,
                          const std::string& stepName) {
    const std::optional<std::vector<std::size_t>> heldBack = AskAboutUnchangedFields(host);
    if (!heldBack)
        return;
    FailureList failures{kWriteFailureHeading};
    CommandTally tally;
    host.Undo().Begin(stepName);
    {
        const WaitScope wait(host);
        // The fields are taken once, on this thread; the workers get the values. A field over
        // its maximum has been reported by the exchange: no field is written then.
        std::vector<FieldWrite> writes;
        if (host.TakeFieldTexts())
            writes = CaptureFieldWrites(host, order, *heldBack);
        WriteToSelection(host, makeJob(std::move(writes)), failures, tally);
    }
    ReportCommandEnd(host, &failures, tally);
}
