#include "platform/id3/id3.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/fs/safe_write.h"
#include "platform/id3/id3v1.h"
#include "platform/id3/id3v2_tag.h"
#include "platform/id3/mpeg_audio.h"
#include "platform/id3/mpeg_format.h"

namespace id3 {

using detail::kV1Size;

namespace {

// What a read takes at once from the start of the file: the tag's frame headers and the
// fields' bodies of nearly every file, and the first audio frames after a small tag (the
// layout search reads 64 KiB and 4 KiB more from where it starts, here served from this).
constexpr std::size_t kHeadRead = 65536 + 4096;
// An in-place write changes bytes of one aligned block of this size only: a block is written
// whole or not at all, so a kill leaves the old file or the new one.
constexpr std::uint64_t kBlock = 4096;
// The largest stretch of a tag compared with its new bytes to find what really changes.
constexpr std::uint64_t kMaxCompare = std::uint64_t{1} << 20;

Result FromSafeWrite(safe_write::Error e) {
    switch (e) {
    case safe_write::Error::None:
        return Result::Ok;
    case safe_write::Error::OpenFailed:
        return Result::OpenFailed;
    case safe_write::Error::NotRegularFile:
        return Result::NotRegularFile;
    case safe_write::Error::InUse:
        return Result::InUse;
    case safe_write::Error::FileChanged:
        return Result::FileChanged;
    case safe_write::Error::WriteFailed:
        return Result::WriteFailed;
    case safe_write::Error::Damaged:
        return Result::Damaged;
    case safe_write::Error::HardLinked:
        return Result::HardLinked;
    case safe_write::Error::OwnerNotKept:
        return Result::OwnerNotKept;
    case safe_write::Error::AttributesNotKept:
        return Result::AttributesNotKept;
    }
    return Result::WriteFailed;
}

bool EqualNoCase(const char* a, std::string_view b) {
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

// The file read through one buffer of its first kHeadRead bytes; reads beyond it go to the
// file.
class Reader {
public:
    // Takes the file's first bytes into the buffer; false with errno set.
    bool Load(int fd, std::uint64_t fileSize) {
        fd_ = fd;
        head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeadRead, fileSize)));
        const ssize_t n = safe_write::ReadFull(fd_, head_.data(), head_.size(), 0);
        if (n < 0)
            return false;
        head_.resize(static_cast<std::size_t>(n));
        return true;
    }

    long long operator()(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
        if (size == 0)
            return 0;
        if (offset + size <= head_.size()) {
            std::memcpy(data, head_.data() + offset, size);
            return static_cast<long long>(size);
        }
        return safe_write::ReadFull(fd_, data, size, static_cast<off_t>(offset));
    }

    detail::ReadAt At() const {
        return [this](std::uint8_t* data, std::size_t size, std::uint64_t offset) {
            return (*this)(data, size, offset);
        };
    }

    // Exactly size bytes at offset; false with errno set (EIO at the end of the file).
    bool Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
        const long long n = (*this)(data, size, offset);
        if (n == static_cast<long long>(size))
            return true;
        if (n >= 0)
            errno = EIO;
        return false;
    }

private:
    int fd_ = -1;
    std::vector<std::uint8_t> head_;
};

// A file's parts as this layer sees them.
struct Inspected {
    detail::Layout layout;
    detail::V2Tag tag;
    std::array<std::uint8_t, kV1Size> v1{};
};

// Whether the bytes where the audio should begin (the file's start, or the end of its ID3v2
// tag) are the signature of another format: MPEG frames found inside a WAV, AIFF, FLAC, Ogg,
// MP4, Musepack, Monkey's Audio, WavPack or ASF file are not an MP3 to tag (a tag put in front
// would damage the file).
bool OtherFormat(const Reader& reader, std::uint64_t at) {
    std::uint8_t b[8] = {};
    if (reader(b, sizeof b, at) != static_cast<long long>(sizeof b))
        return false;
    static const char* const kSignatures[] = {"RIFF", "FORM", "fLaC", "OggS",
                                              "MPCK", "MAC ", "wvpk"};
    for (const char* s : kSignatures) {
        if (std::memcmp(b, s, 4) == 0)
            return true;
    }
    static const std::uint8_t kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    return std::memcmp(b, "MP+", 3) == 0 || std::memcmp(b + 4, "ftyp", 4) == 0 ||
           std::memcmp(b, kAsf, sizeof kAsf) == 0;
}

