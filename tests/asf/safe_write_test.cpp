// Writes that stay safe beside other writers, shared ownership, hard links and odd files: the
// lock, the checks before writing and before the rename, what a rewritten file keeps, headers
// with huge padding, and what is never opened.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/asf/metadata_editor.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "support/asf_files.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using asf::Result;
using asf::Type;
using twtest::Bytes;
using twtest::Fixture;
using twtest::ScratchDir;
using twtest::Stored;
using twtest::WriteString;

// The stored value, or the failure as text.
Bytes Value(const std::string& path, std::u16string_view name) {
    asf::MetadataEditor editor;
    if (editor.Open(path) != Result::Ok)
        return Stored(u"(does not open)");
    asf::Value v;
    if (editor.GetAttributeByName(0, name, &v) != Result::Ok)
        return Stored(u"(absent)");
    return Bytes(v.data, v.data + v.size);
}

asf::HeaderInfo Info(const std::string& path) {
    asf::MetadataEditor editor;
    asf::HeaderInfo info;
    EXPECT_EQ(editor.Open(path), Result::Ok);
    EXPECT_EQ(editor.GetHeaderInfo(&info), Result::Ok);
    return info;
}

void PWriteAt(const std::string& path, const std::string& bytes, off_t at, int flags = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags);
    ASSERT_GE(fd, 0) << path;
    const ssize_t n = flags & O_APPEND ? ::write(fd, bytes.data(), bytes.size())
                                       : ::pwrite(fd, bytes.data(), bytes.size(), at);
    EXPECT_EQ(n, static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Runs a hook once, at the first write or at the rename, then behaves as the POSIX calls.
class HookIo : public asf::FileIo {
public:
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        Once(beforeWrite);
        return asf::FileIo::PWrite(fd, data, size, offset);
    }
    int Rename(const char* from, const char* to) override {
        Once(beforeRename);
        return asf::FileIo::Rename(from, to);
    }
    std::function<void()> beforeWrite;
    std::function<void()> beforeRename;

private:
    static void Once(std::function<void()>& hook) {
        if (hook) {
            auto run = std::move(hook);
            hook = nullptr;
            run();
        }
    }
};

// Tells when a lock it asks for is held by another.
class WaitingIo : public asf::FileIo {
public:
    int Lock(int fd) override {
        const int r = asf::FileIo::Lock(fd);
        const int error = errno;
        if (r != 0) {
            std::lock_guard<std::mutex> hold(mutex_);
            busy_ = true;
            changed_.notify_all();
        }
        errno = error;
        return r;
    }
    // False if no lock was found busy in a long while (a guard against hanging, not a timing).
    bool WaitUntilBusy() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return busy_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
};

// ---- two writers ----

struct OverlapCase {
    const char* what;
    const char* file;
    bool atRename; // the first writer is paused before its rename (a growing write)
};

void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.what;
}

class TwoWriters : public testing::TestWithParam<OverlapCase> {};

