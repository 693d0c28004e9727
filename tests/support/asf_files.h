// Helpers of the ASF editor's tests: a string written in one open-set-flush-close cycle.
// Header-only and free of Qt; for test programs that link tw_asf.
#pragma once

#include <string>
#include <string_view>

#include "platform/asf/metadata_editor.h"
#include "support/files.h"

namespace twtest {

// Sets one string attribute at stream 0 in an open-set-flush-close cycle of the ASF editor, with
// the file operations io (nullptr: the POSIX ones).
inline asf::Result WriteString(const std::string& path, std::u16string_view name,
                               std::u16string_view value, asf::FileIo* io = nullptr) {
    asf::MetadataEditor editor;
    editor.SetFileIo(io);
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (r != asf::Result::Ok)
        return r;
    const Bytes stored = Stored(value);
    r = editor.SetAttribute(0, name, asf::Type::String, stored.data(), stored.size());
    return r != asf::Result::Ok ? r : editor.FlushAndClose();
}

} // namespace twtest
