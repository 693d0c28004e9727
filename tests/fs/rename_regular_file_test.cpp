// The rename of a listed file: only a regular file, nothing changed through a link, a failure
// leaves the file as it was, and a change of letter case on a case-insensitive file system.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/fs.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Exists;
using twtest::ReadAll;
using twtest::ScratchDir;
using Kind = fs::FileException::Kind;

// Returns a copy of the exception, so a test can check it after the call. If nothing was thrown,
// it records a failure without stopping the test and returns a Generic exception, a kind that no
// caller here expects.
fs::FileException RenameFailure(const std::string& from, const std::string& to,
                                std::uint8_t attribute = fs::kAttrArchive) {
    try {
        fs::RenameRegularFile(from, to, attribute);
    } catch (const fs::FileException& e) {
        return e;
    }
    ADD_FAILURE() << "renaming " << from << " to " << to << " did not throw";
    return fs::FileException(Kind::Generic, fs::FileException::Operation::Other, "", 0);
}

// Uses lstat, so for a link it gives the mode of the link itself. The mask 07777 drops the file
// type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(RenameRegularFile, RenamesAndGivesTheAttributesKeepingTheTimes) {
    ScratchDir dir;
    const std::string from = dir.Write("old.wma", "audio");
    // The file starts without a write bit, so the 0644 found afterwards comes from the rename
    // call: 0444 plus the owner's 0200.
    ASSERT_EQ(::chmod(from.c_str(), 0444), 0);
    // Access time comes first, modification time second. Values that differ down to the nanosecond
    // make swapped or rounded times show.
    const timespec times[2] = {{1100000000, 123456789}, {1300000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    const std::string to = dir.PathOf("New.wma");
    fs::RenameRegularFile(from, to, fs::kAttrArchive);
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ModeOf(to), 0644u);
    const struct stat st = twtest::Stat(to);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    EXPECT_EQ(ReadAll(to), "audio");

    // Read-only takes every write away; onto the identical path only the mode changes.
    fs::RenameRegularFile(to, to, fs::kAttrArchive | fs::kAttrReadOnly);
    EXPECT_EQ(ModeOf(to), 0444u);
    EXPECT_EQ(ReadAll(to), "audio");
}

TEST(RenameRegularFile, RefusesWhatIsNoRegularFileAndLeavesItAsItWas) {
    ScratchDir dir;
    const std::string folder = dir.Folder("folder.wma");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string fifo = dir.PathOf("fifo.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0444), 0);
    // mkfifo applies the umask to its mode, so a chmod sets exactly 0444.
    ASSERT_EQ(::chmod(fifo.c_str(), 0444), 0);
    const std::string toFolder = dir.Link("to-folder.wma", folder);
    const std::string dangling = dir.Link("dangling.wma", dir.PathOf("gone.wma"));
    // A link is judged by what it leads to: the ones to a folder and to nothing are refused here,
    // while the next test renames one to a regular file.
    for (const std::string& path : {folder, fifo, toFolder, dangling}) {
        const mode_t before = ModeOf(path);
        const std::string to = path + ".renamed";
        const fs::FileException e = RenameFailure(path, to);
        EXPECT_EQ(e.kind(), Kind::NotRegularFile) << path;
        EXPECT_EQ(e.operation(), fs::FileException::Operation::Rename);
        EXPECT_EQ(std::string(e.what()),
                  "Could not rename \"" + path + "\" to \"" + to + "\": not a regular file.");
        EXPECT_TRUE(Exists(path));
        EXPECT_FALSE(Exists(to));
        EXPECT_EQ(ModeOf(path), before) << path;
    }
    // ModeOf does not follow to-folder.wma, so the loop would miss a mode changed through that
    // link. The folder itself is looked at once more after all the attempts.
    EXPECT_EQ(ModeOf(folder), 0555u);
    EXPECT_EQ(RenameFailure(dir.PathOf("missing.wma"), dir.PathOf("x.wma")).kind(),
              Kind::FileNotFound);
}

TEST(RenameRegularFile, RenamesALinkItselfAndChangesNothingThroughIt) {
    ScratchDir dir;
    const std::string target = dir.Write("elsewhere/locked.wma", "audio");
    // Had the call followed the link when setting the attributes, this 0444 would have become
    // 0644, as in the first test.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    dir.Folder("music");
    const std::string link = dir.Link("music/link.wma", target);
    const std::string to = dir.PathOf("music/Renamed.wma");
    fs::RenameRegularFile(link, to, fs::kAttrArchive);
    EXPECT_FALSE(Exists(link));
    char buffer[4096];
    // readlink adds no closing NUL and gives -1 on failure, so the length is checked before it is
    // cast and used to build the string.
    const ssize_t n = ::readlink(to.c_str(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), target);
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_EQ(ReadAll(target), "audio");
}

TEST(RenameRegularFile, ARefusedRenameLeavesTheModeAsItWas) {
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "first");
    const std::string taken = dir.Write("b.wma", "second");
    // With kAttrArchive a successful rename would leave 0644, so 0444 shows that no mode change
    // outlived the refusal.
    ASSERT_EQ(::chmod(from.c_str(), 0444), 0);
    EXPECT_EQ(RenameFailure(from, taken).kind(), Kind::AlreadyExists);
    EXPECT_EQ(ModeOf(from), 0444u);
    EXPECT_EQ(ReadAll(taken), "second");
}

