#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::ScratchDir;

struct Entry {
    std::string name;
    std::string path;
    bool directory;
    bool dots;
};

// The loop every caller writes: step, then look at the entry the step moved to.
std::vector<Entry> Search(const std::string& pattern) {
    std::vector<Entry> entries;
    fs::DirectorySearch search;
    bool more = search.FindFile(pattern);
    while (more) {
        more = search.FindNextFile();
        entries.push_back(
            {search.GetFileName(), search.GetFilePath(), search.IsDirectory(), search.IsDots()});
    }
    return entries;
}

std::vector<std::string> Names(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

std::vector<std::string> ReaddirOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir))
        names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
}

TEST(DirectorySearch, ReportsEveryEntryInTheSystemsOrderWithDots) {
    ScratchDir dir;
    for (int i = 0; i < 40; ++i)
        dir.Write("file" + std::to_string(i) + ".wma", "x");
    dir.Folder("sub");

    const std::vector<Entry> entries = Search(dir.Path() + "/*.*");
    EXPECT_EQ(Names(entries), ReaddirOrder(dir.Path()));
    EXPECT_EQ(entries.size(), 43u);
    for (const Entry& e : entries) {
        const bool dots = e.name == "." || e.name == "..";
        EXPECT_EQ(e.dots, dots) << e.name;
        EXPECT_EQ(e.directory, dots || e.name == "sub") << e.name;
        EXPECT_EQ(e.path, dir.Path() + "/" + e.name);
    }
}

TEST(DirectorySearch, StepSaysWhetherAFurtherEntryFollows) {
    ScratchDir dir;
    fs::DirectorySearch search;
    ASSERT_TRUE(search.FindFile(dir.Path() + "/*.*"));
    EXPECT_TRUE(search.FindNextFile());  // "." or "..", one more follows
    EXPECT_FALSE(search.FindNextFile()); // the other one, nothing after it
    EXPECT_TRUE(search.IsDots());        // the last entry stays current
    EXPECT_TRUE(search.IsDirectory());
    EXPECT_FALSE(search.FindNextFile());
    EXPECT_EQ(search.GetFileName(), "");
}

TEST(DirectorySearch, DoubledSeparatorCountsAsOne) {
    ScratchDir dir;
    dir.Write("a.wma", "x");
    for (const std::string& pattern : {dir.Path() + "//*.*", dir.Path() + "///*.*"}) {
        const std::vector<Entry> entries = Search(pattern);
        ASSERT_EQ(entries.size(), 3u) << pattern;
        for (const Entry& e : entries)
            EXPECT_EQ(e.path, dir.Path() + "/" + e.name) << pattern;
    }
}

TEST(DirectorySearch, RootPathsHaveOneSeparator) {
    for (const std::string pattern : {"/*.*", "//*.*"}) {
        const std::vector<Entry> entries = Search(pattern);
        ASSERT_FALSE(entries.empty()) << pattern;
        for (const Entry& e : entries)
            EXPECT_EQ(e.path, "/" + e.name) << pattern;
        EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                               [](const Entry& e) { return e.name == "tmp" && e.directory; }),
                  entries.end());
    }
}

TEST(DirectorySearch, KeepsNamesWithAnyBytes) {
    ScratchDir dir;
    const std::vector<std::string> odd = {
        "\xff\xfe invalid.wma",  "line\nbreak.wma", "back\\slash.wma", "  spaced  .wma",
        "\xc3\xa9t\xc3\xa9.wma", "star*.wma",       "-dash.wma",       "\x01\x7f.wma"};
    for (const std::string& name : odd)
        dir.Write(name, name);

    const std::vector<Entry> entries = Search(dir.Path() + "/*.*");
    for (const std::string& name : odd) {
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return e.name == name; });
        ASSERT_NE(it, entries.end()) << name;
        EXPECT_EQ(it->path, dir.Path() + "/" + name);
        EXPECT_EQ(twtest::ReadAll(it->path), name); // the path opens the very file
        EXPECT_FALSE(it->directory);
    }
}

