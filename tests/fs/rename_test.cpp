/*
 * Runs fs::Rename against real files and checks what is then on disk, and for refusals the kind,
 * system error, paths and message of the exception. A name taken by another directory entry must
 * be refused, be it a file, a folder or a link, while the source's own path is accepted. Tests
 * that touch the disk make their own scratch folder, so they share no state and need no order. The
 * last test builds exceptions directly and checks only their text.
 */
#include <cerrno>
#include <string>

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

// Runs a rename that must fail and returns its exception.
fs::FileException RenameFailure(const std::string& from, const std::string& to) {
    try {
        fs::Rename(from, to);
    } catch (const fs::FileException& e) {
        return e;
    }
    // ADD_FAILURE does not end the test, so an exception with kind Generic and system error 0 is
    // returned, which matches nothing the callers expect.
    ADD_FAILURE() << "renaming " << from << " to " << to << " did not throw";
    return fs::FileException(Kind::Generic, fs::FileException::Operation::Other, "", 0);
}

TEST(Rename, MovesTheFile) {
    ScratchDir dir;
    const std::string from = dir.Write("old.wma", "audio");
    fs::Rename(from, dir.PathOf("New Name.wma"));
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ReadAll(dir.PathOf("New Name.wma")), "audio");
}

TEST(Rename, ChangesTheLetterCaseOnly) {
    ScratchDir dir;
    // The underscore becomes a space as well, so the two names stay distinct even where letter
    // case is ignored.
    const std::string from = dir.Write("my_song.WMA", "audio");
    fs::Rename(from, dir.PathOf("My Song.wma"));
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ReadAll(dir.PathOf("My Song.wma")), "audio");
}

TEST(Rename, RefusesAPathWithANulByteAndTouchesNothing) {
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "audio");
    const std::string cut = dir.PathOf("b.wma");
    // The system would read the new name only up to its NUL, "b.wma".
    const fs::FileException e = RenameFailure(from, cut + std::string(1, '\0') + "x");
    EXPECT_EQ(e.systemError(), EINVAL);
    EXPECT_EQ(ReadAll(from), "audio");
    EXPECT_FALSE(Exists(cut));
    // Starts with system error 0, so the EINVAL check below also fails if SetStatus throws
    // nothing.
    fs::FileException status(Kind::Generic, fs::FileException::Operation::Other, "", 0);
    try {
        fs::SetStatus(from + std::string(1, '\0'), fs::FileStatus{});
        ADD_FAILURE() << "SetStatus took a path with a NUL byte";
    } catch (const fs::FileException& thrown) {
        status = thrown;
    }
    EXPECT_EQ(status.systemError(), EINVAL);
}

TEST(Rename, RefusesAnExistingTargetAndKeepsBothFiles) {
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "first");
    const std::string to = dir.Write("b.wma", "second");
    // POSIX rename would replace b.wma without a word, so fs::Rename has to do more than that
    // plain call.
    const fs::FileException e = RenameFailure(from, to);
    EXPECT_EQ(e.kind(), Kind::AlreadyExists);
    EXPECT_EQ(e.operation(), fs::FileException::Operation::Rename);
    EXPECT_EQ(e.path(), from);
    EXPECT_EQ(e.newPath(), to);
    EXPECT_EQ(e.systemError(), EEXIST);
    EXPECT_EQ(std::string(e.what()), "Could not rename \"" + from + "\" to \"" + to +
                                         "\": a file of that name already exists.");
    EXPECT_EQ(ReadAll(from), "first");
    EXPECT_EQ(ReadAll(to), "second");
}

TEST(Rename, RefusesAnExistingFolderOrLinkAsTarget) {
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "first");
    const std::string folder = dir.Folder("b.wma");
    const std::string other = dir.Write("other.wma", "other");
    ASSERT_EQ(::symlink(other.c_str(), (dir.PathOf("link.wma")).c_str()), 0);
    // This link leads nowhere, so a check that follows links would take the name for free, and the
    // rename would then replace the link.
    ASSERT_EQ(::symlink((dir.PathOf("gone")).c_str(), (dir.PathOf("dangling.wma")).c_str()), 0);
    for (const std::string& to : {folder, dir.PathOf("link.wma"), dir.PathOf("dangling.wma")}) {
        EXPECT_EQ(RenameFailure(from, to).kind(), Kind::AlreadyExists) << to;
        EXPECT_EQ(ReadAll(from), "first");
    }
    EXPECT_EQ(ReadAll(other), "other");
}

