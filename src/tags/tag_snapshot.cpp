#include "tags/tag_snapshot.h"

#include <sys/stat.h>

#include "tags/format_registry.h"
#include "tags/journaled_ops.h"

struct TagSnapshotAccess {
    static FileFormat*& Format(TagSnapshot& s) { return s.format_; }
    static std::shared_ptr<const FormatCapture>& Data(TagSnapshot& s) { return s.data_; }
    static FileFormat* Format(const TagSnapshot& s) { return s.format_; }
    static const std::shared_ptr<const FormatCapture>& Data(const TagSnapshot& s) {
        return s.data_;
    }
};

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A format's result in the undo's words: the tag layer's text for a failure.
TagResult Done(const TagResult& r) {
    return r.Ok() ? r : TagFailure(r.status, r.systemError);
}

TagResult Changed() {
    return {TagStatus::FileChanged, "the file was changed since the command; it was left as it is",
            0};
}

} // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

FileStamp StampOfStatus(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool StampFile(const std::string& path, FileStamp* stamp) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *stamp = StampOfStatus(st);
    return true;
}

std::string_view TagSnapshot::FormatName() const {
    return data_ && format_ ? format_->Name() : "";
}

std::size_t TagSnapshot::Bytes() const {
    return data_ ? data_->Bytes() : 0;
}

namespace {

// The snapshot of what Capture (or, for a picture command, CapturePictures) keeps.
TagResult Captured(const std::string& path, TagSnapshot* snapshot, bool pictures) {
    std::shared_ptr<const FormatCapture>& data = TagSnapshotAccess::Data(*snapshot);
    data.reset();
    FileFormat* format = nullptr;
    const TagResult r = ForFileFormat(
        path,
        [&](FileFormat& f) {
            return pictures ? f.CapturePictures(path, &data) : f.Capture(path, &data);
        },
        &format);
    TagSnapshotAccess::Format(*snapshot) = r.Ok() ? format : nullptr;
    if (!r.Ok())
        data.reset();
    if (r.status == TagStatus::TooLarge)
        return {TagStatus::TooLarge,
                pictures ? "the pictures are too large to keep for undo"
                         : "the tags are too large to keep for undo",
                0};
    return Done(r);
}

} // namespace

TagResult CaptureTags(const std::string& path, TagSnapshot* snapshot) {
    return Captured(path, snapshot, false);
}

TagResult CapturePictureTags(const std::string& path, TagSnapshot* snapshot) {
    return Captured(path, snapshot, true);
}

TagResult RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                      const FileStamp& expected, safe_write::FileOps* io) {
    FileFormat* format = TagSnapshotAccess::Format(snapshot);
    const std::shared_ptr<const FormatCapture>& data = TagSnapshotAccess::Data(snapshot);
    if (format == nullptr || !data)
        return TagFailure(TagStatus::NotCaptured);
    // A file replaced by another one, or no longer there, is changed: it is not even opened.
    FileStamp now;
    if (!StampFile(path, &now) || !(now == expected))
        return Changed();
    const TagResult r = format->Restore(path, *data, expected, io);
    return r.status == TagStatus::FileChanged ? Changed() : Done(r);
}

TagResult RemoveTags(const std::string& path) {
    return Done(JournaledWrite(
        path, [&](FileFormat& f, safe_write::FileOps* ops) { return f.Remove(path, ops); }));
}
