// What the tag writes of a thread changed: for each write that changed a file, the file's stamp
// under the write's lock just before it and just after it. Undo uses it to tell the files a
// command changed from the files it left as they were, and to see whether anything else wrote
// between the tags it recorded and its own writes.
#pragma once

#include <optional>
#include <vector>

#include "platform/asf/metadata_editor.h"
#include "tags/tag_snapshot.h"

// One write that changed a file. before: the status at the write's lock, as the write found the
// file; after: as it left it (a new file renamed over the old one: after the rename), still
// under its lock.
struct WriteStep {
    FileStamp before;
    FileStamp after;
};

// While one lives, the tag writes of its thread (the setters of CMediaTagAccess,
// WriteAttributeTexts, RemoveTags) note each change they make in it. A write that fails, or
// that writes no byte, notes nothing. Journals nest: the innermost one notes.
class WriteJournal {
public:
    WriteJournal();
    ~WriteJournal();
    WriteJournal(const WriteJournal&) = delete;
    WriteJournal& operator=(const WriteJournal&) = delete;

    // The changes noted so far, in the order they were made.
    const std::vector<WriteStep>& Steps() const { return steps_; }

private:
    friend class JournaledOps;
    WriteJournal* outer_;
    std::vector<WriteStep> steps_;
};

// The file operations of one tag write (POSIX ones), watching it: the status at each lock it
// takes, whether it writes a byte, and the file it leaves. Finish notes the change in the
// thread's journal, if there is one.
class JournaledOps : public asf::FileIo {
public:
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override;
    int Rename(const char* from, const char* to) override;
    int Lock(int fd) override;

    // The write is over; succeeded: its result was a success.
    void Finish(bool succeeded);

private:
    std::vector<FileStamp> locked_;       // at each lock taken, in order
    std::optional<FileStamp> after_;      // after the last byte written, or the rename
    std::optional<FileStamp> renamedNew_; // the new file that took the old one's name
    bool wrote_ = false;
};
