#include "filelist/folder_path.h"

#include "platform/fs/fs.h"

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == fs::kPathSeparator)
        folder.pop_back();
    return folder;
}
