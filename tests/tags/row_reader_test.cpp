#include "tags/row_reader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using twtest::ScratchDir;

// What the file list showed before rows were read in one cycle: one accessor call per field.
TagRow NineReads(const std::string& path) {
    TagRow row;
    for (int i = 0; i < kTagFieldCount; ++i)
        row.texts[static_cast<std::size_t>(i)] = (CMediaTagAccess().*kTagFields[i].getter)(path);
    return row;
}

std::vector<std::string> WmaFilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".wma")
            paths.push_back(entry.path().string());
    return paths;
}

// Every fixture and sample, and the things a folder can hold besides media files: each row read
// in one cycle equals the nine separate reads, text for text.
TEST(RowReader, GivesTheTextsOfTheNineGettersForEveryKindOfFile) {
    ScratchDir dir;
    std::vector<std::string> paths = WmaFilesIn(TW_FIXTURES_DIR);
    for (const std::string& sample : WmaFilesIn(TW_SOURCE_DIR "/samples"))
        paths.push_back(sample);
    ASSERT_GE(paths.size(), 20u);

    const std::string fifo = dir.PathOf("pipe.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = dir.PathOf("socket.wma");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string folder = dir.Folder("x.wma");
    const std::string regular = dir.Copy("mutagen-tagged.wma");
    const std::string locked = dir.Copy("plain.wma", "locked.wma");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string missing = dir.PathOf("missing.wma");
    for (const std::string& target : {fifo, socketPath, folder, regular, locked, missing})
        paths.push_back(
            dir.Link("link to " + std::filesystem::path(target).filename().string(), target));
    for (const std::string& path : {fifo, socketPath, folder, regular, locked, missing})
        paths.push_back(path);
    paths.push_back("/dev/null");
    paths.push_back("");

    int withTags = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TagRow row;
        row.texts[0] = "left from before";
        row.audio = AudioInfo{};
        ReadTagRow(path, &row);
        EXPECT_EQ(row.texts, NineReads(path).texts);
        EXPECT_FALSE(row.audio.has_value());
        if (!row.texts[0].empty())
            ++withTags;
    }
    // The table is not trivially all empty.
    EXPECT_GE(withTags, 8);
    ::close(sock);
}

// The open's result says why a row is empty; nothing is opened that is not a regular file.
TEST(RowReader, ReportsWhyAFileGaveNoValues) {
    ScratchDir dir;
    const std::string fifo = dir.PathOf("pipe.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        asf::Result result;
    };
    const Case cases[] = {
        {dir.Copy("plain.wma"), asf::Result::Ok},
        {fifo, asf::Result::NotRegularFile},
        {dir.Folder("x.wma"), asf::Result::NotRegularFile},
        {dir.Copy("not-asf.wma"), asf::Result::NotAsf},
        {dir.PathOf("missing.wma"), asf::Result::OpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TagRow row;
        int error = -1;
        EXPECT_EQ(ReadTagRow(c.path, &row, &error), c.result);
        if (c.result == asf::Result::OpenFailed) {
            EXPECT_NE(error, 0);
        }
    }
}

} // namespace
