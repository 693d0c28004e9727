#include "filelist/folder_path.h"

#include "platform/fs/fs.h"

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == fs::kPathSeparator)
        folder.pop_back();
    return folder;
}

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind(fs::kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.rfind(fs::kPathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