TEST_P(TwoWriters, TheSecondWaitsForTheFirstAndBothValuesAreKept) {
    const OverlapCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Copy(c.file);
    const Bytes data = twtest::FromDataObject(twtest::ReadBytes(path));

    // The first writer pauses in the middle of its write until the second is waiting.
    WaitingIo waiting;
    Result second = Result::NotOpen;
    std::thread other;
    bool secondWaited = false;
    auto startSecond = [&] {
        other = std::thread(
            [&] { second = WriteString(path, u"WM/AlbumTitle", u"Second writer", &waiting); });
        secondWaited = waiting.WaitUntilBusy();
    };
    HookIo io;
    (c.atRename ? io.beforeRename : io.beforeWrite) = startSecond;
    const Result first = WriteString(path, u"Title", u"First writer", &io);
    if (other.joinable())
        other.join();

    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(first, Result::Ok);
    EXPECT_EQ(second, Result::Ok);
    EXPECT_EQ(Value(path, u"Title"), Stored(u"First writer"));
    EXPECT_EQ(Value(path, u"WM/AlbumTitle"), Stored(u"Second writer"));
    EXPECT_EQ(twtest::FromDataObject(twtest::ReadBytes(path)), data);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(
    Overlapping, TwoWriters,
    testing::Values(OverlapCase{"two in-place writes", "mutagen-tagged.wma", false},
                    OverlapCase{"a growing write, then an in-place one", "plain.wma", true}));

// Both tag writers take a safe write's error as their own result of the same name, through one
// mapping.
TEST(SafeWriteErrors, MapOntoTheResultOfTheSameNameInEveryWriter) {
    using safe_write::Error;
    const struct {
        Error error;
        asf::Result asf;
        id3::Result id3;
    } cases[] = {
        {Error::None, Result::Ok, id3::Result::Ok},
        {Error::OpenFailed, Result::OpenFailed, id3::Result::OpenFailed},
        {Error::NotRegularFile, Result::NotRegularFile, id3::Result::NotRegularFile},
        {Error::InUse, Result::InUse, id3::Result::InUse},
        {Error::FileChanged, Result::FileChanged, id3::Result::FileChanged},
        {Error::WriteFailed, Result::WriteFailed, id3::Result::WriteFailed},
        {Error::Damaged, Result::Damaged, id3::Result::Damaged},
        {Error::HardLinked, Result::HardLinked, id3::Result::HardLinked},
        {Error::OwnerNotKept, Result::OwnerNotKept, id3::Result::OwnerNotKept},
        {Error::AttributesNotKept, Result::AttributesNotKept, id3::Result::AttributesNotKept},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_write::ResultOf<asf::Result>(c.error), c.asf) << static_cast<int>(c.error);
        EXPECT_EQ(safe_write::ResultOf<id3::Result>(c.error), c.id3) << static_cast<int>(c.error);
    }
}

TEST(Lock, IsHeldFromOpenToCloseAndSeenByOtherProgramsThatLock) {
    ScratchDir dir;
    const std::string path = dir.Copy("mutagen-tagged.wma");
    const Bytes before = twtest::ReadBytes(path);
    auto lockSeen = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock query {};
        query.l_type = F_RDLCK;
        query.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &query), 0);
        ::close(fd);
        return query.l_type == F_WRLCK;
    };

    asf::MetadataEditor holder;
    ASSERT_EQ(holder.Open(path, asf::Access::ReadWrite), Result::Ok);
    EXPECT_TRUE(lockSeen());
    // Readers take no lock and are not held up.
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Harbour Lights"));
    // Another writer gives up after a short wait, and says why.
    EXPECT_EQ(WriteString(path, u"Title", u"Never written"), Result::InUse);
    EXPECT_NE(std::string(asf::ResultText(Result::InUse)).find("the file is in use"),
              std::string::npos);
    EXPECT_EQ(twtest::ReadBytes(path), before);

    holder.Close();
    EXPECT_FALSE(lockSeen());
    EXPECT_EQ(WriteString(path, u"Title", u"Written"), Result::Ok);
}

// ---- programs that do not lock ----

struct ChangeCase {
    const char* what;
    std::function<void(const std::string& path, const ScratchDir& dir)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.what;
}

const ChangeCase kChanges[] = {
    {"replaced by a renamed copy",
     [](const std::string& path, const ScratchDir& dir) {
         Bytes copy = twtest::ReadBytes(path);
         copy.back() ^= 1;
         const std::string temp = dir.PathOf("other-program.tmp");
         twtest::WriteBytes(temp, copy);
         ASSERT_EQ(::rename(temp.c_str(), path.c_str()), 0);
     }},
    {"appended to",
     [](const std::string& path, const ScratchDir&) { PWriteAt(path, "appended", 0, O_APPEND); }},
    {"overwritten in its data",
     [](const std::string& path, const ScratchDir&) {
         PWriteAt(path, "overwritten", static_cast<off_t>(twtest::ReadBytes(path).size() - 100));
     }},
    {"overwritten in its header",
     [](const std::string& path, const ScratchDir&) { PWriteAt(path, "x", 200); }},
    {"truncated", [](const std::string& path, const ScratchDir&) {
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(twtest::ReadBytes(path).size() - 1)),
                   0);
     }}};

class ChangedByAnotherProgram : public testing::TestWithParam<ChangeCase> {};