TEST(Rename, RefusesAnotherHardLinkOfTheSameFile) {
    // POSIX rename between two links of one file succeeds and does nothing; ours must say no.
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "shared");
    const std::string to = dir.PathOf("b.wma");
    // Both names share one inode, so comparing inodes alone would take this for a rename onto the
    // same path.
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(RenameFailure(from, to).kind(), Kind::AlreadyExists);
    EXPECT_TRUE(Exists(from));
    EXPECT_TRUE(Exists(to));
}

TEST(Rename, OntoTheIdenticalPathChangesNothing) {
    ScratchDir dir;
    const std::string path = dir.Write("same.wma", "audio");
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    fs::Rename(path, path);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadAll(path), "audio");
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // The change time moves with a change of mode or links even where the content stays, so an
    // equal value shows the inode was left alone.
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
}

TEST(Rename, OntoAnotherSpellingOfTheSamePathSucceeds) {
    ScratchDir dir;
    const std::string path = dir.Write("same.wma", "audio");
    // The two strings differ but lead to the same directory entry, so the name is taken by the
    // source itself and not by another file.
    fs::Rename(dir.Path() + "//same.wma", path);
    EXPECT_EQ(ReadAll(path), "audio");
}

TEST(Rename, IdenticalPathOfAMissingFileThrows) {
    ScratchDir dir;
    // Identical paths are no shortcut to success: the source must exist.
    EXPECT_EQ(RenameFailure(dir.PathOf("gone.wma"), dir.PathOf("gone.wma")).kind(),
              Kind::FileNotFound);
}

TEST(Rename, MissingSourceIsFileNotFound) {
    ScratchDir dir;
    const fs::FileException e = RenameFailure(dir.PathOf("gone.wma"), dir.PathOf("new.wma"));
    EXPECT_EQ(e.kind(), Kind::FileNotFound);
    EXPECT_EQ(e.path(), dir.PathOf("gone.wma"));
    EXPECT_FALSE(Exists(dir.PathOf("new.wma")));
}

TEST(Rename, MissingTargetFolderIsBadPath) {
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "audio");
    const std::string to = dir.PathOf("no such folder/a.wma");
    const fs::FileException e = RenameFailure(from, to);
    // ENOENT can mean a missing source or a missing target folder. The kind tells them apart:
    // FileNotFound for the one, BadPath for the other.
    EXPECT_EQ(e.kind(), Kind::BadPath);
    EXPECT_EQ(e.systemError(), ENOENT);
    EXPECT_EQ(e.path(), from);
    EXPECT_EQ(std::string(e.what()), "Could not rename \"" + from + "\" to \"" + to +
                                         "\": the folder of the new name does not exist.");
    EXPECT_EQ(ReadAll(from), "audio");
}

TEST(Rename, NameWithTheFolderItselfFails) {
    // A cleaned name that came out empty leaves the folder part alone as the new path.
    ScratchDir dir;
    const std::string from = dir.Write("a.wma", "audio");
    EXPECT_THROW(fs::Rename(from, dir.Path() + "/"), fs::FileException);
    EXPECT_EQ(ReadAll(from), "audio");
}

TEST(Rename, KeepsNamesWithAnyBytes) {
    ScratchDir dir;
    // The bytes 0xFF, 0xFE and a lone 0x80 are not valid UTF-8, so this fails if names are decoded
    // or converted on the way to the system.
    const std::string from = dir.Write("\xff\xfe.wma", "audio");
    const std::string to = dir.PathOf("line\nbreak \\ \x80.wma");
    fs::Rename(from, to);
    EXPECT_EQ(ReadAll(to), "audio");
    EXPECT_FALSE(Exists(from));
}

TEST(FileException, MessageNamesTheFileAndTheSystemsReason) {
    // No file is needed, as the message is built from the arguments: Operation::Other gives "Could
    // not access" and EACCES the reason.
    const fs::FileException e(Kind::AccessDenied, fs::FileException::Operation::Other,
                              "/music/a.wma", EACCES);
    EXPECT_EQ(std::string(e.what()), "Could not access \"/music/a.wma\": Permission denied.");
    const fs::FileException renamed(Kind::AccessDenied, fs::FileException::Operation::Rename,
                                    "/music/a.wma", EACCES, "/music/b.wma");
    EXPECT_EQ(std::string(renamed.what()),
              "Could not rename \"/music/a.wma\" to \"/music/b.wma\": Permission denied.");
}

} // namespace
