#include "filelist/folder_path.h"

#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"

static_assert(text::kPathSeparator == fs::kPathSeparator);

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == fs::kPathSeparator)
        folder.pop_back();
    return folder;
}
