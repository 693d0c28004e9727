// Undo's tag snapshots, through the ASF editor's capture and restore.
#include "tags/undo_tags.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/asf/text.h"

namespace undo_tags {

namespace {

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.valid = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.ctimeSec = st.st_ctim.tv_sec;
    stamp.ctimeNsec = st.st_ctim.tv_nsec;
    return stamp;
}

const std::vector<std::u16string>& EditedNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        for (const char* name : kEditedAttributes)
            list.push_back(asf::Utf8ToUtf16(name));
        return list;
    }();
    return names;
}

std::string Reason(asf::Result r, const asf::MetadataEditor& editor) {
    if (r == asf::Result::Ok)
        return {};
    if (r == asf::Result::FileChanged)
        return kChangedReason;
    std::string text = asf::ResultText(r);
    if (editor.SystemError() != 0)
        text += std::string(" (") + std::strerror(editor.SystemError()) + ")";
    return text;
}

} // namespace

FileStamp StampFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return StampOf(st);
}

std::string CaptureTags(const std::string& path, TagSnapshot* snapshot) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::Read);
    if (r == asf::Result::Ok)
        r = editor.CaptureAttributes(EditedNames(), &snapshot->capture);
    const std::string reason = Reason(r, editor);
    editor.Close();
    return reason;
}

std::string RestoreTags(const std::string& path, const TagSnapshot& snapshot,
                        const FileStamp& expected) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r == asf::Result::Ok) {
        // Taken under the lock: what a Flush checks the file against afterwards.
        struct stat st {};
        r = editor.GetFileStatus(&st);
        if (r == asf::Result::Ok && !(StampOf(st) == expected))
            r = asf::Result::FileChanged;
    }
    if (r == asf::Result::Ok)
        r = editor.RestoreAttributes(snapshot.capture);
    if (r == asf::Result::Ok)
        r = editor.FlushAndClose();
    const std::string reason = Reason(r, editor);
    editor.Close();
    return reason;
}

std::string RemoveTags(const std::string& path) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    bool removed = false;
    for (const std::u16string& name : EditedNames()) {
        if (r != asf::Result::Ok)
            break;
        const asf::Result one = editor.RemoveAttribute(0, name);
        if (one == asf::Result::Ok)
            removed = true;
        else if (one != asf::Result::NotFound)
            r = one;
    }
    if (r == asf::Result::Ok && removed)
        r = editor.FlushAndClose();
    const std::string reason = Reason(r, editor);
    editor.Close();
    return reason;
}

} // namespace undo_tags