// Finds the layout, parses the ID3v2 tag and reads an ID3v1 tag. A file with a tag but no
// audio is NotMpeg when its tag walks, Malformed when not.
Result Inspect(const Reader& reader, std::uint64_t fileSize, Inspected* out, int* error) {
    const detail::ReadAt read = reader.At();
    const detail::LayoutResult found = detail::FindLayout(read, fileSize, &out->layout);
    if (found == detail::LayoutResult::ReadFailed || !detail::ParseV2(read, fileSize, &out->tag)) {
        *error = errno;
        return Result::OpenFailed;
    }
    if (found == detail::LayoutResult::NotMpeg)
        return Result::NotMpeg;
    if (found == detail::LayoutResult::NoAudio)
        return out->tag.present && !out->tag.walked ? Result::Malformed : Result::NotMpeg;
    if (out->layout.audioStart > out->layout.tagEnd && OtherFormat(reader, out->layout.tagEnd))
        return Result::NotMpeg;
    if (out->layout.hasV1 && !reader.Exact(out->v1.data(), kV1Size, fileSize - kV1Size)) {
        *error = errno;
        return Result::OpenFailed;
    }
    return Result::Ok;
}

// Opens the file (Mode::Write: under its lock) and inspects it.
Result OpenInspected(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                     safe_write::File* f, Reader* reader, Inspected* file, int* error) {
    const safe_write::Status s = f->Open(path, mode, ops);
    *error = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f->status().st_size);
    if (!reader->Load(f->fd(), fileSize)) {
        *error = errno;
        return Result::OpenFailed;
    }
    return Inspect(*reader, fileSize, file, error);
}

// The fields shown: the ID3v2 tag's, each absent one from an ID3v1 tag.
Fields Shown(const Inspected& file) {
    Fields fields = detail::V2Fields(file.tag);
    if (file.layout.hasV1) {
        const Fields v1 = detail::ReadV1(file.v1.data());
        for (int i = 0; i < kFieldCount; ++i) {
            const Field field = static_cast<Field>(i);
            if (fields[field].empty())
                fields[field] = v1[field];
        }
    }
    return fields;
}

int GenreByte(const std::string& value, const WriteOptions& options) {
    if (value.empty())
        return 255;
    const int number = GenreNumber(value);
    if (number >= 0)
        return number;
    if (options.genreNames != nullptr) {
        for (int i = 0; i < options.genreCount && i < 255; ++i) {
            if (options.genreNames[i] != nullptr && EqualNoCase(options.genreNames[i], value))
                return i;
        }
    }
    return 255;
}

// Whether a value given for a field is what the field shows already: the same text, or for
// a numeric genre the name the genre table gives it (what the window shows for it).
bool SameAsShown(Field field, const std::string& value, const std::string& shown,
                 const WriteOptions& options) {
    if (value == shown)
        return true;
    if (field != Field::Genre || options.genreNames == nullptr)
        return false;
    const int number = GenreNumber(shown);
    return number >= 0 && number < options.genreCount && options.genreNames[number] != nullptr &&
           value == options.genreNames[number];
}

bool FourDigits(const std::string& year) {
    return year.size() == 4 &&
           std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the ID3v2 tag has a frame of the field that a removal takes away.
bool HasFrames(const detail::V2Tag& tag, Field field) {
    return std::any_of(tag.frames.begin(), tag.frames.end(), [&](const detail::V2Frame& f) {
        return f.field == static_cast<int>(field) &&
               (field != Field::Comment || (f.decoded && f.emptyDescription));
    });
}

// A stretch of the file to change: offset, new bytes, and the old ones there.
struct Change {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes, old;
};

// The change of bytes over old at offset cut to the stretch that differs; false when nothing
// does.
bool Narrowed(std::uint64_t offset, const std::vector<std::uint8_t>& bytes,
              const std::vector<std::uint8_t>& old, Change* change) {
    std::size_t a = 0, b = bytes.size();
    while (a < b && bytes[a] == old[a])
        ++a;
    while (b > a && bytes[b - 1] == old[b - 1])
        --b;
    if (a == b)
        return false;
    change->offset = offset + a;
    change->bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(a),
                         bytes.begin() + static_cast<std::ptrdiff_t>(b));
    change->old.assign(old.begin() + static_cast<std::ptrdiff_t>(a),
                       old.begin() + static_cast<std::ptrdiff_t>(b));
    return true;
}