// Between the header read and the write: in place and growing alike, nothing is written.
TEST_P(ChangedByAnotherProgram, BeforeTheWriteWritesNothing) {
    for (const char* file : {"mutagen-tagged.wma", "plain.wma"}) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        const std::string path = dir.Copy(file);
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
        const Bytes v = Stored(u"Never written");
        ASSERT_EQ(editor.SetAttribute(0, u"Title", Type::String, v.data(), v.size()), Result::Ok);
        GetParam().change(path, dir);
        const Bytes changed = twtest::ReadBytes(path);
        EXPECT_EQ(editor.FlushAndClose(), Result::FileChanged);
        EXPECT_EQ(twtest::ReadBytes(path), changed);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{file});
    }
}

// During the copy of a growing write: the copy is dropped, the other program's bytes stay.
TEST_P(ChangedByAnotherProgram, DuringAGrowingCopyKeepsTheOtherProgramsChange) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    HookIo io;
    Bytes changed;
    io.beforeWrite = [&] {
        GetParam().change(path, dir);
        changed = twtest::ReadBytes(path);
    };
    EXPECT_EQ(WriteString(path, u"Title", u"Never written", &io), Result::FileChanged);
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(twtest::ReadBytes(path), changed);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedByAnotherProgram, testing::ValuesIn(kChanges));

// ---- what a rewritten file keeps ----

using Xattrs = std::map<std::string, Bytes>;

Xattrs ReadXattrs(const std::string& path) {
    Xattrs all;
    char names[4096];
    const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        Bytes value(4096);
        const ssize_t size = ::getxattr(path.c_str(), names + at, value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        all[names + at] = value;
    }
    return all;
}

// An access ACL in the kernel's form: owner rw, user 65534 rw, group r, mask rw, others r.
Bytes AccessAcl() {
    Bytes acl = {2, 0, 0, 0}; // version
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        for (std::uint64_t v : {std::uint64_t{tag}, std::uint64_t{perm}})
            acl.insert(acl.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        for (int i = 0; i < 4; ++i)
            acl.push_back(std::uint8_t(id >> (8 * i)));
    };
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 6, 65534);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 6, 0xFFFFFFFF);
    entry(0x20, 4, 0xFFFFFFFF);
    return acl;
}

TEST(GrowingWrite, KeepsOwnerModeAclExtendedAttributesAndFlags) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const std::string origin = "made by the test";
    if (::setxattr(path.c_str(), "user.origin", origin.data(), origin.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    const Bytes acl = AccessAcl();
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    int flags = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool haveFlags = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_NODUMP_FL | FS_NOATIME_FL;
    haveFlags = haveFlags && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    const struct stat before = twtest::Stat(path);
    const Xattrs xattrs = ReadXattrs(path);
    ASSERT_EQ(xattrs.size(), 2u);

    ASSERT_EQ(WriteString(path, u"Title", u"Grown"), Result::Ok);

    const struct stat after = twtest::Stat(path);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode, before.st_mode); // group bits = the ACL's mask, as before
    EXPECT_EQ(ReadXattrs(path), xattrs);
    if (haveFlags) {
        const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int now = 0;
        EXPECT_EQ(::ioctl(f, FS_IOC_GETFLAGS, &now), 0);
        ::close(f);
        EXPECT_EQ(now & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
    }
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Grown"));
}

// True when a growing write of path succeeds and the file it replaced is closed within a long
// while (a guard against hanging, not a timing): its lock is gone.
bool GrowsAndReleasesTheReplacedFile(const std::string& path, std::u16string_view value) {
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); // the file about to be replaced
    if (old < 0)
        return false;
    const ino_t inode = twtest::Stat(path).st_ino;
    auto oldLocked = [old] {
        struct flock query {};
        query.l_type = F_RDLCK;
        query.l_whence = SEEK_SET;
        return ::fcntl(old, F_OFD_GETLK, &query) != 0 || query.l_type != F_UNLCK;
    };
    bool ok =
        WriteString(path, u"Title", value) == Result::Ok && twtest::Stat(path).st_ino != inode;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ok && oldLocked() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ok = ok && !oldLocked();
    ::close(old);
    return ok;
}

