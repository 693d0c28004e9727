// The scratch file of a fuzz target: a folder of its own, made in $TW_FUZZ_SCRATCH_DIR when set
// (the test command's own temporary folder), else on tmpfs when there is one, and removed with
// everything in it when the process ends. Header-only; shared by the fuzz targets and the replay
// test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_scratch {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz scratch file: %s\n", what);
    std::abort();
}

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

inline void RemoveFolder() {
    // A write that failed part way may leave a temporary file beside the input.
    if (DIR* d = opendir(Folder().c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((Folder() + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(Folder().c_str());
}

// The scratch file's path, "<base>/<prefix>XXXXXX/<name>"; the folder is made on the first call.
inline const std::string& Path(const char* prefix, const char* name) {
    static const std::string path = [&] {
        const char* base = std::getenv("TW_FUZZ_SCRATCH_DIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string dir = std::string(base) + "/" + prefix + "XXXXXX";
        if (!mkdtemp(dir.data()))
            Fail("no scratch folder");
        Folder() = dir;
        std::atexit(RemoveFolder);
        return dir + "/" + name;
    }();
    return path;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("cannot be read");
    std::uint8_t buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

// A new file of the given bytes (the old one, which a write may have replaced, goes first).
inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("cannot be written");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            Fail("cannot be written");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

} // namespace fuzz_scratch
