#include "platform/asf/metadata_editor.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/asf/header_parser.h"
#include "platform/asf/header_writer.h"

namespace asf {

using namespace detail;

ssize_t FileIo::PWrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileIo::Sync(int fd) {
    return ::fdatasync(fd);
}
int FileIo::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileIo::Lock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long it grows
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

namespace {

FileIo g_posixIo;

// One read of this size takes the whole header of nearly every file (a few hundred bytes of
// tags, plus the padding of an earlier growing write), so a read of one attribute costs one open,
// one pread and one close. Larger first reads only copy more: at nine opens per list row, 16 KiB
// made the read of a row about a tenth slower than 8 KiB.
constexpr std::size_t kFirstRead = 8192;
// Headers beyond this are refused rather than read into memory.
constexpr std::uint64_t kMaxHeaderSize = 512u << 20;
constexpr std::size_t kCopyChunk = 256 * 1024;

// pread until size bytes or the end of the file. Returns the bytes read, -1 on error.
ssize_t ReadFull(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool WriteAll(FileIo& io, int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            io.PWrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file with the same contents as far as its status tells: any write, truncation or
// change of attributes since moves the change time.
bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

// Opens that race with a rename over the path are tried again this often.
constexpr int kOpenAttempts = 5;

// Inode flags a rewritten file must keep (chattr's letters s u c S d A m j t C x P). Immutable
// and append-only files cannot be opened for writing in the first place.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                           FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

bool FlagsUnsupported(int error) {
    return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS;
}

// The names of a file's extended attributes (ACLs included). False with errno set on failure;
// a file system without extended attributes gives none.
bool XattrNames(int fd, std::vector<std::string>* names) {
    names->clear();
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return size == 0 || errno == ENOTSUP;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < buffer.size();) {
        const std::size_t len = std::strlen(buffer.data() + at);
        names->emplace_back(buffer.data() + at, len);
        at += len + 1;
    }
    return true;
}

bool XattrValue(int fd, const std::string& name, std::vector<std::uint8_t>* value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
        if (got >= 0) {
            value->resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives `to` exactly the extended attributes of `from`: the access ACL
// (system.posix_acl_access) travels with them. An attribute `to` got on its own (a default ACL
// of the folder) is removed. False with errno set when one cannot be copied or removed.
bool CopyXattrs(int from, int to) {
    std::vector<std::string> names, present;
    if (!XattrNames(from, &names) || !XattrNames(to, &present))
        return false;
    std::vector<std::uint8_t> value, existing;
    for (const std::string& name : names) {
        if (!XattrValue(from, name, &value))
            return false;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            // A value the new file already holds (a security label given at creation) will do.
            const int error = errno;
            if (!XattrValue(to, name, &existing) || existing != value) {
                errno = error;
                return false;
            }
        }
    }
    for (const std::string& name : present) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

// The value in the form the SDK hands out: a BOOL is 32 bits, whatever its size on disk.
Value MakeValue(std::uint16_t diskType, const std::uint8_t* data, std::size_t size,
                std::uint8_t* scratch) {
    Value v{TypeFromDisk(diskType), data, size};
    if (v.type == Type::Bool && size != 4 && size != 0) {
        bool set = false;
        for (std::size_t i = 0; i < size; ++i)
            set = set || data[i] != 0;
        SetLe32(scratch, set ? 1 : 0);
        v.data = scratch;
        v.size = 4;
    }
    return v;
}

std::u16string StoredName(const std::uint8_t* data, std::size_t size) {
    std::u16string name(NameUnits(data, size), u'\0');
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = Le16(data + 2 * i);
    return name;
}

} // namespace

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "no error";
    case Result::NotFound:
        return "no such attribute";
    case Result::OpenFailed:
        return "the file cannot be opened or read";
    case Result::NotAsf:
        return "not an ASF (Windows Media) file";
    case Result::Malformed:
        return "the ASF header is damaged";
    case Result::NotOpen:
        return "no file is open";
    case Result::ReadOnly:
        return "the attribute or file cannot be written";
    case Result::Signed:
        return "the header carries a digital signature and is not changed";
    case Result::Unsupported:
        return "this kind of value or header is not written";
    case Result::TooLarge:
        return "the value or name is too long for its place in the header";
    case Result::WriteFailed:
        return "the write failed; the file is unchanged";
    case Result::FileChanged:
        return "the file changed while it was being written; nothing was written";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::InUse:
        return "the file is in use by another program; nothing was written";
    case Result::NotRegularFile:
        return "not a regular file";
    case Result::HardLinked:
        return "the new tags do not fit in the header, and rewriting the file would split it "
               "from its other hard links; nothing was written";
    case Result::OwnerNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's owner and group; nothing was written";
    case Result::AttributesNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's extended attributes, access control list or flags; nothing was written";
    }
    return "unknown error";
}

const char* TypeName(Type type) {
    switch (type) {
    case Type::Dword:
        return "DWORD";
    case Type::String:
        return "STRING";
    case Type::Binary:
        return "BINARY";
    case Type::Bool:
        return "BOOL";
    case Type::Qword:
        return "QWORD";
    case Type::Word:
        return "WORD";
    case Type::Guid:
        return "GUID";
    case Type::Unknown:
        break;
    }
    return "UNKNOWN";
}

const char* PlaceName(Place place) {
    switch (place) {
    case Place::ContentDescription:
        return "ContentDescription";
    case Place::ExtendedContentDescription:
        return "ExtendedContentDescription";
    case Place::Metadata:
        return "Metadata";
    case Place::MetadataLibrary:
        return "MetadataLibrary";
    }
    return "";
}

// A Padding Object's body that stays on disk: its bytes are never needed. at is the offset in
// the header in memory where the body would follow the object's head.
struct Gap {
    std::size_t at;
    std::uint64_t size;
};

struct MetadataEditor::State {
    int fd = -1;
    Access access = Access::Read;
    std::string path;
    struct stat st {}; // when the header was read (for ReadWrite: under the lock)
    // The header in memory (first or large): every Padding Object whose body is a Gap is held
    // as its head alone, with the sizes of the header and of a Header Extension around it
    // reduced to match, so that it parses as it is.
    std::uint8_t* header;
    Layout layout;
    std::vector<Gap> gaps; // in order of at
    // Size fields of the header in memory that were reduced for the gaps (offset, length): on
    // disk they hold other bytes.
    std::vector<std::pair<std::size_t, std::size_t>> reduced;
    std::uint64_t fileHeaderSize = 0;   // the header's size in the file: layout's plus the gaps
    std::unique_ptr<HeaderModel> model; // the header with the changes made so far
    bool pending = false;               // a change succeeded since the last flush
    std::vector<std::uint8_t> large;
    std::uint8_t scratch[8];
    std::uint8_t first[kFirstRead]; // left uninitialised: it is read into at once
};

MetadataEditor::MetadataEditor() : io_(&g_posixIo) {}

MetadataEditor::~MetadataEditor() {
    Close();
}

void MetadataEditor::SetFileIo(FileIo* io) {
    io_ = io ? io : &g_posixIo;
}

void MetadataEditor::Close() {
    if (state_ && state_->fd >= 0)
        ::close(state_->fd); // also ends the lock of a ReadWrite open
    state_.reset();
}

Result MetadataEditor::LockFile(int fd, bool* waited) {
    *waited = false;
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (io_->Lock(fd) == 0)
            return Result::Ok;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            errno_ = errno;
            return Result::OpenFailed;
        }
        *waited = true;
        if (std::chrono::steady_clock::now() - start >= kLockWait)
            return Result::InUse;
        const struct timespec ts = {0, static_cast<long>(pause.count()) * 1000};
        ::nanosleep(&ts, nullptr);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

Result MetadataEditor::OpenRegularFile(const std::string& path, Access access, int* fd,
                                       struct stat* st) {
    // O_NONBLOCK: should the path turn into a FIFO between the two looks, the open must not
    // hang; on a regular file it changes nothing.
    const int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (access == Access::ReadWrite ? O_RDWR : O_RDONLY);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // What the path names is looked at before it is opened: opening a FIFO or a device has
        // effects of its own (a FIFO's writer is let through, a tape rewinds).
        struct stat named;
        if (::stat(path.c_str(), &named) != 0) {
            errno_ = errno;
            return Result::OpenFailed;
        }
        if (!S_ISREG(named.st_mode))
            return Result::NotRegularFile;
        // A write's own header read is no access to the contents: O_NOATIME (allowed to the
        // owner) spares the inode an atime update, which otherwise follows every earlier write.
        // The user id is asked once: should it change later, the open without the flag below
        // still follows a refusal.
        static const uid_t euid = ::geteuid();
        const bool noAtime = access == Access::ReadWrite && named.st_uid == euid;
        int f = ::open(path.c_str(), flags | (noAtime ? O_NOATIME : 0));
        if (f < 0 && noAtime && errno == EPERM)
            f = ::open(path.c_str(), flags);
        if (f < 0) {
            errno_ = errno;
            return Result::OpenFailed;
        }
        bool waited = false;
        if (access == Access::ReadWrite) {
            const Result r = LockFile(f, &waited);
            if (r != Result::Ok) {
                ::close(f);
                return r;
            }
        }
        // After the lock, so that size and times are those of the header about to be read.
        if (::fstat(f, st) != 0) {
            errno_ = errno;
            ::close(f);
            return Result::OpenFailed;
        }
        if (!S_ISREG(st->st_mode)) {
            ::close(f);
            return Result::NotRegularFile;
        }
        bool same = SameFile(*st, named) && st->st_nlink > 0;
        if (same && waited) {
            // The writer waited for may have renamed a new file over the path meanwhile.
            struct stat now;
            same = ::stat(path.c_str(), &now) == 0 && SameFile(now, *st);
        }
        if (same) {
            *fd = f;
            return Result::Ok;
        }
        ::close(f); // replaced while being opened: open what the path names now
    }
    return Result::FileChanged;
}

Result MetadataEditor::Open(const std::string& path, Access access) {
    Close();
    errno_ = 0;
    // new, not make_unique: value-initialising would clear the 8 KiB buffer on every open.
    std::unique_ptr<State> s(new State);
    s->access = access;
    int fd = -1;
    const Result opened = OpenRegularFile(path, access, &fd, &s->st);
    if (opened != Result::Ok)
        return opened;
    s->fd = fd;
    if (access == Access::ReadWrite)
        s->path = path; // for the checks before a write
    state_ = std::move(s);
    State& st = *state_;
    const Result r = [&]() {
        const ssize_t got = ReadFull(st.fd, st.first, kFirstRead, 0);
        if (got < 0) {
            errno_ = errno;
            return Result::OpenFailed;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        if (n < kGuidSize || !GuidAt(st.first, kHeaderGuid))
            return Result::NotAsf;
        if (n < kHeaderObjectFixed)
            return Result::Malformed;
        const std::uint64_t headerSize = Le64(st.first + kObjectSizeOffset);
        if (headerSize < kHeaderObjectFixed)
            return Result::Malformed;
        st.fileHeaderSize = headerSize;
        // The header and the fixed part of the Data Object that must follow it.
        if (headerSize <= n && n - headerSize >= kDataObjectFixed) {
            st.header = st.first;
        } else {
            if (n < kFirstRead)
                return Result::Malformed; // the file ends inside the header
            const Result large = ReadLargeHeader(n);
            if (large != Result::Ok)
                return large;
        }
        if (!GuidAt(st.header + st.fileHeaderSize - GapBytes(), kDataGuid))
            return Result::Malformed;
        return ParseHeader(st.header, static_cast<std::size_t>(headerSize - GapBytes()),
                           &st.layout);
    }();
    if (r != Result::Ok)
        Close();
    return r;
}

std::uint64_t MetadataEditor::GapBytes() const {
    std::uint64_t sum = 0;
    for (const Gap& g : state_->gaps)
        sum += g.size;
    return sum;
}

Result MetadataEditor::ReadLargeHeader(std::size_t n) {
    State& st = *state_;
    const std::uint64_t headerSize = st.fileHeaderSize;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st.st_size);
    if (fileSize < kDataObjectFixed || headerSize > fileSize - kDataObjectFixed)
        return Result::Malformed;
    // Bytes at a file offset: from the first read where it has them, the rest read now.
    auto read = [&](std::uint64_t at, std::size_t size, std::uint8_t* to) {
        std::size_t done = 0;
        if (at < n) {
            done = static_cast<std::size_t>(std::min<std::uint64_t>(size, n - at));
            std::memcpy(to, st.first + at, done);
        }
        if (done == size)
            return true;
        const ssize_t got = ReadFull(st.fd, to + done, size - done, static_cast<off_t>(at + done));
        if (got < 0)
            errno_ = errno;
        return got == static_cast<ssize_t>(size - done);
    };
    std::vector<std::uint8_t>& mem = st.large;
    mem.clear();
    auto load = [&](std::uint64_t at, std::uint64_t size) {
        if (size > kMaxHeaderSize - mem.size())
            return Result::Malformed; // headers beyond this are refused, not read into memory
        const std::size_t from = mem.size();
        mem.resize(from + static_cast<std::size_t>(size));
        return read(at, static_cast<std::size_t>(size), mem.data() + from) ? Result::Ok
                                                                           : Result::Malformed;
    };
    // A Padding Object: its head alone, sized as if it had no body.
    auto padding = [&](const ChildObject& c) {
        const Result r = load(c.offset, kObjectHeaderSize);
        if (r != Result::Ok)
            return r;
        if (c.size > kObjectHeaderSize) {
            const std::size_t field = mem.size() - kObjectHeaderSize + kObjectSizeOffset;
            SetLe64(mem.data() + field, kObjectHeaderSize);
            st.reduced.emplace_back(field, 8);
            st.gaps.push_back({mem.size(), c.size - kObjectHeaderSize});
        }
        return Result::Ok;
    };
    std::uint8_t head[kObjectHeaderSize];
    auto readHead = [&](std::uint64_t at) -> const std::uint8_t* {
        return read(at, kObjectHeaderSize, head) ? head : nullptr;
    };
    Result r = load(0, kHeaderObjectFixed);
    if (r != Result::Ok)
        return r;
    r = WalkObjects(kHeaderObjectFixed, headerSize, readHead, [&](const ChildObject& c) {
        if (GuidAt(c.head, kPaddingGuid))
            return padding(c);
        if (!GuidAt(c.head, kHeaderExtensionGuid) || c.size < kHeaderExtensionFixed)
            return load(c.offset, c.size);
        const std::size_t start = mem.size();
        Result nested = load(c.offset, kHeaderExtensionFixed);
        if (nested != Result::Ok)
            return nested;
        if (Le32(mem.data() + start + kHeaderExtensionDataSizeOffset) ==
            c.size - kHeaderExtensionFixed) {
            nested = WalkObjects(c.offset + kHeaderExtensionFixed, c.offset + c.size, readHead,
                                 [&](const ChildObject& inner) {
                                     return GuidAt(inner.head, kPaddingGuid)
                                                ? padding(inner)
                                                : load(inner.offset, inner.size);
                                 });
            if (nested == Result::Ok) {
                const std::uint64_t size = mem.size() - start;
                if (size != c.size) {
                    SetLe64(mem.data() + start + kObjectSizeOffset, size);
                    SetLe32(mem.data() + start + kHeaderExtensionDataSizeOffset,
                            static_cast<std::uint32_t>(size - kHeaderExtensionFixed));
                    st.reduced.emplace_back(start + kObjectSizeOffset, 8);
                    st.reduced.emplace_back(start + kHeaderExtensionDataSizeOffset, 4);
                }
                return Result::Ok;
            }
            if (nested != Result::Malformed)
                return nested;
        }
        // Not a well-formed extension: held whole, as it is, for the parser to judge.
        mem.resize(start);
        std::erase_if(st.gaps, [start](const Gap& g) { return g.at > start; });
        std::erase_if(st.reduced, [start](const auto& f) { return f.first >= start; });
        return load(c.offset, c.size);
    });
    if (r != Result::Ok)
        return r;
    if (mem.size() != headerSize) {
        SetLe64(mem.data() + kObjectSizeOffset, mem.size());
        st.reduced.emplace_back(kObjectSizeOffset, 8);
    }
    // The Data Object's GUID, placed where the header in memory ends.
    const std::size_t end = mem.size();
    mem.resize(end + kGuidSize);
    if (!read(headerSize, kGuidSize, mem.data() + end))
        return Result::Malformed;
    st.header = mem.data();
    return Result::Ok;
}

Result MetadataEditor::GetAttributeByName(std::uint16_t stream, std::u16string_view name,
                                          Value* value) {
    if (!state_)
        return Result::NotOpen;
    State& st = *state_;
    const Layout& layout = st.layout;
    const std::uint8_t* header = st.header;
    if (name == u"Duration") {
        std::uint64_t duration;
        if (stream != 0 || !ComputeDuration(header, layout, &duration))
            return Result::NotFound;
        SetLe64(st.scratch, duration);
        *value = {Type::Qword, st.scratch, 8};
        return Result::Ok;
    }
    if (name == u"Bitrate") {
        if (stream != 0)
            return Result::NotFound;
        SetLe32(st.scratch, ComputeBitrate(header, layout));
        *value = {Type::Dword, st.scratch, 4};
        return Result::Ok;
    }
    if (const int field = ContentDescriptionIndex(name); field >= 0) {
        if (stream != 0 || !layout.contentDescription.present())
            return Result::NotFound;
        const std::uint8_t* data;
        std::size_t size;
        ContentDescriptionField(header + layout.contentDescription.offset, field, &data, &size);
        if (size == 0)
            return Result::NotFound;
        *value = {Type::String, data, size};
        return Result::Ok;
    }
    bool found = false;
    auto match = [&](const RawRecord& r) {
        if (r.stream != stream || !NameEquals(r.name, r.nameSize, name))
            return true;
        *value = MakeValue(r.diskType, r.value, r.valueSize, st.scratch);
        found = true;
        return false;
    };
    if (stream == 0 && layout.extendedContentDescription.present()) {
        const ObjectRef& o = layout.extendedContentDescription;
        WalkRecords(header + o.offset, o.size, Place::ExtendedContentDescription, match);
    }
    if (!found && layout.metadata.present())
        WalkRecords(header + layout.metadata.offset, layout.metadata.size, Place::Metadata, match);
    if (!found && layout.metadataLibrary.present()) {
        const ObjectRef& o = layout.metadataLibrary;
        WalkRecords(header + o.offset, o.size, Place::MetadataLibrary, match);
    }
    return found ? Result::Ok : Result::NotFound;
}

Result MetadataEditor::SetAttribute(std::uint16_t stream, std::u16string_view name, Type type,
                                    const std::uint8_t* value, std::size_t size) {
    if (!state_)
        return Result::NotOpen;
    State& st = *state_;
    if (st.access != Access::ReadWrite || name == u"Duration" || name == u"Bitrate")
        return Result::ReadOnly;
    if (stream != 0 || type != Type::String || size % 2 != 0)
        return Result::Unsupported;
    if (st.layout.digitalSignature)
        return Result::Signed;
    if (st.layout.duplicates)
        return Result::Unsupported;
    if (!st.model)
        st.model = std::make_unique<HeaderModel>(st.header, st.layout);
    const Result r = st.model->SetString(name, value, size);
    st.pending = st.pending || r == Result::Ok;
    return r;
}

Result MetadataEditor::Flush() {
    return Write(true);
}

Result MetadataEditor::FlushAndClose() {
    const Result r = Write(false);
    Close();
    return r;
}

Result MetadataEditor::Write(bool keepOpen) {
    if (!state_)
        return Result::NotOpen;
    State& st = *state_;
    if (!st.pending)
        return Result::Ok;
    if (st.access != Access::ReadWrite)
        return Result::ReadOnly;
    errno_ = 0;

    std::vector<std::uint8_t> header;
    std::vector<std::size_t> filePropertiesAt;
    Result r = st.model->Build(&header, &filePropertiesAt);
    if (r != Result::Ok)
        return r;

    // Under the lock nobody who locks can have written; this catches those who do not: the path
    // must still name the open file, with the size and times it had when the header was read.
    struct stat now;
    if (::stat(st.path.c_str(), &now) != 0) {
        errno_ = errno;
        return Result::FileChanged;
    }
    if (!Unchanged(now, st.st))
        return Result::FileChanged;
    const std::uint64_t oldSize = st.fileHeaderSize;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(now.st_size);
    const std::uint64_t tail = fileSize - oldSize;
    const std::uint64_t unpadded = header.size();
    const bool inPlace = unpadded == oldSize || unpadded + kObjectHeaderSize <= oldSize;
    const std::uint64_t padding = inPlace ? oldSize - unpadded : kGrowthPadding;
    const std::uint64_t newSize = FinishHeader(header, filePropertiesAt, padding, tail);

    // What is written must read back: a fault of this writer never reaches the file. The
    // check reads the header as it is kept in memory, the padding's body left out.
    std::vector<std::uint8_t> kept = header;
    if (padding > kObjectHeaderSize) {
        SetLe64(kept.data() + unpadded + kObjectSizeOffset, kObjectHeaderSize);
        SetLe64(kept.data() + kObjectSizeOffset, kept.size());
    }
    Layout check;
    if (ParseHeader(kept.data(), kept.size(), &check) != Result::Ok)
        return Result::Unsupported;

    r = inPlace ? WriteInPlace(header) : WriteNewFile(header, newSize, tail, now);
    if (r != Result::Ok || !keepOpen)
        return r;

    // The editor now describes the file as written.
    st.model.reset();
    st.pending = false;
    st.gaps.clear();
    st.reduced.clear();
    if (padding > kObjectHeaderSize) {
        st.gaps.push_back({kept.size(), padding - kObjectHeaderSize});
        st.reduced.emplace_back(kObjectSizeOffset, 8);
        st.reduced.emplace_back(unpadded + kObjectSizeOffset, 8);
    }
    st.large = std::move(kept);
    st.header = st.large.data();
    st.layout = check;
    st.fileHeaderSize = newSize;
    if (::fstat(st.fd, &st.st) != 0)
        st.st = {};
    return Result::Ok;
}

namespace {

// A stretch of the file an in-place write changes: the new bytes and the old ones (to put back
// if the write fails).
struct Patch {
    std::uint64_t at;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> old;
};

// First and last+1 offset in [0, size) where a and b differ; begin == end if they do not. Equal
// 64-byte blocks are skipped with memcmp first: most of a header (tags, padding) is unchanged,
// and comparing it byte by byte was a large part of the cost of an in-place write.
void Differing(const std::uint8_t* a, const std::uint8_t* b, std::size_t size, std::size_t* begin,
               std::size_t* end) {
    std::size_t lo = 0, hi = size;
    constexpr std::size_t kBlock = 64;
    while (hi - lo >= kBlock && std::memcmp(a + lo, b + lo, kBlock) == 0)
        lo += kBlock;
    while (hi - lo >= kBlock && std::memcmp(a + hi - kBlock, b + hi - kBlock, kBlock) == 0)
        hi -= kBlock;
    while (lo < hi && a[lo] == b[lo])
        ++lo;
    while (hi > lo && a[hi - 1] == b[hi - 1])
        --hi;
    *begin = lo;
    *end = hi;
}

} // namespace

Result MetadataEditor::WriteInPlace(const std::vector<std::uint8_t>& header) {
    State& st = *state_;
    // The file's header from 0 to fileHeaderSize, new: header's bytes, then zeros (the new
    // padding's body). Old: the header in memory, in pieces between the gaps, whose bytes stay
    // unknown. Written: every byte that differs from a known old one, and the new bytes that
    // land on an old gap; a gap that ends up inside the new padding stays as it is.
    const std::uint64_t size = st.fileHeaderSize;
    const std::uint64_t newBytes = header.size();
    static const std::uint8_t kZeros[4096] = {};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> marked;
    auto mark = [&marked](std::uint64_t begin, std::uint64_t end) {
        if (begin < end)
            marked.emplace_back(begin, end);
    };
    auto compare = [&](std::uint64_t fileAt, const std::uint8_t* old, std::uint64_t length) {
        // Against the new header's bytes, then against the zeros of its padding.
        std::uint64_t done = 0;
        while (done < length) {
            const std::uint64_t at = fileAt + done;
            std::uint64_t n;
            const std::uint8_t* fresh;
            if (at < newBytes) {
                n = std::min(length - done, newBytes - at);
                fresh = header.data() + at;
            } else {
                n = std::min<std::uint64_t>(length - done, sizeof kZeros);
                fresh = kZeros;
            }
            std::size_t b, e;
            Differing(fresh, old + done, static_cast<std::size_t>(n), &b, &e);
            if (b < e)
                mark(at + b, at + e);
            done += n;
        }
    };
    std::uint64_t memAt = 0, fileAt = 0;
    for (const Gap& g : st.gaps) {
        compare(fileAt, st.header + memAt, g.at - memAt);
        fileAt += g.at - memAt;
        memAt = g.at;
        // A gap: the part the new header's bytes reach is written.
        mark(fileAt, std::min(fileAt + g.size, std::max(fileAt, newBytes)));
        fileAt += g.size;
    }
    compare(fileAt, st.header + memAt, size - fileAt);
    // The reduced size fields differ from the disk whatever memory says: always written. In
    // the file each lies after the gaps before it in memory: one pass over both in offset order
    // (a header of many small padding objects has as many gaps as fields).
    std::vector<std::pair<std::size_t, std::size_t>> fields = st.reduced;
    std::sort(fields.begin(), fields.end());
    std::uint64_t shift = 0;
    std::size_t gap = 0;
    for (const auto& [at, length] : fields) {
        for (; gap < st.gaps.size() && st.gaps[gap].at <= at; ++gap)
            shift += st.gaps[gap].size;
        mark(at + shift, at + shift + length);
    }
    if (marked.empty())
        return Result::Ok;
    // Close stretches become one write: rewriting a few equal bytes is cheaper than a call.
    std::sort(marked.begin(), marked.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dirty;
    for (const auto& m : marked) {
        if (!dirty.empty() && m.first <= dirty.back().second + sizeof kZeros)
            dirty.back().second = std::max(dirty.back().second, m.second);
        else
            dirty.push_back(m);
    }

    std::vector<Patch> patches;
    for (const auto& [begin, end] : dirty) {
        Patch p{begin, std::vector<std::uint8_t>(static_cast<std::size_t>(end - begin), 0), {}};
        if (begin < newBytes) {
            const std::uint64_t n = std::min(end, newBytes) - begin;
            std::memcpy(p.bytes.data(), header.data() + begin, static_cast<std::size_t>(n));
        }
        // The old bytes from memory where known, else from the file.
        p.old.resize(p.bytes.size());
        if (st.gaps.empty()) {
            std::memcpy(p.old.data(), st.header + begin, p.old.size());
        } else if (ReadFull(st.fd, p.old.data(), p.old.size(), static_cast<off_t>(begin)) !=
                   static_cast<ssize_t>(p.old.size())) {
            errno_ = errno;
            return Result::WriteFailed;
        }
        patches.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const Patch& p = patches[i];
        if (WriteAll(*io_, st.fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.at)))
            continue;
        errno_ = errno;
        // Part of the range may have been written: put the original bytes back.
        bool restored = true;
        for (std::size_t j = 0; j <= i; ++j) {
            const Patch& q = patches[j];
            restored =
                WriteAll(*io_, st.fd, q.old.data(), q.old.size(), static_cast<off_t>(q.at)) &&
                restored;
        }
        return restored ? Result::WriteFailed : Result::Damaged;
    }
    return Result::Ok;
}

Result MetadataEditor::WriteNewFile(const std::vector<std::uint8_t>& header,
                                    std::uint64_t headerSize, std::uint64_t tail,
                                    const struct stat& now) {
    State& st = *state_;
    // Another name of the file would keep the old bytes: the names would part silently.
    if (now.st_nlink > 1)
        return Result::HardLinked;
    int flags = 0;
    bool haveFlags = ::ioctl(st.fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (!haveFlags && !FlagsUnsupported(errno)) {
        errno_ = errno;
        return Result::WriteFailed;
    }
    if (haveFlags && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return Result::AttributesNotKept;

    // Rename onto the file a symbolic link points to, never over the link itself.
    std::string target = st.path;
    struct stat link;
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real) {
            errno_ = errno;
            return Result::WriteFailed;
        }
        target = real;
        std::free(real);
    }
    const std::size_t slash = target.rfind('/');
    std::string temp = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    temp += "/.tagwright-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        errno_ = errno;
        return Result::WriteFailed;
    }
    auto fail = [&](Result result) {
        errno_ = errno_ ? errno_ : errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return result;
    };
    errno_ = 0;
    // Locked before it takes the file's name, so that the lock goes on covering the path.
    if (io_->Lock(fd) != 0)
        return fail(Result::WriteFailed);
    // Flags first: some (no copy-on-write, compression) only take effect on an empty file.
    if (haveFlags) {
        int fresh = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &fresh) != 0)
            return fail(Result::AttributesNotKept);
        const int wanted = (fresh & ~kKeptFlags) | (flags & kKeptFlags);
        if (wanted != fresh) {
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &wanted);
            if (::ioctl(fd, FS_IOC_GETFLAGS, &fresh) != 0 ||
                (fresh & kKeptFlags) != (flags & kKeptFlags))
                return fail(Result::AttributesNotKept);
        }
    }

    // The header with its padding's body (zeros), in one write.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(headerSize), 0);
    std::memcpy(whole.data(), header.data(), header.size());
    if (!WriteAll(*io_, fd, whole.data(), whole.size(), 0))
        return fail(Result::WriteFailed);
    std::uint64_t written = headerSize;

    // The bytes after the header, copied unchanged; holes stay holes.
    const std::uint64_t from = st.fileHeaderSize;
    const std::uint64_t end = from + tail;
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(tail, kCopyChunk));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunk ? chunk : 1]);
    for (std::uint64_t pos = from; pos < end;) {
        std::uint64_t dataAt = pos, holeAt = end;
        const off_t data = ::lseek(st.fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole remains
        if (data >= 0) {
            dataAt = static_cast<std::uint64_t>(data);
            const off_t hole = ::lseek(st.fd, data, SEEK_HOLE);
            if (hole >= 0)
                holeAt = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), end);
        } else if (errno != EINVAL && errno != ENOTSUP) {
            return fail(Result::WriteFailed);
        }
        if (dataAt >= end)
            break;
        for (std::uint64_t at = dataAt; at < holeAt;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(holeAt - at, chunk));
            const ssize_t n = ReadFull(st.fd, buffer.get(), want, static_cast<off_t>(at));
            if (n < 0)
                return fail(Result::WriteFailed);
            if (static_cast<std::size_t>(n) != want) {
                errno = 0;
                return fail(Result::FileChanged);
            }
            if (!WriteAll(*io_, fd, buffer.get(), want, static_cast<off_t>(at - from + headerSize)))
                return fail(Result::WriteFailed);
            at += want;
            written = at - from + headerSize;
        }
        pos = holeAt;
    }
    // A hole at the end: the size without writing it.
    if (written < headerSize + tail && ::ftruncate(fd, static_cast<off_t>(headerSize + tail)) != 0)
        return fail(Result::WriteFailed);

    // Owner and group as they were, or no replacement: a member of the file's group (or of its
    // ACL) would otherwise take the file over and lock its owner out. Owner first: changing it
    // may clear set-id bits that the mode then restores.
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return fail(Result::WriteFailed);
    if ((made.st_uid != st.st.st_uid || made.st_gid != st.st.st_gid) &&
        ::fchown(fd, st.st.st_uid, st.st.st_gid) != 0)
        return fail(Result::OwnerNotKept);
    if (!CopyXattrs(st.fd, fd))
        return fail(Result::AttributesNotKept);
    // After the ACL: a mode set on a file with an ACL sets its mask from the group bits, which
    // are the original's mask already.
    if (::fchmod(fd, st.st.st_mode & 07777) != 0)
        return fail(Result::WriteFailed);
    if (::fstat(fd, &made) != 0)
        return fail(Result::WriteFailed);
    if (made.st_mode != st.st.st_mode || made.st_uid != st.st.st_uid ||
        made.st_gid != st.st.st_gid) {
        errno = EPERM;
        return fail(Result::OwnerNotKept);
    }
    if (io_->Sync(fd) != 0)
        return fail(Result::WriteFailed);
    // What another program wrote during the copy would be lost with the old file.
    struct stat current;
    if (::stat(target.c_str(), &current) != 0 || !Unchanged(current, st.st)) {
        errno = 0;
        return fail(Result::FileChanged);
    }
    if (io_->Rename(temp.c_str(), target.c_str()) != 0)
        return fail(Result::WriteFailed);
    ::close(st.fd); // the replaced file
    st.fd = fd;
    return Result::Ok;
}

