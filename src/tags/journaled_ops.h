// The file operations of the tag layer's writes, watched for the thread's WriteJournal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fs/safe_write.h"
#include "tags/format_registry.h"
#include "tags/write_journal.h"

// The file operations of one tag write (POSIX ones), watching it: the status at each lock it
// takes, whether it writes a byte, and the file it leaves. Finish notes the change in the
// thread's journal, if there is one.
class JournaledOps : public safe_write::FileOps {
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

// One tag write through the format of path's content (ForFileFormat): job(format, ops) on the
// JournaledOps of the write, finished with its result.
template <class Job> TagResult JournaledWrite(const std::string& path, Job job) {
    JournaledOps ops;
    const TagResult r = ForFileFormat(path, [&](FileFormat& f) { return job(f, &ops); });
    ops.Finish(r.Ok());
    return r;
}
