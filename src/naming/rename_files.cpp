#include "naming/rename_files.h"

#include <cerrno>

#include "commands/command_steps.h"
#include "commands/failure_list.h"
#include "commands/list_columns.h"
#include "naming/not_renamed.h"
#include "naming/tag_format.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"

namespace {

constexpr std::size_t kExtensionChars = 4;
// The Bitrate field, whose cell a new name may take.
constexpr auto kBitrateField = static_cast<std::size_t>(&TagFieldNamed("Bitrate") - kTagFields);

// The last four characters of a text (all of it when it is shorter).
std::string LastChars(const std::string& text) {
    return text.size() > kExtensionChars ? text.substr(text.size() - kExtensionChars) : text;
}

// Puts part in front of the name's extension (its last four characters).
void InsertBeforeExtension(std::string& name, const std::string& part) {
    name.insert(name.size() > kExtensionChars ? name.size() - kExtensionChars : 0, part);
}

} // namespace

RenamedPath NewPathOfRow(const CommandHost& host, const NamingRule& rule, int row) {
    const std::string path = host.CellText(row, kColFilePath);
    if (path.empty())
        return {};
    CTagFormat format([&host](const std::string& text) { host.ShowMessage(text); });
    for (const std::string& token : rule.tokens)
        format.m_lstTokens.push_back(token);
    std::string name =
        format.BuildFileName(TagRecordOfRow(host, row), rule.separator, rule.leadingZeros ? 1 : 0);
    if (!name.empty()) {
        if (rule.appendBitrate)
            InsertBeforeExtension(name, rule.separator + host.FieldCell(row, kBitrateField));
        if (rule.appendMode)
            InsertBeforeExtension(name, rule.separator + host.CellText(row, kColMode));
    }
    // Tag values can bring in separators: such a name would move the file elsewhere.
    if (name.empty())
        return {"", kNoNameReason};
    if (name.find_first_of("/\\") != std::string::npos)
        return {"", kSeparatorInNameReason};
    return {text::FolderPart(path) + name};
}

TagRecord TagRecordOfRow(const CommandHost& host, int row) {
    TagRecord record;
    for (const RuleField& field : kRuleFields)
        record.*field.record =
            host.FieldCell(row, static_cast<std::size_t>(field.tag - kTagFields));
    record.strExtension = LastChars(host.CellText(row, kColFilePath));
    return record;
}

void RenameFilesCommand::Run(const CommandHost& host) const {
    FailureList notRenamed{kRenameFailureHeading};
    CommandTally tally;
    // A file error that ends the pass is thrown on after the rows left as they were are named.
    auto report = [&] { ReportCommandEnd(host, &notRenamed, tally); };
    try {
        const WaitScope wait(host);
        // One file after another: whether a name is free depends on the renames before it.
        host.Undo().Begin("Rename Files");
        UndoRecord& undo = host.Undo();
        const bool any = ForEachSelectedRowInCommand(host, tally, [&](int row) {
            const std::string path = host.CellText(row, kColFilePath);
            UpdateRenamedRow(host, row, RenameUndoably(undo, path, [&] {
                                 return RenameRow(host, row, path, notRenamed);
                             }));
        });
        if (any)
            host.ShowPath(host.CellText(host.CurrentRow(), kColFilePath));
    } catch (const fs::FileException&) {
        report();
        throw;
    }
    report();
}

std::string RenameFilesCommand::RenameRow(const CommandHost& host, int row, const std::string& path,
                                          FailureList& notRenamed) const {
    if (path.empty())
        return {};
    const RenamedPath renamed = NewPathOfRow(host, rule_, row);
    if (renamed.path.empty()) {
        if (renamed.whyNot)
            notRenamed.Add(path, renamed.whyNot);
        return {};
    }
    const std::string& newPath = renamed.path;
    // The system's calls end a path at a NUL byte, which would give the file a shorter name than
    // the one built: no file system takes such a name.
    if (std::size_t nul = newPath.find('\0'); nul != std::string::npos) {
        std::string shown = newPath;
        for (; nul != std::string::npos; nul = shown.find('\0', nul))
            shown.replace(nul, 1, "\\0");
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, path, EINVAL, shown);
    }
    // Archive alone, then the rename; nothing is changed unless the path still names a regular
    // file (or a link to one, renamed itself), and a refused rename leaves the mode as it was.
    fs::RenameRegularFile(path, newPath, fs::kAttrArchive);
    return newPath;
}