TEST(RenameRegularFile, AnotherFileWhoseNameDiffersInCaseOnlyIsNeverReplaced) {
    // Same size and times: only the folder's listing tells the two apart here.
    ScratchDir dir;
    // The scratch folder must tell letter case apart, or the second Write would hit the first
    // file. Different contents show that each name still has its own file.
    const std::string from = dir.Write("song.wma", "aaaa");
    const std::string other = dir.Write("SONG.wma", "bbbb");
    const timespec times[2] = {{1100000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    EXPECT_EQ(RenameFailure(from, other).kind(), Kind::AlreadyExists);
    EXPECT_EQ(ReadAll(from), "aaaa");
    EXPECT_EQ(ReadAll(other), "bbbb");
}

TEST(RenameRegularFile, InAFolderTheUserCannotWriteTheFileStaysAsItWas) {
    ScratchDir dir;
    const std::string folder = dir.Folder("theirs");
    const std::string from = dir.Write("theirs/a.wma", "audio");
    const timespec times[2] = {{1100000000, 5}, {1300000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    ASSERT_EQ(::chmod(from.c_str(), 0444), 0);
    // The file is the user's own, the folder is not and is not writable for others.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(from.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // EXPECT_EXIT runs the block in a child process, so giving up root there leaves the test
    // process as it was. The exit code is 0 for AccessDenied, 1 for a rename that went through, 2
    // for a failed setuid and 3 for another kind.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && ::setuid(65534) != 0)
                std::_Exit(2);
            try {
                fs::RenameRegularFile(from, folder + "/b.wma", fs::kAttrArchive);
            } catch (const fs::FileException& e) {
                std::_Exit(e.kind() == Kind::AccessDenied ? 0 : 3);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    // The owner may change the file's mode even where the folder forbids the rename, so a mode set
    // and not put back would show here.
    EXPECT_EQ(ModeOf(from), 0444u);
    const struct stat st = twtest::Stat(from);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    EXPECT_EQ(st.st_atim.tv_nsec, 5);
    EXPECT_FALSE(Exists(folder + "/b.wma"));
}

// A FAT image mounted through a FUSE driver in the scratch folder: a case-insensitive file system
// whose inode numbers differ for two spellings of one name. Unmounted by its own path.
class CaseInsensitiveMount {
public:
    // The && chain stops at the first command that fails, and only a status of 0 counts as
    // mounted, so a missing tool leaves mounted() false.
    explicit CaseInsensitiveMount(const ScratchDir& dir) : mountPoint_(dir.Folder("fat")) {
        const std::string image = dir.PathOf("fat.img");
        int status = -1;
        twtest::Run("truncate -s 4M " + twtest::ShellQuote(image) + " && mkfs.vfat " +
                        twtest::ShellQuote(image) + " >/dev/null 2>&1 && fusefat -o rw+ " +
                        twtest::ShellQuote(image) + " " + twtest::ShellQuote(mountPoint_) +
                        " >/dev/null 2>&1",
                    &status);
        mounted_ = status == 0;
    }
    ~CaseInsensitiveMount() {
        if (mounted_)
            twtest::Run("fusermount -u " + twtest::ShellQuote(mountPoint_));
    }
    bool mounted() const { return mounted_; }
    std::string PathOf(const std::string& name) const { return mountPoint_ + "/" + name; }

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST(RenameRegularFile, ChangesOnlyTheLetterCaseOnACaseInsensitiveFileSystem) {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no FUSE here";
    ScratchDir dir;
    // Declared after dir, so it is destroyed first and unmounts before the folder goes.
    const CaseInsensitiveMount fat(dir);
    if (!fat.mounted())
        GTEST_SKIP() << "fusefat or mkfs.vfat is not installed";
    const std::string from = fat.PathOf("lower.WMA");
    twtest::WriteBytes(from, {'a', 'u', 'd', 'i', 'o'});
    ASSERT_TRUE(Exists(fat.PathOf("LOWER.wma"))); // the folding is there
    fs::RenameRegularFile(from, fat.PathOf("Lower.wma"), fs::kAttrArchive);
    // Exists would accept either spelling here, so the listing is what shows the stored name.
    EXPECT_EQ(twtest::Run("ls " + twtest::ShellQuote(fat.PathOf(""))), "Lower.wma\n");
    EXPECT_EQ(ReadAll(fat.PathOf("Lower.wma")), "audio");

    // Another file whose name differs in case is still refused, and both stay.
    twtest::WriteBytes(fat.PathOf("other.wma"), {'o', 't', 'h', 'e', 'r'});
    // LOWER.WMA folds to Lower.wma, which is not the source other.wma, so this is a taken name and
    // not a change of case.
    EXPECT_EQ(RenameFailure(fat.PathOf("other.wma"), fat.PathOf("LOWER.WMA")).kind(),
              Kind::AlreadyExists);
    fs::Rename(fat.PathOf("Lower.wma"), fat.PathOf("lower.wma"));
    EXPECT_EQ(ReadAll(fat.PathOf("lower.wma")), "audio");
    EXPECT_EQ(ReadAll(fat.PathOf("other.wma")), "other");
}

} // namespace