// The replaced file is closed once the new one has taken its name: its lock goes, also in a
// forked child, and a later in-place write there works.
TEST(GrowingWrite, ReleasesTheReplacedFileAlsoInAForkedChild) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const std::string other = dir.Copy("plain.wma", "other.wma");
    EXPECT_TRUE(GrowsAndReleasesTheReplacedFile(path, u"Grown"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(GrowsAndReleasesTheReplacedFile(other, u"Grown in a child") &&
                        WriteString(other, u"WM/AlbumTitle", u"In place in a child") == Result::Ok
                    ? 0
                    : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Value(other, u"Title"), Stored(u"Grown in a child"));
    EXPECT_EQ(Value(other, u"WM/AlbumTitle"), Stored(u"In place in a child"));
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Grown"));
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other.wma", "plain.wma"}));
}

// A growing write killed before its rename leaves its new file beside the old one, which is
// untouched; the next write of the file removes it. While a live writer's new file is there, it
// is locked and stays.
TEST(GrowingWrite, TheNextWriteRemovesWhatAKilledOneLeft) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const Bytes before = twtest::ReadBytes(path);
    const std::string leftover = safe_write::TemporaryNameFor(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HookIo io;
        io.beforeRename = [] { ::kill(::getpid(), SIGKILL); };
        WriteString(path, u"Title", u"Killed before its rename", &io);
        ::_exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(twtest::ReadBytes(path), before);
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names,
              (std::vector<std::string>{leftover.substr(leftover.rfind('/') + 1), "plain.wma"}));

    // The next growing write, paused before its rename: its own new file is held.
    HookIo io;
    bool removedWhileLive = true;
    io.beforeRename = [&] {
        removedWhileLive = safe_write::RemoveLeftover(leftover, std::chrono::seconds(0));
    };
    EXPECT_EQ(WriteString(path, u"Title", u"Grown", &io), Result::Ok);
    EXPECT_FALSE(removedWhileLive);
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Grown"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});

    // An in-place write removes one too.
    ASSERT_EQ(::symlink("plain.wma", leftover.c_str()), 0); // not a file: never removed
    EXPECT_EQ(WriteString(path, u"Title", u"In place"), Result::Ok);
    struct stat st {};
    EXPECT_EQ(::lstat(leftover.c_str(), &st), 0);
    ASSERT_EQ(::unlink(leftover.c_str()), 0);
    dir.Write(leftover.substr(leftover.rfind('/') + 1), "left over");
    EXPECT_EQ(WriteString(path, u"Title", u"In place again"), Result::Ok);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plain.wma"});
}

TEST(GrowingWrite, NeverSplitsHardLinks) {
    struct Case {
        const char* file;
        Result result; // plain.wma has no padding: its header must grow
    };
    for (const Case& c :
         {Case{"plain.wma", Result::HardLinked}, Case{"mutagen-tagged.wma", Result::Ok}}) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const std::string path = dir.Copy(c.file);
        const std::string other = dir.PathOf("other name.wma");
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        const Bytes before = twtest::ReadBytes(path);
        EXPECT_EQ(WriteString(path, u"Title", u"Linked"), c.result);
        EXPECT_EQ(twtest::Stat(path).st_ino, twtest::Stat(other).st_ino);
        EXPECT_EQ(twtest::ReadBytes(other), twtest::ReadBytes(path));
        if (c.result == Result::Ok)
            EXPECT_EQ(Value(other, u"Title"), Stored(u"Linked"));
        else
            EXPECT_EQ(twtest::ReadBytes(path), before);
        EXPECT_EQ(dir.Names().size(), 2u);
    }
}

