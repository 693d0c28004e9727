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
    if (path.size() < 4)
        return false;
    const std::string_view ext = std::string_view(path).substr(path.size() - 4);
    return text::EqualsNoCase(ext, ".mp3") || text::EqualsNoCase(ext, ".asx") ||
           text::EqualsNoCase(ext, ".wma");
}
