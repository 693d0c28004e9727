// Helpers for tests on real files: fixtures, bytes and fields of an ASF header, a write through
// the ASF editor, file status, child processes. Scratch folders are in scratch_dir.h.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

using Bytes = std::vector<std::uint8_t>;

inline std::string Fixture(const std::string& name) {
    return std::string(TW_FIXTURES_DIR) + "/" + name;
}

// In one read of the whole file (fast for files of megabytes in a debug build too).
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw std::runtime_error("cannot read " + path);
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::uint64_t Le(const Bytes& b, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + i);
    return v;
}

inline void SetLe(Bytes& b, std::size_t at, int size, std::uint64_t v) {
    for (int i = 0; i < size; ++i)
        b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint64_t HeaderSize(const Bytes& file) {
    return Le(file, 16, 8);
}

// The bytes from the Data Object to the end of the file.
inline Bytes FromDataObject(const Bytes& file) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(HeaderSize(file)), file.end());
}

// A string value as stored: UTF-16LE with its NUL.
inline Bytes Stored(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline struct stat Stat(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return st;
}

// A count of this process's reads so far, by its key in /proc/self/io.
inline std::uint64_t ProcIoCount(const std::string& wanted) {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        if (key == wanted + ":")
            return value;
    throw std::runtime_error("no " + wanted + " in /proc/self/io");
}

// The bytes this process has read so far (rchar: every read and pread).
inline std::uint64_t BytesReadSoFar() {
    return ProcIoCount("rchar");
}

// The read calls this process has made so far (syscr).
inline std::uint64_t ReadCallsSoFar() {
    return ProcIoCount("syscr");
}

// Quotes a path or text for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command and returns what it wrote on stdout; status receives its exit status.
inline std::string Run(const std::string& command, int* status = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed: " + command);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace twtest
