#include "app/start_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/fs.h"

std::string StartFolderFromArguments(const std::vector<std::string>& args) {
    const std::string root(1, fs::kPathSeparator);
    if (args.empty() || args.front().empty())
        return root;
    std::string folder = args.front();
    if (folder.front() != fs::kPathSeparator) {
        // Rows carry full paths, so a folder relative to the current one is made absolute.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
        if (!error)
            folder = absolute.string();
    }
    while (folder.size() > 1 && folder.back() == fs::kPathSeparator)
        folder.pop_back();
    return folder;
}
