#include "platform/asf/metadata_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

bool Unchanged(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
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

struct MetadataEditor::State {
    int fd = -1;
    Access access = Access::Read;
    std::string path;
    struct stat st {};    // at Open, for ReadWrite
    std::uint8_t* header; // first or large
    Layout layout;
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
        ::close(state_->fd);
    state_.reset();
}

Result MetadataEditor::Open(const std::string& path, Access access) {
    Close();
    errno_ = 0;
    // new, not make_unique: value-initialising would clear the 8 KiB buffer on every open.
    std::unique_ptr<State> s(new State);
    s->access = access;
    // O_NONBLOCK: a FIFO that happens to carry a .wma name must not hang the open.
    const int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (access == Access::ReadWrite ? O_RDWR : O_RDONLY);
    s->fd = ::open(path.c_str(), flags);
    if (s->fd < 0) {
        errno_ = errno;
        return Result::OpenFailed;
    }
    state_ = std::move(s);
    State& st = *state_;
    const Result r = [&]() {
        bool haveStat = false;
        if (access == Access::ReadWrite) {
            if (::fstat(st.fd, &st.st) != 0) {
                errno_ = errno;
                return Result::OpenFailed;
            }
            if (!S_ISREG(st.st.st_mode)) {
                errno_ = EINVAL;
                return Result::OpenFailed;
            }
            haveStat = true;
            st.path = path;
        }
        const ssize_t got = ReadFull(st.fd, st.first, kFirstRead, 0);
        if (got < 0) {
            errno_ = errno;
            return Result::OpenFailed;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        if (n < 16 || !GuidAt(st.first, kHeaderGuid))
            return Result::NotAsf;
        if (n < kHeaderObjectFixed)
            return Result::Malformed;
        const std::uint64_t headerSize = Le64(st.first + 16);
        if (headerSize < kHeaderObjectFixed || headerSize > kMaxHeaderSize)
            return Result::Malformed;
        // The header and the fixed part of the Data Object that must follow it.
        const std::size_t need = static_cast<std::size_t>(headerSize) + kDataObjectFixed;
        st.header = st.first;
        if (need > n) {
            if (n < kFirstRead)
                return Result::Malformed; // the file ends inside the header
            if (!haveStat && ::fstat(st.fd, &st.st) != 0) {
                errno_ = errno;
                return Result::OpenFailed;
            }
            // Never allocate more than the file holds.
            if (st.st.st_size < 0 || static_cast<std::uint64_t>(st.st.st_size) < need)
                return Result::Malformed;
            st.large.resize(need);
            std::memcpy(st.large.data(), st.first, n);
            const ssize_t more =
                ReadFull(st.fd, st.large.data() + n, need - n, static_cast<off_t>(n));
            if (more < 0) {
                errno_ = errno;
                return Result::OpenFailed;
            }
            if (static_cast<std::size_t>(more) != need - n)
                return Result::Malformed;
            st.header = st.large.data();
        }
        if (!GuidAt(st.header + headerSize, kDataGuid))
            return Result::Malformed;
        return ParseHeader(st.header, static_cast<std::size_t>(headerSize), &st.layout);
    }();
    if (r != Result::Ok)
        Close();
    return r;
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

    struct stat now;
    if (::fstat(st.fd, &now) != 0) {
        errno_ = errno;
        return Result::WriteFailed;
    }
    if (!Unchanged(now, st.st))
        return Result::FileChanged;
    const std::uint64_t oldSize = st.layout.headerSize;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(now.st_size);
    const std::uint64_t tail = fileSize - oldSize;
    const std::uint64_t unpadded = header.size();
    const bool inPlace = unpadded == oldSize || unpadded + kObjectHeaderSize <= oldSize;
    FinishHeader(header, filePropertiesAt, inPlace ? oldSize - unpadded : kGrowthPadding, tail);

    // What is written must read back: a fault of this writer never reaches the file.
    Layout check;
    if (ParseHeader(header.data(), header.size(), &check) != Result::Ok)
        return Result::Unsupported;

    r = inPlace ? WriteInPlace(header) : WriteNewFile(header, tail);
    if (r != Result::Ok)
        return r;

    // The editor now describes the file as written.
    st.model.reset();
    st.pending = false;
    st.large = std::move(header);
    st.header = st.large.data();
    st.layout = check;
    if (::fstat(st.fd, &st.st) != 0)
        st.st = {};
    return Result::Ok;
}

Result MetadataEditor::WriteInPlace(const std::vector<std::uint8_t>& header) {
    State& st = *state_;
    const std::uint8_t* old = st.header;
    // Only the bytes that differ are written: usually a few hundred, one pwrite. Equal 64-byte
    // blocks are skipped with memcmp first: most of a header (tags, padding) is unchanged, and
    // comparing it byte by byte was a large part of the cost of an in-place write.
    std::size_t begin = 0;
    std::size_t end = header.size();
    constexpr std::size_t kBlock = 64;
    while (end - begin >= kBlock && std::memcmp(&header[begin], old + begin, kBlock) == 0)
        begin += kBlock;
    while (end - begin >= kBlock &&
           std::memcmp(&header[end - kBlock], old + end - kBlock, kBlock) == 0)
        end -= kBlock;
    while (begin < end && header[begin] == old[begin])
        ++begin;
    while (end > begin && header[end - 1] == old[end - 1])
        --end;
    if (begin == end)
        return Result::Ok;
    const off_t at = static_cast<off_t>(begin);
    if (WriteAll(*io_, st.fd, header.data() + begin, end - begin, at))
        return Result::Ok;
    errno_ = errno;
    // Part of the range may have been written: put the original bytes back.
    if (WriteAll(*io_, st.fd, old + begin, end - begin, at))
        return Result::WriteFailed;
    return Result::Damaged;
}

Result MetadataEditor::WriteNewFile(const std::vector<std::uint8_t>& header, std::uint64_t tail) {
    State& st = *state_;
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
    if (!WriteAll(*io_, fd, header.data(), header.size(), 0))
        return fail(Result::WriteFailed);

    // The bytes after the header, copied unchanged.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(tail, kCopyChunk));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunk ? chunk : 1]);
    std::uint64_t copied = 0;
    while (copied < tail) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(tail - copied, chunk));
        const ssize_t n =
            ReadFull(st.fd, buffer.get(), want, static_cast<off_t>(st.layout.headerSize + copied));
        if (n < 0)
            return fail(Result::WriteFailed);
        if (static_cast<std::size_t>(n) != want) {
            errno = 0;
            return fail(Result::FileChanged);
        }
        if (!WriteAll(*io_, fd, buffer.get(), want, static_cast<off_t>(header.size() + copied)))
            return fail(Result::WriteFailed);
        copied += want;
    }

    // Owner first: changing it may clear set-id bits that the mode then restores. A user who
    // may not give the file away keeps it as their own.
    if (st.st.st_uid != ::geteuid() || st.st.st_gid != ::getegid()) {
        if (::fchown(fd, st.st.st_uid, st.st.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st.st_gid);
    }
    if (::fchmod(fd, st.st.st_mode & 07777) != 0)
        return fail(Result::WriteFailed);
    if (io_->Sync(fd) != 0)
        return fail(Result::WriteFailed);
    struct stat current;
    if (::stat(target.c_str(), &current) != 0 || !SameFile(current, st.st)) {
        errno = 0;
        return fail(Result::FileChanged);
    }
    if (io_->Rename(temp.c_str(), target.c_str()) != 0)
        return fail(Result::WriteFailed);
    ::close(st.fd);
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
    info->headerSize = st.layout.headerSize;
    info->paddingSize = st.layout.paddingSize;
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
