#include "tags/row_reader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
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

std::vector<std::string> MediaFilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".wma" || entry.path().extension() == ".mp3")
            paths.push_back(entry.path().string());
    return paths;
}

// Every fixture and sample (WMA and MP3, also each under the other's name), and the things a
// folder can hold besides media files: each row read in one cycle equals the nine separate
// reads, text for text, and has audio details exactly when the file could be read.
TEST(RowReader, GivesTheTextsOfTheNineGettersForEveryKindOfFile) {
    ScratchDir dir;
    std::vector<std::string> paths = MediaFilesIn(TW_FIXTURES_DIR);
    for (const std::string& sample : MediaFilesIn(TW_SOURCE_DIR "/samples"))
        paths.push_back(sample);
    ASSERT_GE(paths.size(), 35u);
    paths.push_back(dir.Copy("v23.mp3", "mp3 named.wma"));
    paths.push_back(dir.Copy("mutagen-tagged.wma", "wma named.MP3"));
    paths.push_back(dir.Copy("not-mpeg.mp3", "wav named.wma"));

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
    int mp3WithTags = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TagRow row;
        row.texts[0] = "left from before";
        row.audio = AudioInfo{};
        const TagStatus r = ReadTagRow(path, &row).status;
        EXPECT_EQ(row.texts, NineReads(path).texts);
        EXPECT_EQ(row.audio.has_value(), r == TagStatus::Ok);
        if (!row.texts[0].empty())
            ++withTags;
        if (path.ends_with(".mp3") && !row.texts[0].empty())
            ++mp3WithTags;
    }
    // The table is not trivially all empty.
    EXPECT_GE(withTags, 18);
    EXPECT_GE(mp3WithTags, 8);
    ::close(sock);
}

// The open's result says why a row is empty; nothing is opened that is not a regular file.
TEST(RowReader, ReportsWhyAFileGaveNoValues) {
    ScratchDir dir;
    const std::string fifo = dir.PathOf("pipe.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        TagStatus result;
    };
    const Case cases[] = {
        {dir.Copy("plain.wma"), TagStatus::Ok},
        {fifo, TagStatus::NotRegularFile},
        {dir.Folder("x.wma"), TagStatus::NotRegularFile},
        {dir.Copy("not-asf.wma"), TagStatus::UnsupportedFormat},
        {dir.PathOf("missing.wma"), TagStatus::OpenFailed},
        {dir.Copy("untagged.mp3"), TagStatus::Ok},
        {dir.Copy("v24.mp3", "mp3.wma"), TagStatus::Ok},
        {dir.Copy("plain.wma", "wma.mp3"), TagStatus::Ok},
        {dir.Copy("not-mpeg.mp3"), TagStatus::Ok}, // a WAV file, whatever its name
        {dir.Copy("not-asf.wma", "not-asf.mp3"), TagStatus::UnsupportedFormat},
        {dir.PathOf("missing.mp3"), TagStatus::OpenFailed},
        {dir.Folder("x.mp3"), TagStatus::NotRegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TagRow row;
        const TagResult r = ReadTagRow(c.path, &row);
        EXPECT_EQ(r.status, c.result);
        if (c.result == TagStatus::OpenFailed) {
            EXPECT_NE(r.systemError, 0);
        }
    }
}

// The audio details beside the texts, from the same read: the stream's properties (as ffprobe
// gives them for these files) and, for MPEG audio, its frame header.
TEST(RowReader, GivesTheAudioDetailsOfEitherFormat) {
    struct Case {
        const char* file;
        AudioInfo audio;
    };
    AudioInfo wma;
    wma.fileSize = 35644;
    wma.hasDuration = true;
    wma.bitrate = 128000;
    wma.frequency = 44100;
    wma.channels = 2;
    AudioInfo mp3;
    mp3.fileSize = 9007;
    mp3.hasDuration = true;
    mp3.bitrate = 32000;
    mp3.frequency = 22050;
    mp3.channels = 1;
    mp3.mpeg = true;
    mp3.mode = "Mono";
    mp3.mpegVersion = "2";
    mp3.layer = 3;
    mp3.emphasis = "None";
    AudioInfo broadcast = wma;
    broadcast.fileSize = 35754;
    broadcast.hasDuration = false;
    const Case cases[] = {{"plain.wma", wma}, {"v23.mp3", mp3}, {"broadcast.wma", broadcast}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TagRow row;
        ASSERT_EQ(ReadTagRow(twtest::Fixture(c.file), &row).status, TagStatus::Ok);
        ASSERT_TRUE(row.audio.has_value());
        const AudioInfo& a = *row.audio;
        EXPECT_EQ(a.fileSize, c.audio.fileSize);
        EXPECT_EQ(a.hasDuration, c.audio.hasDuration);
        EXPECT_EQ(a.bitrate, c.audio.bitrate);
        EXPECT_EQ(a.frequency, c.audio.frequency);
        EXPECT_EQ(a.channels, c.audio.channels);
        EXPECT_EQ(a.mpeg, c.audio.mpeg);
        EXPECT_EQ(a.mode, c.audio.mode);
        EXPECT_EQ(a.mpegVersion, c.audio.mpegVersion);
        EXPECT_EQ(a.layer, c.audio.layer);
        EXPECT_EQ(a.emphasis, c.audio.emphasis);
        EXPECT_FALSE(a.crc);
        // The duration is the getter's, to the 100 ns.
        if (a.hasDuration) {
            EXPECT_EQ(std::to_string(a.duration100ns), row.texts[7]);
        }
    }
}

// Rows of both formats read on several threads at once (the scanner's workers do) are those of
// one thread; run under ThreadSanitizer by the test command, since the MP3 reads go through
// the tag library.
TEST(RowReader, ReadsOnManyThreadsGiveTheRowsOfOne) {
    const std::vector<std::string> paths = MediaFilesIn(TW_FIXTURES_DIR);
    std::vector<TagRow> serial(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        ReadTagRow(paths[i], &serial[i]);
    constexpr int kThreads = 8;
    std::vector<std::vector<TagRow>> rows(kThreads, std::vector<TagRow>(paths.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (std::size_t i = 0; i < paths.size(); ++i)
                    ReadTagRow(paths[(i + static_cast<std::size_t>(t)) % paths.size()],
                               &rows[static_cast<std::size_t>(t)]
                                    [(i + static_cast<std::size_t>(t)) % paths.size()]);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<TagRow>& mine : rows)
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(mine[i].texts, serial[i].texts) << paths[i];
            EXPECT_EQ(mine[i].audio.has_value(), serial[i].audio.has_value()) << paths[i];
        }
}

} // namespace
