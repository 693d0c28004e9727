#include "tags/write_journal.h"

#include <sys/stat.h>

#include "tags/journaled_ops.h"

namespace {

thread_local WriteJournal* t_journal = nullptr;

std::optional<FileStamp> StampOfFd(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return StampOfStatus(st);
}

bool SameFile(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

WriteJournal::WriteJournal() : outer_(t_journal) {
    t_journal = this;
}

WriteJournal::~WriteJournal() {
    t_journal = outer_;
}

ssize_t JournaledOps::PWrite(int fd, const void* data, std::size_t size, off_t offset) {
    const ssize_t n = FileOps::PWrite(fd, data, size, offset);
    if (n > 0) {
        wrote_ = true;
        after_ = StampOfFd(fd);
    }
    return n;
}

int JournaledOps::Rename(const char* from, const char* to) {
    // The new file is locked and stays open: its status after the rename is taken under the
    // lock.
    FileStamp renamed;
    const bool known = StampFile(from, &renamed);
    const int r = FileOps::Rename(from, to);
    if (r == 0) {
        FileStamp now;
        after_.reset();
        if (StampFile(to, &now))
            after_ = now;
        if (known)
            renamedNew_ = renamed;
    }
    return r;
}

int JournaledOps::Lock(int fd) {
    const int r = FileOps::Lock(fd);
    if (r == 0) {
        if (const std::optional<FileStamp> stamp = StampOfFd(fd))
            locked_.push_back(*stamp);
    }
    return r;
}

void JournaledOps::Finish(bool succeeded) {
    if (!t_journal || !succeeded || !wrote_ || !after_)
        return;
    // The file as the write found it: the last one locked before the write, not the new file
    // that replaced it.
    for (auto it = locked_.rbegin(); it != locked_.rend(); ++it) {
        if (renamedNew_ && SameFile(*it, *renamedNew_))
            continue;
        t_journal->steps_.push_back({*it, *after_});
        return;
    }
}