// When every change lies in one aligned block: the one patch of the stretch from the first
// changed byte to the last (the bytes between as they are). False otherwise, or with errno set
// when the bytes between cannot be read (*readFailed).
bool OneBlockPatch(const Reader& reader, const std::vector<Change>& changes,
                   safe_write::Patch* patch, bool* readFailed) {
    *readFailed = false;
    if (changes.empty())
        return false;
    std::uint64_t lo = UINT64_MAX, hi = 0;
    for (const Change& c : changes) {
        lo = std::min(lo, c.offset);
        hi = std::max(hi, c.offset + c.bytes.size());
    }
    if (lo / kBlock != (hi - 1) / kBlock)
        return false;
    patch->offset = lo;
    patch->old.resize(static_cast<std::size_t>(hi - lo));
    if (!reader.Exact(patch->old.data(), patch->old.size(), lo)) {
        *readFailed = true;
        return false;
    }
    patch->bytes = patch->old;
    for (const Change& c : changes)
        std::copy(c.bytes.begin(), c.bytes.end(),
                  patch->bytes.begin() + static_cast<std::ptrdiff_t>(c.offset - lo));
    return true;
}

// A file with other hard links cannot be replaced (the links would keep the old bytes). When
// its ID3v2 changes lie in one block and its ID3v1 change (the last of changes) in another, the
// two blocks are written in place, the ID3v2 tag's first: a kill between the two leaves the new
// ID3v2 tag beside the old ID3v1 one, every frame whole, where refusing would leave such a file
// unwritable. Any other spread of changes stays refused (HardLinked).
safe_write::Status WriteTagsApart(safe_write::File& f, const Reader& reader,
                                  const std::vector<Change>& changes, safe_write::FileOps& ops) {
    safe_write::Status refused;
    refused.error = safe_write::Error::HardLinked;
    const std::vector<Change> v2(changes.begin(), changes.end() - 1);
    const std::vector<Change> v1(changes.end() - 1, changes.end());
    std::vector<safe_write::Patch> patches(v2.empty() ? 1 : 2);
    bool readFailed = false;
    if (!OneBlockPatch(reader, v1, &patches.back(), &readFailed) ||
        (!v2.empty() && !OneBlockPatch(reader, v2, &patches.front(), &readFailed))) {
        if (readFailed) {
            refused.error = safe_write::Error::OpenFailed;
            refused.systemError = errno;
        }
        return refused;
    }
    safe_write::Status s = f.CheckUnchanged();
    if (s.ok())
        s = f.WritePatches(patches, ops);
    return s;
}

// Where a new tag of the old one's size may differ from it, in order: the new bytes, the
// frames kept at another place, and zero bytes where the old tag had none.
std::vector<std::pair<std::uint64_t, std::uint64_t>> CandidateRanges(const detail::V2Tag& old,
                                                                     const detail::NewTag& tag) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const auto add = [&](std::uint64_t a, std::uint64_t b) {
        if (a >= b)
            return;
        if (!ranges.empty() && ranges.back().second == a)
            ranges.back().second = b;
        else
            ranges.emplace_back(a, b);
    };
    const std::uint64_t zeroFrom = old.FileOffset(old.framesEnd);
    const std::uint64_t zeroTo = old.FileOffset(old.bodyEnd);
    for (const detail::Piece& p : tag.pieces) {
        const std::uint64_t end = p.at + p.size;
        if (p.kind == detail::Piece::Kind::Bytes ||
            (p.kind == detail::Piece::Kind::Kept && p.from != p.at)) {
            add(p.at, end);
        } else if (p.kind == detail::Piece::Kind::Zeros) {
            add(p.at, std::min(end, zeroFrom));
            add(std::max(p.at, zeroTo), end);
        }
    }
    return ranges;
}

// Whether the changes lie in more than one aligned block.
bool Spread(const std::vector<Change>& changes) {
    if (changes.empty())
        return false;
    const std::uint64_t first = changes.front().offset;
    const std::uint64_t last = changes.back().offset + changes.back().bytes.size() - 1;
    return first / kBlock != last / kBlock;
}

