// The folder scan as a command: a count pass that sets the progress range, then a read pass that
// appends one row per matching file and lets the host's events through between directory
// entries. The walk and its state are the scanner's (filelist/folder_scanner.h).
#pragma once

#include <string>

#include "commands/command_host.h"
#include "filelist/folder_scanner.h"

class FolderScan {
public:
    explicit FolderScan(CFolderScanner& scanner) : scanner_(scanner) {}

    // Both passes over the scanner's folder (m_strFolder, m_bRecurse), with OnScanCounted
    // between them; the scanner's folder is the same afterwards.
    void Run(const CommandHost& host);
    // The count pass: sets the progress range at the end of every folder level.
    void CountPass(const CommandHost& host);
    // The read pass: the scanner's steps in the walk's order, rows appended as they come.
    void ReadPass(const CommandHost& host);

private:
    CFolderScanner& scanner_;
};

// Appends the row of a file from the values read for it: its name, its path and every field's
// cell (the texts the getters give).
void AppendFileRow(const CommandHost& host, const std::string& path, const TagRow& row);

// The status line and percent text of the read pass after a row; the percent is "" when the
// count is 0 (a folder that changed between the passes): the text then stays as it was.
struct ReadProgressTexts {
    std::string status;
    std::string percent;
};
ReadProgressTexts ReadProgressOf(int filesRead, int fileCount);
