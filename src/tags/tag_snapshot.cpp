#include "tags/tag_snapshot.h"

#include <sys/stat.h>

#include <vector>

#include "platform/asf/text.h"
#include "tags/media_tag_access.h"

struct TagSnapshotAccess {
    static std::variant<std::monostate, asf::Capture>& Data(TagSnapshot& s) { return s.data_; }
    static const std::variant<std::monostate, asf::Capture>& Data(const TagSnapshot& s) {
        return s.data_;
    }
};

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The attributes of the fields the window writes, and WM/TrackNumber, which a track write sets
// beside WM/Track.
const std::vector<std::u16string>& TagNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        for (const TagField& field : kTagFields) {
            if (field.setter)
                list.push_back(asf::Utf8ToUtf16(field.attribute));
        }
        list.push_back(asf::Utf8ToUtf16(kTrackNumberAttribute));
        return list;
    }();
    return names;
}

TagResult Done(asf::Result r, int systemError) {
    if (r == asf::Result::Ok)
        return {};
    // Only ASF tags are recorded and removed here, so an MP3 is unsupported as well.
    if (r == asf::Result::NotAsf)
        return {TagStatus::UnsupportedFormat, "not a Windows Media (ASF) file"};
    return {TagStatus::Failed, TagWriteErrorText(r, systemError)};
}

TagResult Changed() {
    return {TagStatus::FileChanged, "the file was changed since the command; it was left as it is"};
}

} // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

bool StampFile(const std::string& path, FileStamp* stamp) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *stamp = StampOf(st);
    return true;
}

TagFormat TagSnapshot::Format() const {
    return std::holds_alternative<asf::Capture>(data_) ? TagFormat::Asf : TagFormat::None;
}

TagResult CaptureTags(const std::string& path, TagSnapshot* snapshot) {
    auto& data = TagSnapshotAccess::Data(*snapshot);
    data = std::monostate{};
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::Read);
    if (r == asf::Result::Ok) {
        asf::Capture capture;
        r = editor.CaptureAttributes(TagNames(), &capture);
        if (r == asf::Result::Ok)
            data = std::move(capture);
    }
    return Done(r, editor.SystemError());
}

TagResult RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                      const FileStamp& expected, asf::FileIo* io) {
    const auto* capture = std::get_if<asf::Capture>(&TagSnapshotAccess::Data(snapshot));
    if (!capture)
        return {TagStatus::Failed, "no tags were recorded for the file"};
    // A file replaced by another one, or no longer there, is changed: it is not even opened.
    FileStamp now;
    if (!StampFile(path, &now) || !(now == expected))
        return Changed();
    asf::MetadataEditor editor;
    editor.SetFileIo(io);
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != asf::Result::Ok)
        return Done(r, editor.SystemError());
    // Again under the lock: the status the write itself is checked against.
    struct stat locked;
    if (editor.GetFileStatus(&locked) != asf::Result::Ok || !(StampOf(locked) == expected))
        return Changed();
    r = editor.RestoreAttributes(*capture);
    if (r != asf::Result::Ok)
        return Done(r, 0);
    r = editor.FlushAndClose();
    return r == asf::Result::FileChanged ? Changed() : Done(r, editor.SystemError());
}

TagResult RemoveTags(const std::string& path) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != asf::Result::Ok)
        return Done(r, editor.SystemError());
    for (const std::u16string& name : TagNames()) {
        r = editor.RemoveAttribute(0, name);
        if (r != asf::Result::Ok && r != asf::Result::NotFound)
            return Done(r, 0);
    }
    r = editor.FlushAndClose();
    return Done(r, editor.SystemError());
}