// The stretches where a new tag of the old one's size differs from it, compared range by
// range; false (with *spread) as soon as they lie in more than one block or a range is too
// long to compare, false with errno set when a read fails.
bool TagChanges(const Reader& reader, const detail::V2Tag& old, const detail::NewTag& tag,
                std::vector<Change>* changes, bool* spread) {
    *spread = false;
    const detail::ReadAt read = reader.At();
    for (const auto& [a, b] : CandidateRanges(old, tag)) {
        if (b - a > kMaxCompare) {
            *spread = true;
            return false;
        }
        std::vector<std::uint8_t> now(static_cast<std::size_t>(b - a)), next;
        if (!reader.Exact(now.data(), now.size(), a) ||
            !detail::Materialise(tag, read, a, b, &next))
            return false;
        Change c;
        if (Narrowed(a, next, now, &c))
            changes->push_back(std::move(c));
        if (Spread(*changes)) {
            *spread = true;
            return false;
        }
    }
    return true;
}

// Writes the changes. A removal (Remove: every value empty) takes away only what is there.
Result Apply(const std::string& path, const Changes& given, const WriteOptions& options,
             bool removal, int* systemError) {
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    safe_write::File f;
    Reader reader;
    Inspected file;
    Result r = OpenInspected(path, safe_write::Mode::Write, ops, &f, &reader, &file, systemError);
    if (r != Result::Ok)
        return r;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    safe_write::Status s;
    const detail::V2Tag& tag = file.tag;
    const detail::ReadAt read = reader.At();
    if (tag.present) {
        bool zero = false;
        if (!tag.walked)
            return Result::Malformed;
        if (!detail::PaddingIsZero(read, tag, &zero)) {
            *systemError = errno;
            return Result::OpenFailed;
        }
        if (!zero)
            return Result::Malformed;
    }

    // The last value given for each field, kept when it changes what the field shows.
    const Fields shown = Shown(file);
    const Fields v1 = file.layout.hasV1 ? detail::ReadV1(file.v1.data()) : Fields();
    std::vector<detail::FieldChange> changes;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field field = static_cast<Field>(i);
        const auto last = std::find_if(given.rbegin(), given.rend(),
                                       [&](const auto& c) { return c.first == field; });
        if (last == given.rend())
            continue;
        const bool differs = removal ? HasFrames(tag, field) || !v1[field].empty()
                                     : !SameAsShown(field, last->second, shown[field], options);
        if (differs)
            changes.emplace_back(field, last->second);
    }
    if (changes.empty())
        return Result::Ok;
    for (const auto& [field, value] : changes) {
        if (field == Field::Year && tag.present && tag.major < 4 && !value.empty() &&
            !FourDigits(value))
            return Result::YearNotStorable;
    }

    // The ID3v1 tag in step.
    std::vector<Change> patches;
    Change v1Change;
    bool v1Changed = false;
    if (file.layout.hasV1) {
        std::vector<std::uint8_t> bytes(file.v1.begin(), file.v1.end());
        for (const auto& [field, value] : changes)
            detail::SetV1(bytes.data(), field, value, GenreByte(value, options));
        v1Changed = Narrowed(fileSize - kV1Size, bytes,
                             std::vector<std::uint8_t>(file.v1.begin(), file.v1.end()), &v1Change);
    }

    // The ID3v2 tag: a file without one gets one (holding the ID3v1 values) unless the write
    // only takes values away.
    std::vector<detail::FieldChange> v2Changes = changes;
    if (!tag.present) {
        const bool adds = std::any_of(changes.begin(), changes.end(),
                                      [](const auto& c) { return !c.second.empty(); });
        v2Changes.clear();
        if (adds && !removal) {
            for (int i = 0; i < kFieldCount; ++i) {
                const Field field = static_cast<Field>(i);
                const auto change = std::find_if(changes.begin(), changes.end(),
                                                 [&](const auto& c) { return c.first == field; });
                const std::string& value = change != changes.end() ? change->second : v1[field];
                if (!value.empty())
                    v2Changes.emplace_back(field, value);
            }
        }
    }
    detail::NewTag newTag;
    bool replace = false;
    if (!v2Changes.empty()) {
        r = detail::BuildV2(tag, v2Changes, kGrowthPadding, read, &newTag);
        if (r != Result::Ok) {
            if (r == Result::OpenFailed)
                *systemError = errno;
            return r;
        }
        if (!tag.present || newTag.total != tag.total) {
            replace = true;
        } else {
            bool spread = false;
            if (!TagChanges(reader, tag, newTag, &patches, &spread)) {
                if (!spread) {
                    *systemError = errno;
                    return Result::OpenFailed;
                }
                replace = true;
            }
        }
    }
    if (v1Changed)
        patches.push_back(v1Change);
    if (!replace && patches.empty())
        return Result::Ok;

    safe_write::Patch patch;
    bool readFailed = false;
    if (!replace && OneBlockPatch(reader, patches, &patch, &readFailed)) {
        std::vector<safe_write::Patch> one{std::move(patch)};
        s = f.CheckUnchanged();
        if (s.ok())
            s = f.WritePatches(one, ops);
        *systemError = s.systemError;
        return FromSafeWrite(s.error);
    }
    if (readFailed) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    std::vector<std::uint8_t> prefix;
    safe_write::Replacement replacement;
    replacement.tailFrom = 0;
    if (!v2Changes.empty()) {
        if (!detail::Materialise(newTag, read, 0, newTag.total, &prefix)) {
            *systemError = errno;
            return Result::OpenFailed;
        }
        replacement.tailFrom = tag.present ? tag.total : 0;
    }
    replacement.prefix = prefix;
    if (file.layout.hasV1 && v1Changed) {
        safe_write::Patch p;
        p.offset = v1Change.offset;
        p.bytes = v1Change.bytes;
        replacement.tailPatches.push_back(std::move(p));
    }
    s = f.CheckUnchanged();
    if (s.ok())
        s = f.Replace(replacement, ops);
    if (s.error == safe_write::Error::HardLinked && !replace && v1Changed)
        s = WriteTagsApart(f, reader, patches, ops);
    *systemError = s.systemError;
    return FromSafeWrite(s.error);
}

