// A scratch folder for one test: made under the system's temporary folder, removed with
// everything in it afterwards (also what a test made unreadable). Header only and free of Qt, for
// every test program.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace twtest {

// The bundled samples (for ScratchDir::Sample), by the tags they carry.
inline const char kSampleMorningLight[] = "Aurora Lane - Morning Light.wma"; // all seven tags
inline const char kSampleSeventh[] = "track07.wma"; // Track "7/12", Year "98", Genre "rock"
inline const char kSampleChanson[] = "\xC3\x89lodie Durand - Chanson d'\xC3\xA9t\xC3\xA9.wma";
inline const char kSampleUntagged[] = "untagged.wma";

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        root_ = pattern;
    }
    ~ScratchDir() {
        namespace fs = std::filesystem;
        std::error_code error;
        // Folders a test locked must be opened again before they can be removed; each folder is
        // opened as it is met, before the walk goes into it.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::recursive_directory_iterator(
                 root_, fs::directory_options::skip_permission_denied, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(root_, error);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return root_; }
    std::string PathOf(const std::string& relative) const { return root_ + "/" + relative; }

    // Each of these makes missing parent folders and returns the full path of what it made.
    // A folder, mode 0755.
    std::string Folder(const std::string& relative) const {
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ::mkdir(path.c_str(), 0755);
        return path;
    }
    // A file holding exactly these bytes (replacing one that is there).
    std::string Write(const std::string& relative, const std::string& bytes = {}) const {
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }
    // A copy of a file of tests/fixtures, under its own name unless another is given.
    std::string Copy(const std::string& fixture, const std::string& relative = {}) const {
        return CopyFrom(std::string(TW_FIXTURES_DIR "/") + fixture,
                        relative.empty() ? fixture : relative);
    }
    // A copy of one of the bundled samples (samples/).
    std::string Sample(const std::string& relative, const std::string& sample) const {
        return CopyFrom(std::string(TW_SOURCE_DIR "/samples/") + sample, relative);
    }
    // A symbolic link to target.
    std::string Link(const std::string& relative, const std::string& target) const {
        const std::string path = PathOf(relative);
        std::filesystem::create_symlink(target, path);
        return path;
    }
    // The names in the folder itself, in the system's order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root_))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string CopyFrom(const std::string& from, const std::string& relative) const {
        const std::string path = PathOf(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    std::string root_;
};

} // namespace twtest
