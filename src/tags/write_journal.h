// What the tag writes of a thread changed: for each write that changed a file, the file's stamp
// under the write's lock just before it and just after it. Undo uses it to tell the files a
// command changed from the files it left as they were, and to see whether anything else wrote
// between the tags it recorded and its own writes.
#pragma once

#include <vector>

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
