// A folder tree made for one test under the system's temporary folder and removed afterwards,
// filled with copies of the bundled sample files or with empty files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace twtest {

// The bundled samples, by the tags they carry.
inline const char kSampleMorningLight[] = "Aurora Lane - Morning Light.wma"; // all seven tags
inline const char kSampleSeventh[] = "track07.wma"; // Track "7/12", Year "98", Genre "rock"
inline const char kSampleChanson[] = "\xC3\x89lodie Durand - Chanson d'\xC3\xA9t\xC3\xA9.wma";
inline const char kSampleUntagged[] = "untagged.wma";

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-tree-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code error;
        // Folders a test made unreadable must be opened again before they can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(root_, error);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Path() const { return root_; }
    std::string PathOf(const std::string& relative) const { return root_ + "/" + relative; }

    // Makes the folder (and its parents); returns its full path.
    std::string Folder(const std::string& relative) const {
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(path);
        return path;
    }
    // A copy of a sample, or an empty file when sample is empty; returns its full path.
    std::string File(const std::string& relative, const std::string& sample = {}) const {
        const std::string path = PathOf(relative);
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::filesystem::create_directories(parent);
        if (sample.empty())
            std::ofstream out(path, std::ios::binary);
        else
            std::filesystem::copy_file(std::string(TW_SOURCE_DIR "/samples/") + sample, path,
                                       std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void Link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, PathOf(relative));
    }

private:
    std::string root_;
};

} // namespace twtest
