// Rename Files: each selected file gets the name its row's tags build by the naming rule, in its
// own folder, one file after another (whether a name is free depends on the renames before it),
// undoably. A rename never replaces a file; a file operation that fails ends the pass there with
// the file error, which is thrown on.
#pragma once

#include <string>
#include <utility>

#include "commands/command_host.h"
#include "commands/failure_list.h"
#include "naming/naming_rule.h"
#include "naming/tag_record.h"

// What renaming a row would do: the new full path, or "" and why the row builds no usable name
// (kNoNameReason, kSeparatorInNameReason of naming/not_renamed.h). Touches no file; the rule
// engine's messages (a token of no field) go to the host.
struct RenamedPath {
    std::string path;
    const char* whyNot = nullptr;
};
RenamedPath NewPathOfRow(const CommandHost& host, const NamingRule& rule, int row);

// The row's cells as the rule engine reads them: the edited fields and the extension (the last
// four characters of the path).
TagRecord TagRecordOfRow(const CommandHost& host, int row);

class RenameFilesCommand {
public:
    explicit RenameFilesCommand(NamingRule rule) : rule_(std::move(rule)) {}

    // The rows left as they were (no usable name) and the rows an Escape left out are named once
    // the wait cursor is off, also before a file error that ends the pass is thrown on.
    void Run(const CommandHost& host) const;

    // Renames row's file to NewPathOfRow; returns the new path, or "" when the file was not
    // renamed (the row added to notRenamed with the reason). Throws fs::FileException.
    std::string RenameRow(const CommandHost& host, int row, const std::string& path,
                          FailureList& notRenamed) const;

private:
    NamingRule rule_;
};
