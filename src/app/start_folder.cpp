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

std::optional<int> AnswerInfoOptions(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << "Usage: tagwright [FOLDER]\n"
                   "Edits the tags of the .wma and .mp3 files in FOLDER (the root folder when\n"
                   "none is given) in a window.\n"
                   "\n"
                   "  -h, --help     show this help and exit\n"
                   "      --version  show the version and exit\n";
            return 0;
        }
        if (arg == "--version") {
            out << "Tagwright " TW_VERSION << "\n";
            return 0;
        }
        if (arg.size() > 1 && arg.front() == '-') {
            err << "tagwright: unknown option '" << arg << "'\n"
                << "Try 'tagwright --help' for more information.\n";
            return 2;
        }
    }
    return std::nullopt;
}
