#include "tags/tag_snapshot.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/asf/text.h"
#include "platform/id3/id3.h"
#include "tags/media_tag_access.h"
#include "tags/mpeg_tags.h"
#include "tags/write_journal.h"

using mpeg_tags::Outcome;
using Mp3Region = std::shared_ptr<const id3::TagRegion>;

struct TagSnapshotAccess {
    using Data = std::variant<std::monostate, asf::Capture, Mp3Region>;
    static Data& Of(TagSnapshot& s) { return s.data_; }
    static const Data& Of(const TagSnapshot& s) { return s.data_; }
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

Outcome AsOutcome(asf::Result r, int systemError) {
    return {r, "", systemError};
}

TagResult Done(const Outcome& o) {
    if (o.result == asf::Result::Ok)
        return {};
    if (o.result == asf::Result::NotAsf)
        return {TagStatus::UnsupportedFormat, TagResultText(o.result)};
    return {TagStatus::Failed, TagWriteErrorText(o.result, o.systemError)};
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
    if (std::holds_alternative<asf::Capture>(data_))
        return TagFormat::Asf;
    return std::holds_alternative<Mp3Region>(data_) ? TagFormat::Mp3 : TagFormat::None;
}

TagResult CaptureTags(const std::string& path, TagSnapshot* snapshot) {
    auto& data = TagSnapshotAccess::Of(*snapshot);
    data = std::monostate{};
    bool tooLarge = false;
    const Outcome o = mpeg_tags::ByContent(
        path,
        [&] {
            asf::MetadataEditor editor;
            asf::Result r = editor.Open(path, asf::Access::Read);
            asf::Capture capture;
            if (r == asf::Result::Ok)
                r = editor.CaptureAttributes(TagNames(), &capture);
            if (r == asf::Result::Ok)
                data = std::move(capture);
            return AsOutcome(r, editor.SystemError());
        },
        [&] {
            auto region = std::make_shared<id3::TagRegion>();
            int error = 0;
            const id3::Result r = id3::CaptureTagRegion(path, region.get(), &error);
            if (r == id3::Result::Ok)
                data = Mp3Region(std::move(region));
            tooLarge = r == id3::Result::TooLarge;
            return mpeg_tags::FromId3(r, error);
        });
    if (tooLarge)
        return {TagStatus::TooLarge, "the tags are too large to keep for undo"};
    return Done(o);
}

TagResult RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                      const FileStamp& expected, asf::FileIo* io) {
    const auto& data = TagSnapshotAccess::Of(snapshot);
    if (std::holds_alternative<std::monostate>(data))
        return {TagStatus::Failed, "no tags were recorded for the file"};
    // A file replaced by another one, or no longer there, is changed: it is not even opened.
    FileStamp now;
    if (!StampFile(path, &now) || !(now == expected))
        return Changed();

    if (const auto* region = std::get_if<Mp3Region>(&data)) {
        // The stamp is checked again under the lock, against the status the write is checked
        // against.
        int error = 0;
        const id3::Result r = id3::RestoreTagRegion(
            path, **region, [&](const struct stat& st) { return StampOf(st) == expected; }, &error,
            io);
        return r == id3::Result::FileChanged ? Changed() : Done(mpeg_tags::FromId3(r, error));
    }

    asf::MetadataEditor editor;
    editor.SetFileIo(io);
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != asf::Result::Ok)
        return Done(AsOutcome(r, editor.SystemError()));
    // Again under the lock: the status the write itself is checked against.
    struct stat locked;
    if (editor.GetFileStatus(&locked) != asf::Result::Ok || !(StampOf(locked) == expected))
        return Changed();
    r = editor.RestoreAttributes(std::get<asf::Capture>(data));
    if (r != asf::Result::Ok)
        return Done(AsOutcome(r, 0));
    r = editor.FlushAndClose();
    return r == asf::Result::FileChanged ? Changed() : Done(AsOutcome(r, editor.SystemError()));
}

TagResult RemoveTags(const std::string& path) {
    JournaledOps ops;
    const Outcome o = mpeg_tags::ByContent(
        path,
        [&] {
            asf::MetadataEditor editor;
            editor.SetFileIo(&ops);
            asf::Result r = editor.Open(path, asf::Access::ReadWrite);
            if (r != asf::Result::Ok)
                return AsOutcome(r, editor.SystemError());
            for (const std::u16string& name : TagNames()) {
                r = editor.RemoveAttribute(0, name);
                if (r != asf::Result::Ok && r != asf::Result::NotFound)
                    return AsOutcome(r, 0);
            }
            r = editor.FlushAndClose();
            return AsOutcome(r, editor.SystemError());
        },
        [&] {
            std::vector<id3::Field> fields;
            for (int i = 0; i < id3::kFieldCount; ++i)
                fields.push_back(static_cast<id3::Field>(i));
            int error = 0;
            id3::WriteOptions options;
            options.ops = &ops;
            const id3::Result r = id3::Remove(path, fields, &error, options);
            return mpeg_tags::FromId3(r, error);
        });
    ops.Finish(o.result == asf::Result::Ok);
    return Done(o);
}
