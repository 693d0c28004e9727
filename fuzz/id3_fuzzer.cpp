// libFuzzer entry for the MP3 layer: arbitrary bytes as an .mp3 file (a scratch copy), read,
// then written twice (a growing change and one that fits in place). A write that succeeds must
// leave the bytes between the ID3v2 tag and an ID3v1 tag as they were, and the file readable.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "id3 fuzz check failed: %s\n", what);
    std::abort();
}

// Scratch files need no fsync; skipping it keeps the fuzzer fast.
class ScratchOps : public safe_write::FileOps {
public:
    int Sync(int) override { return 0; }
};

std::string g_dir;

void RemoveScratch() {
    if (DIR* d = opendir(g_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((g_dir + "/" + e->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(g_dir.c_str());
}

// A scratch file in a folder of its own ($TW_FUZZ_SCRATCH_DIR, else tmpfs), removed at exit.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TW_FUZZ_SCRATCH_DIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string dir = std::string(base) + "/tw-id3-fuzz-XXXXXX";
        if (!mkdtemp(dir.data()))
            Fail("no scratch folder");
        g_dir = dir;
        std::atexit(RemoveScratch);
        return dir + "/input.mp3";
    }();
    return path;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("scratch file cannot be read");
    std::uint8_t buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("scratch file cannot be written");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            Fail("scratch file cannot be written");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// The bytes between an ID3v2 tag at the start and an ID3v1 tag at the end. An ID3v2.4 tag whose
// footer flag (0x10) is set ends with a 10-byte footer after its frames.
std::vector<std::uint8_t> Between(const std::vector<std::uint8_t>& f) {
    std::size_t from = 0, to = f.size();
    if (f.size() >= 10 && std::memcmp(f.data(), "ID3", 3) == 0) {
        from =
            10 + ((f[6] & 0x7F) << 21 | (f[7] & 0x7F) << 14 | (f[8] & 0x7F) << 7 | (f[9] & 0x7F));
        if (f[3] == 4 && (f[5] & 0x10) != 0)
            from += 10;
    }
    if (to >= 128 && std::memcmp(f.data() + to - 128, "TAG", 3) == 0)
        to -= 128;
    return from <= to ? std::vector<std::uint8_t>(f.begin() + from, f.begin() + to)
                      : std::vector<std::uint8_t>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchPath();
    WriteFile(path, data, size);
    id3::Fields fields;
    id3::AudioInfo info;
    const id3::Result read = id3::Read(path, &fields, &info);
    ScratchOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    const id3::Changes changes[] = {
        {{id3::Field::Title, std::string(300, 't')}, {id3::Field::Genre, "Jazz"}},
        {{id3::Field::Comment, "c"}, {id3::Field::Year, ""}}};
    for (const id3::Changes& change : changes) {
        const std::vector<std::uint8_t> before = ReadFile(path);
        const id3::Result r = id3::Write(path, change, nullptr, options);
        const std::vector<std::uint8_t> after = ReadFile(path);
        if (r != id3::Result::Ok) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        if (read != id3::Result::Ok)
            Fail("a file that does not read was written");
        const std::vector<std::uint8_t> a = Between(before), b = Between(after);
        // An ID3v1 tag's bytes count as audio in a file that had none written before.
        if (a != b && !(b.size() + 128 == a.size() && std::equal(b.begin(), b.end(), a.begin())))
            Fail("a write changed the audio bytes");
        id3::Fields again;
        if (id3::Read(path, &again, nullptr) != id3::Result::Ok)
            Fail("a written file does not read");
        if (again[change[0].first] != change[0].second)
            Fail("a written field does not read back");
    }
    return 0;
}