TEST(DirectorySearch, FollowsSymbolicLinks) {
    ScratchDir dir;
    const std::string sub = dir.Folder("real");
    const std::string file = dir.Write("file.wma", "x");
    ASSERT_EQ(::symlink(sub.c_str(), (dir.PathOf("to-dir")).c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir.PathOf("to-file")).c_str()), 0);
    ASSERT_EQ(::symlink((dir.PathOf("gone")).c_str(), (dir.PathOf("dangling")).c_str()), 0);

    std::uint64_t device = 0, inode = 0;
    ASSERT_TRUE(fs::GetFileId(sub, device, inode));

    fs::DirectorySearch search;
    bool more = search.FindFile(dir.Path() + "/*.*");
    int seen = 0;
    while (more) {
        more = search.FindNextFile();
        const std::string name = search.GetFileName();
        if (name == "to-dir") {
            EXPECT_TRUE(search.IsDirectory());
            EXPECT_EQ(search.GetDevice(), device);
            EXPECT_EQ(search.GetInode(), inode);
            ++seen;
        } else if (name == "to-file" || name == "dangling") {
            EXPECT_FALSE(search.IsDirectory()) << name;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 3);
}

TEST(DirectorySearch, TellsRegularFilesFromEverythingElse) {
    ScratchDir dir;
    const std::string file = dir.Write("file.wma");
    dir.Folder("folder.wma");
    ASSERT_EQ(::mkfifo(dir.PathOf("pipe.wma").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, dir.PathOf("socket.wma").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.PathOf("to-file.wma").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.PathOf("to-zero.wma").c_str()), 0);
    ASSERT_EQ(::symlink("pipe.wma", dir.PathOf("to-pipe.wma").c_str()), 0);
    ASSERT_EQ(::symlink("gone", dir.PathOf("dangling.wma").c_str()), 0);
    const std::map<std::string, bool> expected = {{".", false},           {"..", false},
                                                  {"file.wma", true},     {"folder.wma", false},
                                                  {"pipe.wma", false},    {"socket.wma", false},
                                                  {"to-file.wma", true},  {"to-zero.wma", false},
                                                  {"to-pipe.wma", false}, {"dangling.wma", false}};

    std::map<std::string, bool> seen;
    fs::DirectorySearch search;
    bool more = search.FindFile(dir.Path() + "/*.*");
    while (more) {
        more = search.FindNextFile();
        seen[search.GetFileName()] = search.IsRegularFile();
    }
    EXPECT_EQ(seen, expected);
    ::close(sock);
}

TEST(DirectorySearch, FindsNothingWhereNoFolderCanBeRead) {
    ScratchDir dir;
    const std::string file = dir.Write("plain.wma", "x");
    for (const std::string& pattern : {dir.PathOf("missing/*.*"), file + "/*.*", std::string("")}) {
        fs::DirectorySearch search;
        EXPECT_FALSE(search.FindFile(pattern)) << pattern;
        EXPECT_FALSE(search.FindNextFile());
        EXPECT_EQ(search.GetFilePath(), "");
    }
}

TEST(DirectorySearch, FindsNothingInAFolderItMayNotRead) {
    ScratchDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string locked = dir.Folder("locked");
    dir.Write("locked/a.wma", "x");
    ::chmod(locked.c_str(), 0);
    // Root reads every folder; the search runs as an ordinary user in a child process.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && ::setuid(65534) != 0)
                std::_Exit(2);
            fs::DirectorySearch search;
            std::_Exit(search.FindFile(locked + "/*.*") ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DirectorySearch, OtherPatternsSelectByName) {
    ScratchDir dir;
    dir.Write("a.wma", "x");
    dir.Write("b.mp3", "x");
    EXPECT_EQ(Names(Search(dir.Path() + "/*.wma")), std::vector<std::string>{"a.wma"});
    EXPECT_TRUE(Search(dir.Path() + "/*.ogg").empty());
}

TEST(DirectorySearch, ASearchCanStartAgain) {
    ScratchDir dir;
    dir.Write("a.wma", "x");
    ScratchDir other;
    fs::DirectorySearch search;
    ASSERT_TRUE(search.FindFile(dir.Path() + "/*.*"));
    search.FindNextFile();
    ASSERT_TRUE(search.FindFile(other.Path() + "/*.*"));
    std::vector<std::string> names;
    bool more = true;
    while (more) {
        more = search.FindNextFile();
        names.push_back(search.GetFileName());
    }
    EXPECT_EQ(names, ReaddirOrder(other.Path()));
}

} // namespace
