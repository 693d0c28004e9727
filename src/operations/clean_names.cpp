#include "operations/clean_names.h"

#include <cerrno>

#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "operations/correct_case.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"

std::string CleanedPath(const std::string& path) {
    return text::FolderPart(path) + CorrectCase(text::NamePart(path));
}

std::string RenameToCleanedName(const std::string& path) {
    const std::string name = CorrectCase(text::NamePart(path));
    const std::string newPath = text::FolderPart(path) + name;

    // A name that is empty, "." or ".." would name a folder, not the file: refused before the
    // file is touched.
    if (name.empty() || name == "." || name == "..")
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, path, EISDIR, newPath);
    // Nothing left before the extension of a name that had something there ("_.wma"): the file
    // would become a hidden file with no name, which Rename Files refuses as well.
    const std::string oldName = text::NamePart(path);
    if (name.rfind('.') == 0 && oldName.rfind('.') != 0)
        throw fs::FileException(fs::FileException::Kind::BadPath,
                                fs::FileException::Operation::Rename, path, EINVAL, newPath);

    // Archive alone, then the rename, requested also when the name is already clean. Nothing is
    // changed unless the path still names a regular file (or a link to one, renamed itself); a
    // refused rename leaves the mode as it was, and no other file is ever replaced.
    fs::RenameRegularFile(path, newPath, fs::kAttrArchive);
    return newPath;
}

void CleanFilenamesCommand::Run(const CommandHost& host) const {
    CommandTally tally;
    {
        // The scope also ends the wait cursor when a file error ends the command.
        const WaitScope wait(host);
        // One file after another: whether a name is free depends on the renames before it.
        host.Undo().Begin("Clean Filenames");
        UndoRecord& undo = host.Undo();
        ForEachSelectedRowInCommand(host, tally, [&](int row) {
            const std::string path = host.CellText(row, kColFilePath);
            UpdateRenamedRow(host, row,
                             RenameUndoably(undo, path, [&] { return RenameToCleanedName(path); }));
        });
    }
    ReportCommandEnd(host, nullptr, tally);
}
