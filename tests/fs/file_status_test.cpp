#include <cerrno>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::ScratchDir;

struct AttributeCase {
    const char* name;
    bool folder;
    mode_t mode;
    std::uint8_t attribute;
};

TEST(FileStatus, AttributeByteFollowsKindNameAndOwnerWrite) {
    const AttributeCase cases[] = {
        {"song.wma", false, 0644, fs::kAttrArchive},
        {"locked.wma", false, 0444, fs::kAttrArchive | fs::kAttrReadOnly},
        {"group-write-only.wma", false, 0464, fs::kAttrArchive | fs::kAttrReadOnly},
        {".hidden.wma", false, 0644, fs::kAttrArchive | fs::kAttrHidden},
        {".both.wma", false, 0400, fs::kAttrArchive | fs::kAttrHidden | fs::kAttrReadOnly},
        {"folder", true, 0755, fs::kAttrDirectory},
        {".folder", true, 0755, fs::kAttrDirectory | fs::kAttrHidden},
        {"ro-folder", true, 0555, fs::kAttrDirectory | fs::kAttrReadOnly},
    };
    ScratchDir dir;
    for (const AttributeCase& c : cases) {
        const std::string path = c.folder ? dir.Folder(c.name) : dir.Write(c.name, "12345");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        fs::FileStatus status;
        ASSERT_TRUE(fs::GetStatus(path, status)) << c.name;
        EXPECT_EQ(int(status.attribute), int(c.attribute)) << c.name;
        EXPECT_EQ(status.fullName, path) << c.name;
        if (!c.folder) {
            EXPECT_EQ(status.size, 5u);
        }
    }
}

TEST(FileStatus, DotsAreNotHidden) {
    ScratchDir dir;
    fs::FileStatus status;
    ASSERT_TRUE(fs::GetStatus(dir.PathOf("."), status));
    EXPECT_EQ(int(status.attribute), int(fs::kAttrDirectory));
}

TEST(FileStatus, ReportsTimesAndAnAbsoluteName) {
    ScratchDir dir;
    const std::string path = dir.Write("t.wma", "x");
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    fs::FileStatus status;
    const bool ok = fs::GetStatus("t.wma", status);
    ASSERT_EQ(::chdir(cwd), 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(status.atime, 1000000000);
    EXPECT_EQ(status.mtime, 1200000000);
    EXPECT_EQ(status.fullName, path);
}

TEST(FileStatus, MissingFileGivesFalseAndLeavesTheStatus) {
    ScratchDir dir;
    fs::FileStatus status;
    status.size = 77;
    EXPECT_FALSE(fs::GetStatus(dir.PathOf("missing.wma"), status));
    EXPECT_FALSE(fs::GetStatus("", status));
    EXPECT_EQ(status.size, 77u);
}

TEST(FileStatus, ArchiveAloneGivesTheOwnerWriteAndKeepsTheTimes) {
    ScratchDir dir;
    const std::string path = dir.Write(".read-only.wma", "content");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const timespec times[2] = {{1100000000, 123456789}, {1300000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    fs::FileStatus status;
    ASSERT_TRUE(fs::GetStatus(path, status));
    status.attribute = fs::kAttrArchive;
    fs::SetStatus(path, status);

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    EXPECT_EQ(twtest::ReadAll(path), "content");
    ASSERT_TRUE(fs::GetStatus(path, status));
    // Hidden comes from the name, which SetStatus does not touch.
    EXPECT_EQ(int(status.attribute), int(fs::kAttrArchive | fs::kAttrHidden));
}

TEST(FileStatus, ReadOnlyTakesAwayEveryWrite) {
    ScratchDir dir;
    const std::string path = dir.Write("w.wma", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    fs::FileStatus status;
    status.attribute = fs::kAttrArchive | fs::kAttrReadOnly;
    fs::SetStatus(path, status);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(FileStatus, SetStatusOnAMissingFileThrows) {
    ScratchDir dir;
    const std::string path = dir.PathOf("missing.wma");
    try {
        fs::SetStatus(path, fs::FileStatus{});
        FAIL() << "no exception";
    } catch (const fs::FileException& e) {
        EXPECT_EQ(e.kind(), fs::FileException::Kind::FileNotFound);
        EXPECT_EQ(e.operation(), fs::FileException::Operation::SetStatus);
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.systemError(), ENOENT);
        EXPECT_EQ(std::string(e.what()), "Could not change the attributes of \"" + path +
                                             "\": No such file or directory.");
    }
}

TEST(FileStatus, SetStatusRefusedByTheSystemThrowsAccessDenied) {
    ScratchDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    const std::string path = dir.Write("theirs.wma", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && ::setuid(65534) != 0)
                std::_Exit(2);
            fs::FileStatus status;
            status.attribute = fs::kAttrArchive;
            try {
                fs::SetStatus(path, status);
            } catch (const fs::FileException& e) {
                std::_Exit(e.kind() == fs::FileException::Kind::AccessDenied ? 0 : 3);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileId, FollowsLinks) {
    ScratchDir dir;
    const std::string file = dir.Write("f.wma", "x");
    ASSERT_EQ(::symlink(file.c_str(), (dir.PathOf("link")).c_str()), 0);
    std::uint64_t d1 = 0, i1 = 0, d2 = 0, i2 = 0;
    ASSERT_TRUE(fs::GetFileId(file, d1, i1));
    ASSERT_TRUE(fs::GetFileId(dir.PathOf("link"), d2, i2));
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(i1, i2);
    EXPECT_FALSE(fs::GetFileId(dir.PathOf("missing"), d1, i1));
}

} // namespace