Result MetadataEditor::GetAttributes(std::vector<Attribute>* attributes) const {
    attributes->clear();
    if (!state_)
        return Result::NotOpen;
    const State& st = *state_;
    const Layout& layout = st.layout;
    std::uint8_t scratch[8];
    if (layout.contentDescription.present()) {
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t* data;
            std::size_t size;
            ContentDescriptionField(st.header + layout.contentDescription.offset, i, &data, &size);
            if (size == 0)
                continue;
            const std::u16string_view name = kContentDescriptionNames[i];
            attributes->push_back({Place::ContentDescription, 0, 0, std::u16string(name),
                                   Type::String, std::vector<std::uint8_t>(data, data + size)});
        }
    }
    auto add = [&](const RawRecord& r) {
        const Value v = MakeValue(r.diskType, r.value, r.valueSize, scratch);
        attributes->push_back({r.place, r.stream, r.language, StoredName(r.name, r.nameSize),
                               v.type, std::vector<std::uint8_t>(v.data, v.data + v.size)});
        return true;
    };
    for (auto [ref, place] :
         {std::pair{layout.extendedContentDescription, Place::ExtendedContentDescription},
          std::pair{layout.metadata, Place::Metadata},
          std::pair{layout.metadataLibrary, Place::MetadataLibrary}}) {
        if (ref.present())
            WalkRecords(st.header + ref.offset, ref.size, place, add);
    }
    return Result::Ok;
}

Result MetadataEditor::GetHeaderInfo(HeaderInfo* info) const {
    *info = HeaderInfo{};
    if (!state_)
        return Result::NotOpen;
    const State& st = *state_;
    const std::uint8_t* fp = st.header + st.layout.fileProperties.offset;
    info->headerSize = st.fileHeaderSize;
    info->paddingSize = st.layout.paddingSize + GapBytes();
    struct stat now;
    if (::fstat(st.fd, &now) == 0)
        info->fileSize = static_cast<std::uint64_t>(now.st_size);
    info->storedFileSize = Le64(fp + kFileSizeOffset);
    info->broadcast = (Le32(fp + kFlagsOffset) & 1) != 0;
    info->hasDuration = ComputeDuration(st.header, st.layout, &info->duration);
    info->bitrate = ComputeBitrate(st.header, st.layout);
    info->digitalSignature = st.layout.digitalSignature;
    return Result::Ok;
}

} // namespace asf