TEST(GrowingWrite, KeepsTheHolesOfASparseFile) {
    ScratchDir dir;
    const std::string path = dir.Copy("plain.wma");
    const Bytes original = twtest::ReadBytes(path);
    const off_t size = off_t{5} << 30;
    const std::string marker = "the last bytes of a 5 GiB file";
    PWriteAt(path, marker, size - static_cast<off_t>(marker.size()));
    constexpr long long kAllocatedLimit = 16 << 20;
    if (twtest::Stat(path).st_blocks * 512LL > kAllocatedLimit)
        GTEST_SKIP() << "this file system does not keep holes";

    ASSERT_EQ(WriteString(path, u"Title", u"Sparse"), Result::Ok);

    const struct stat after = twtest::Stat(path);
    const std::uint64_t header = Info(path).headerSize;
    const std::uint64_t growth = header - twtest::HeaderSize(original);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), static_cast<std::uint64_t>(size) + growth);
    EXPECT_LT(after.st_blocks * 512LL, kAllocatedLimit);
    std::ifstream in(path, std::ios::binary);
    Bytes data(original.size() - twtest::HeaderSize(original));
    in.seekg(static_cast<std::streamoff>(header));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(data, twtest::FromDataObject(original));
    std::string tail(marker.size(), '\0');
    in.seekg(static_cast<std::streamoff>(after.st_size) - static_cast<std::streamoff>(tail.size()));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_EQ(tail, marker);
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Sparse"));
}

// ---- huge padding ----

// Bytes this process has read and written through system calls so far.
std::pair<std::uint64_t, std::uint64_t> IoCounts() {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0, rchar = 0, wchar = 0;
    while (in >> key >> value) {
        if (key == "rchar:")
            rchar = value;
        if (key == "wchar:")
            wchar = value;
    }
    return {rchar, wchar};
}

constexpr std::uint64_t kHugePadding = 500ull << 20;

// plain.wma with a Padding Object of kHugePadding bytes at the end of the header or of its
// Header Extension; the padding's body is a hole.
std::string HugePaddingFile(const ScratchDir& dir, bool nested) {
    const Bytes plain = twtest::ReadBytes(Fixture("plain.wma"));
    const std::size_t size = twtest::HeaderSize(plain);
    // plain.wma's children: File Properties, Header Extension, Stream Properties, Codec List.
    std::size_t he = 30;
    while (twtest::Le(plain, he, 1) != 0xB5)
        he += twtest::Le(plain, he + 16, 8);
    const std::size_t at = nested ? he + twtest::Le(plain, he + 16, 8) : size;
    Bytes head(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(at));
    const Bytes guid = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                        0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
    head.insert(head.end(), guid.begin(), guid.end());
    head.resize(head.size() + 8);
    twtest::SetLe(head, at + 16, 8, kHugePadding);
    twtest::SetLe(head, 16, 8, size + kHugePadding);
    if (nested) {
        twtest::SetLe(head, he + 16, 8, twtest::Le(plain, he + 16, 8) + kHugePadding);
        twtest::SetLe(head, he + 42, 4, twtest::Le(plain, he + 42, 4) + kHugePadding);
    } else {
        twtest::SetLe(head, 24, 4, twtest::Le(plain, 24, 4) + 1);
    }
    const std::string path = dir.PathOf(nested ? "nested.wma" : "top.wma");
    twtest::WriteBytes(path, head);
    const Bytes rest(plain.begin() + static_cast<std::ptrdiff_t>(at), plain.end());
    PWriteAt(path, std::string(rest.begin(), rest.end()), static_cast<off_t>(at + kHugePadding));
    return path;
}

class HugePadding : public testing::TestWithParam<bool> {};