// The end of the ID3v2 tag at the start of the file (0 without one); false with errno set when
// the header cannot be read.
bool TagEnd(int fd, std::uint64_t* end) {
    std::uint8_t bytes[detail::kTagHeaderSize];
    const ssize_t n = safe_write::ReadFull(fd, bytes, sizeof bytes, 0);
    if (n < 0)
        return false;
    detail::TagHeader header;
    *end = detail::ParseTagHeader(bytes, static_cast<std::size_t>(n), &header) ? header.total : 0;
    return true;
}

} // namespace

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "no error";
    case Result::OpenFailed:
        return "the file could not be opened or read";
    case Result::NotMpeg:
        return "the file is not MPEG audio";
    case Result::Malformed:
        return "the file's ID3v2 tag is damaged";
    case Result::Unsupported:
        return "the file's ID3v2 tag is unsynchronised and has an extended header, which this "
               "tool does not write";
    case Result::InUse:
        return "the file is being written by another program";
    case Result::NotRegularFile:
        return "not a regular file";
    case Result::FileChanged:
        return "the file was changed by another program";
    case Result::WriteFailed:
        return "the file could not be written; it is unchanged";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::HardLinked:
        return "the file has other hard links";
    case Result::OwnerNotKept:
        return "the file's owner or permissions could not be kept";
    case Result::AttributesNotKept:
        return "the file's extended attributes could not be kept";
    case Result::TooLarge:
        return "the tag would be too large";
    case Result::YearNotStorable:
        return "the file's ID3v2.2/2.3 tag holds a year of four digits only";
    }
    return "unknown error";
}

const char* FrameId(Field field) {
    static const char* const kIds[kFieldCount] = {"TIT2", "TPE1", "TALB", "TDRC",
                                                  "COMM", "TRCK", "TCON"};
    return kIds[static_cast<int>(field)];
}

std::string& Fields::operator[](Field f) {
    std::string* const members[kFieldCount] = {&title,   &artist, &album, &year,
                                               &comment, &track,  &genre};
    return *members[static_cast<int>(f)];
}

const std::string& Fields::operator[](Field f) const {
    return const_cast<Fields&>(*this)[f];
}

int GenreNumber(std::string_view genre) {
    if (genre.size() >= 2 && genre.front() == '(' && genre.back() == ')')
        genre = genre.substr(1, genre.size() - 2);
    if (genre.empty() || genre.size() > 3)
        return -1;
    int v = 0;
    for (char c : genre) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v <= 255 ? v : -1;
}

