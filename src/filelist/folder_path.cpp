#include "filelist/folder_path.h"

#include <string_view>

#include "platform/fs/fs.h"
#include "platform/text/ascii.h"
#include "platform/text/path_parts.h"

static_assert(text::kPathSeparator == fs::kPathSeparator);

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == fs::kPathSeparator)
        folder.pop_back();
    return folder;
}

bool IsListedFile(const std::string& path) {
    // The extensions of the formats the tag layer reads; the content then decides the format.
    static constexpr std::string_view kExtensions[] = {
        ".wma", ".asx", ".mp3", ".flac", ".ogg", ".oga", ".opus", ".spx",  ".m4a", ".m4b",
        ".mp4", ".ape", ".wv",  ".mpc",  ".tta", ".aif", ".aiff", ".aifc", ".wav"};
    const std::string_view name(path);
    for (const std::string_view ext : kExtensions) {
        if (name.size() >= ext.size() &&
            text::EqualsNoCase(name.substr(name.size() - ext.size()), ext))
            return true;
    }
    return false;
}