TEST_P(HugePadding, IsNeitherReadNorWritten) {
    ScratchDir dir;
    const std::string path = HugePaddingFile(dir, GetParam());
    const std::uint64_t header = 394 + kHugePadding;
    const Bytes data = twtest::FromDataObject(twtest::ReadBytes(Fixture("plain.wma")));

    auto [read0, written0] = IoCounts();
    std::uint64_t storedFileSize = 0;
    {
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path), Result::Ok);
        asf::HeaderInfo info;
        ASSERT_EQ(editor.GetHeaderInfo(&info), Result::Ok);
        storedFileSize = info.storedFileSize;
        EXPECT_EQ(info.headerSize, header);
        EXPECT_EQ(info.paddingSize, kHugePadding);
        asf::Value v;
        EXPECT_EQ(editor.GetAttributeByName(0, u"Bitrate", &v), Result::Ok);
    }
    auto [read1, written1] = IoCounts();
    EXPECT_LT(read1 - read0, 1u << 20);

    // In place: the new Content Description (34 bytes and "Huge" with its NUL) comes out of the
    // padding, whose body is left alone.
    ASSERT_EQ(WriteString(path, u"Title", u"Huge"), Result::Ok);
    auto [read2, written2] = IoCounts();
    EXPECT_LT(read2 - read1, 1u << 20);
    EXPECT_LT(written2 - written1, 1u << 20);
    (void)written0;

    const asf::HeaderInfo info = Info(path);
    EXPECT_EQ(info.headerSize, header);
    EXPECT_EQ(info.paddingSize, kHugePadding - 34 - 10);
    EXPECT_EQ(info.storedFileSize, storedFileSize); // in place: as it was
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Huge"));
    EXPECT_LT(twtest::Stat(path).st_blocks * 512LL, 16 << 20);
    Bytes after(data.size());
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(header));
    in.read(reinterpret_cast<char*>(after.data()), static_cast<std::streamsize>(after.size()));
    EXPECT_EQ(after, data);
    // ffmpeg reads the result too.
    int status = -1;
    const std::string title =
        twtest::Run("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " +
                        twtest::ShellQuote(path),
                    &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "Huge\n");
}

INSTANTIATE_TEST_SUITE_P(TopLevelOrNested, HugePadding, testing::Bool());

// A header of many small Padding Objects, in the Header Extension and after it, each with a body
// the editor leaves on disk: an in-place write puts every size field at its place in the file.
// Unknown objects before and inside the Header Extension stay as they are.
TEST(ManySmallPaddings, AreWrittenInPlaceAroundEachBody) {
    ScratchDir dir;
    const Bytes plain = twtest::ReadBytes(Fixture("plain.wma"));
    const std::size_t size = twtest::HeaderSize(plain);
    std::size_t he = 30;
    while (twtest::Le(plain, he, 1) != 0xB5)
        he += twtest::Le(plain, he + 16, 8);
    const std::size_t heEnd = he + twtest::Le(plain, he + 16, 8);
    auto object = [](std::uint8_t guidByte, std::size_t n, std::uint8_t fill) {
        Bytes b(16, guidByte);
        b.resize(24);
        twtest::SetLe(b, 16, 8, n);
        b.resize(n, fill);
        return b;
    };
    const Bytes unknown = object(0x11, 5000, 0x22);
    constexpr std::size_t kCount = 500; // 20 KB of them: beyond the first read
    Bytes paddings;
    for (std::size_t i = 0; i < kCount; ++i) {
        Bytes p = object(0, 40, 0xAB);
        const Bytes guid = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                            0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
        std::copy(guid.begin(), guid.end(), p.begin());
        paddings.insert(paddings.end(), p.begin(), p.end());
    }
    auto part = [&](std::size_t from, std::size_t to) {
        return Bytes(plain.begin() + static_cast<std::ptrdiff_t>(from),
                     plain.begin() + static_cast<std::ptrdiff_t>(to));
    };
    Bytes file;
    for (const Bytes& piece : {part(0, he), unknown, part(he, heEnd), unknown, paddings,
                               part(heEnd, size), paddings, part(size, plain.size())})
        file.insert(file.end(), piece.begin(), piece.end());
    const std::size_t newHe = he + unknown.size();
    const std::uint64_t inExtension = unknown.size() + paddings.size();
    const std::uint64_t added = unknown.size() + inExtension + paddings.size();
    twtest::SetLe(file, 16, 8, size + added);
    twtest::SetLe(file, 24, 4, twtest::Le(plain, 24, 4) + 1 + kCount);
    twtest::SetLe(file, newHe + 16, 8, heEnd - he + inExtension);
    twtest::SetLe(file, newHe + 42, 4, twtest::Le(plain, he + 42, 4) + inExtension);
    twtest::SetLe(file, 30 + 40, 8, file.size()); // File Properties, plain.wma's first child
    const std::string path = dir.PathOf("many.wma");
    twtest::WriteBytes(path, file);
    ASSERT_EQ(Info(path).headerSize, size + added);

    ASSERT_EQ(WriteString(path, u"Title", u"Many"), Result::Ok);
    EXPECT_EQ(WriteString(path, u"WM/AlbumTitle", u"Small"), Result::Ok);
    const asf::HeaderInfo info = Info(path);
    EXPECT_EQ(info.headerSize, size + added);
    EXPECT_EQ(info.storedFileSize, file.size());
    EXPECT_EQ(Value(path, u"Title"), Stored(u"Many"));
    EXPECT_EQ(Value(path, u"WM/AlbumTitle"), Stored(u"Small"));
    EXPECT_EQ(twtest::FromDataObject(twtest::ReadBytes(path)), twtest::FromDataObject(plain));
    int status = -1;
    const std::string tags = twtest::Run(
        "ffprobe -v error -show_entries format_tags=title,album -of default=nw=1:nk=1 " +
            twtest::ShellQuote(path),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tags, "Many\nSmall\n");
}