Result Read(const std::string& path, Fields* fields, AudioInfo* info, int* systemError) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    if (fields != nullptr)
        *fields = Fields();
    if (info != nullptr)
        *info = AudioInfo();
    safe_write::File f;
    Reader reader;
    Inspected file;
    const Result r = OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &f,
                                   &reader, &file, &error);
    if (r != Result::Ok)
        return r;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    if (info != nullptr) {
        if (!detail::ReadAudioInfo(reader.At(), file.layout, info)) {
            error = errno;
            *info = AudioInfo();
            return Result::OpenFailed;
        }
        info->fileSize = fileSize;
    }
    if (fields != nullptr)
        *fields = Shown(file);
    return Result::Ok;
}

Result Write(const std::string& path, const Changes& changes, int* systemError,
             const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    return Apply(path, changes, options, false, &error);
}

Result Remove(const std::string& path, const std::vector<Field>& fields, int* systemError,
              const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    Changes changes;
    for (Field field : fields)
        changes.emplace_back(field, std::string());
    return Apply(path, changes, options, true, &error);
}

Result CaptureTagRegion(const std::string& path, TagRegion* region, int* systemError) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    *region = TagRegion();
    safe_write::File f;
    Reader reader;
    Inspected file;
    const Result r = OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &f,
                                   &reader, &file, &error);
    if (r != Result::Ok)
        return r;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    const std::uint64_t tagEnd = file.tag.present ? file.tag.total : 0;
    if (tagEnd > fileSize)
        return Result::Malformed;
    if (tagEnd > kMaxKeptRegion)
        return Result::TooLarge;
    TagRegion out;
    out.fileSize = fileSize;
    out.head.resize(static_cast<std::size_t>(tagEnd));
    if (!reader.Exact(out.head.data(), out.head.size(), 0)) {
        error = errno;
        return Result::OpenFailed;
    }
    if (file.layout.hasV1)
        out.v1.assign(file.v1.begin(), file.v1.end());
    *region = std::move(out);
    return Result::Ok;
}

Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected, int* systemError,
                        safe_write::FileOps* ops) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    safe_write::Status s = f.Open(path, safe_write::Mode::Write, fileOps);
    error = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    if (!expected(f.status()))
        return Result::FileChanged;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    std::uint64_t tagEnd = 0;
    if (!TagEnd(f.fd(), &tagEnd)) {
        error = errno;
        return Result::OpenFailed;
    }
    // Writes change the tags only: what lies between them keeps its length.
    const std::uint64_t between = region.fileSize - region.head.size();
    if (tagEnd > fileSize || fileSize - tagEnd != between || region.v1.size() > fileSize - tagEnd)
        return Result::FileChanged;
    const std::uint64_t v1At = fileSize - region.v1.size();
    Reader reader;
    if (!reader.Load(f.fd(), fileSize)) {
        error = errno;
        return Result::OpenFailed;
    }

    std::vector<Change> changes;
    bool v1Last = false;
    if (tagEnd == region.head.size()) {
        for (const auto& [offset, bytes] :
             {std::pair{std::uint64_t{0}, &region.head}, std::pair{v1At, &region.v1}}) {
            std::vector<std::uint8_t> now(bytes->size());
            if (!reader.Exact(now.data(), now.size(), offset)) {
                error = errno;
                return Result::OpenFailed;
            }
            Change c;
            if (Narrowed(offset, *bytes, now, &c)) {
                changes.push_back(std::move(c));
                v1Last = offset == v1At && !region.v1.empty();
            }
        }
        if (changes.empty())
            return Result::Ok;
        safe_write::Patch patch;
        bool readFailed = false;
        if (OneBlockPatch(reader, changes, &patch, &readFailed)) {
            std::vector<safe_write::Patch> one{std::move(patch)};
            s = f.CheckUnchanged();
            if (s.ok())
                s = f.WritePatches(one, fileOps);
            error = s.systemError;
            return FromSafeWrite(s.error);
        }
        if (readFailed) {
            error = errno;
            return Result::OpenFailed;
        }
    }
    safe_write::Replacement replacement;
    replacement.prefix = region.head;
    replacement.tailFrom = tagEnd;
    if (!region.v1.empty()) {
        safe_write::Patch p;
        p.offset = v1At;
        p.bytes = region.v1;
        replacement.tailPatches.push_back(std::move(p));
    }
    s = f.CheckUnchanged();
    if (s.ok())
        s = f.Replace(replacement, fileOps);
    if (s.error == safe_write::Error::HardLinked && v1Last)
        s = WriteTagsApart(f, reader, changes, fileOps);
    error = s.systemError;
    return FromSafeWrite(s.error);
}

} // namespace id3