// One editor, several flushes: each starts from the header the last one wrote, whose padding
// body is not held either.
TEST(Flush, AgainOnTheSameEditorWritesOnFromWhatItWrote) {
    ScratchDir dir;
    for (const std::string& path :
         {dir.Copy("plain.wma"), dir.Copy("typed.wma"), HugePaddingFile(dir, false)}) {
        SCOPED_TRACE(path);
        asf::MetadataEditor editor;
        ASSERT_EQ(editor.Open(path, asf::Access::ReadWrite), Result::Ok);
        const std::pair<const char16_t*, std::u16string> steps[] = {
            {u"Title", u"Grows the header"},
            {u"WM/AlbumTitle", std::u16string(1500, u'a')},
            {u"WM/AlbumTitle", u"short"},
            {u"Title", std::u16string(3000, u't')}, // past 4 KiB of padding: grows again
            {u"WM/Genre", u"Last"}};
        for (const auto& [name, value] : steps) {
            const Bytes v = Stored(value);
            ASSERT_EQ(editor.SetAttribute(0, name, Type::String, v.data(), v.size()), Result::Ok);
            ASSERT_EQ(editor.Flush(), Result::Ok);
            asf::Value read;
            ASSERT_EQ(editor.GetAttributeByName(0, name, &read), Result::Ok);
            EXPECT_EQ(Bytes(read.data, read.data + read.size), v);
        }
        editor.Close();
        EXPECT_EQ(Value(path, u"Title"), Stored(std::u16string(3000, u't')));
        EXPECT_EQ(Value(path, u"WM/AlbumTitle"), Stored(u"short"));
        EXPECT_EQ(Value(path, u"WM/Genre"), Stored(u"Last"));
        int status = -1;
        const std::string genre =
            twtest::Run("ffprobe -v error -show_entries format_tags=genre -of default=nw=1:nk=1 " +
                            twtest::ShellQuote(path),
                        &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(genre, "Last\n");
    }
}

// ---- what is not a regular file ----

TEST(Open, NeverOpensWhatIsNotARegularFile) {
    ScratchDir dir;
    std::vector<std::string> odd;
    const std::string fifo = dir.PathOf("pipe.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    odd.push_back(fifo);
    const std::string socketPath = dir.PathOf("socket.wma");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    odd.push_back(socketPath);
    if (::geteuid() == 0) {
        // A device of the test's own, so that no other process's opens are seen.
        const std::string device = dir.PathOf("null.wma");
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        odd.push_back(device);
    }
    const std::string folder = dir.PathOf("folder.wma");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    odd.push_back(folder);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& path : odd)
        ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0) << path;
    const std::string link = dir.PathOf("link to pipe.wma");
    ASSERT_EQ(::symlink("pipe.wma", link.c_str()), 0);
    odd.push_back(link);

    for (const std::string& path : odd) {
        for (const asf::Access access : {asf::Access::Read, asf::Access::ReadWrite}) {
            asf::MetadataEditor editor;
            EXPECT_EQ(editor.Open(path, access), Result::NotRegularFile) << path;
        }
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "something was opened";
    // The watch does see an open.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(reader);
    ::close(watch);
    ::close(sock);
}

} // namespace
