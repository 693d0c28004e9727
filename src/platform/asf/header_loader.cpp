// Reading the header of an open file: one read for nearly every file; a header beyond it is read
// object by object, with the bodies of Padding Objects left on disk.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/asf/editor_state.h"
#include "platform/asf/pictures.h"

namespace asf::detail {

namespace {

// Headers beyond this are refused rather than read into memory (counting the picture values left
// on disk, so that every access refuses the same files).
constexpr std::uint64_t kMaxHeaderSize = 512u << 20;

// The first read of a picture value's head under Access::ReadPictureHeads: the whole head when
// the MIME type and the description have up to 251 characters together. A longer head is read
// on in doubling steps.
constexpr std::size_t kPictureHeadRead = 512;

// Builds the header in memory from the file, object by object: st.large receives every object
// but the bodies of Padding Objects (recorded in st.gaps, their size fields in st.reduced), then
// the Data Object's GUID.
class LargeHeaderReader {
public:
    LargeHeaderReader(EditorState& st, std::size_t firstBytes, int* systemError)
        : st_(st), firstBytes_(firstBytes), systemError_(systemError), mem_(st.large) {}

    Result Run() {
        const std::uint64_t headerSize = st_.fileHeaderSize;
        const std::uint64_t fileSize = static_cast<std::uint64_t>(st_.file.status().st_size);
        if (fileSize < kDataObjectFixed || headerSize > fileSize - kDataObjectFixed)
            return Result::Malformed;
        mem_.clear();
        Result r = Load(0, kHeaderObjectFixed);
        if (r != Result::Ok)
            return r;
        r = WalkObjects(
            kHeaderObjectFixed, headerSize, [this](std::uint64_t at) { return HeadAt(at); },
            [this](const ChildObject& c) { return LoadTopLevel(c); });
        if (r != Result::Ok)
            return r;
        if (mem_.size() != headerSize) {
            SetLe64(mem_.data() + kObjectSizeOffset, mem_.size());
            st_.reduced.emplace_back(kObjectSizeOffset, 8);
        }
        // The Data Object's GUID, placed where the header in memory ends.
        const std::size_t end = mem_.size();
        mem_.resize(end + kGuidSize);
        if (!Read(headerSize, kGuidSize, mem_.data() + end))
            return Result::Malformed;
        st_.header = mem_.data();
        return Result::Ok;
    }

private:
    // Bytes at a file offset: from the first read where it has them, the rest read now.
    bool Read(std::uint64_t at, std::size_t size, std::uint8_t* to) {
        std::size_t done = 0;
        if (at < firstBytes_) {
            done = static_cast<std::size_t>(std::min<std::uint64_t>(size, firstBytes_ - at));
            std::memcpy(to, st_.first + at, done);
        }
        if (done == size)
            return true;
        const ssize_t got = safe_write::ReadFull(st_.file.fd(), to + done, size - done,
                                                 static_cast<off_t>(at + done));
        if (got < 0)
            *systemError_ = errno;
        return got == static_cast<ssize_t>(size - done);
    }

    // Whether size more bytes keep the header within kMaxHeaderSize.
    bool Fits(std::uint64_t size) const {
        const std::uint64_t used = mem_.size() + st_.skipped;
        return used <= kMaxHeaderSize && size <= kMaxHeaderSize - used;
    }

    const std::uint8_t* HeadAt(std::uint64_t at) {
        return Read(at, kObjectHeaderSize, head_) ? head_ : nullptr;
    }

    // Appends the file's bytes [at, at + size) to the header in memory.
    Result Load(std::uint64_t at, std::uint64_t size) {
        if (!Fits(size))
            return Result::Malformed; // headers beyond this are refused, not read into memory
        const std::size_t from = mem_.size();
        mem_.resize(from + static_cast<std::size_t>(size));
        return Read(at, static_cast<std::size_t>(size), mem_.data() + from) ? Result::Ok
                                                                            : Result::Malformed;
    }

    // A Padding Object: its head alone, sized as if it had no body.
    Result LoadPadding(const ChildObject& c) {
        const Result r = Load(c.offset, kObjectHeaderSize);
        if (r != Result::Ok)
            return r;
        if (c.size > kObjectHeaderSize) {
            const std::size_t field = mem_.size() - kObjectHeaderSize + kObjectSizeOffset;
            SetLe64(mem_.data() + field, kObjectHeaderSize);
            st_.reduced.emplace_back(field, 8);
            st_.gaps.push_back({mem_.size(), c.size - kObjectHeaderSize});
        }
        return Result::Ok;
    }

    Result LoadTopLevel(const ChildObject& c) {
        if (GuidAt(c.head, kPaddingGuid))
            return LoadPadding(c);
        if (!GuidAt(c.head, kHeaderExtensionGuid) || c.size < kHeaderExtensionFixed)
            return Load(c.offset, c.size);
        const std::size_t start = mem_.size();
        const std::uint64_t skipped = st_.skipped;
        Result r = Load(c.offset, kHeaderExtensionFixed);
        if (r != Result::Ok)
            return r;
        r = LoadExtensionObjects(c, start);
        if (r != Result::Malformed)
            return r;
        // Not a well-formed extension: held whole, as it is, for the parser to judge.
        mem_.resize(start);
        st_.skipped = skipped;
        std::erase_if(st_.gaps, [start](const Gap& g) { return g.at > start; });
        std::erase_if(st_.held, [start](const HeldValue& v) { return v.at > start; });
        std::erase_if(st_.reduced, [start](const ReducedField& f) { return f.first >= start; });
        return Load(c.offset, c.size);
    }

    // The objects of a Header Extension whose fixed part is loaded at start, one by one, its
    // size fields reduced for the padding bodies left out. Malformed when its data size does
    // not match its size or its objects do not fill it.
    Result LoadExtensionObjects(const ChildObject& c, std::size_t start) {
        if (Le32(mem_.data() + start + kHeaderExtensionDataSizeOffset) !=
            c.size - kHeaderExtensionFixed)
            return Result::Malformed;
        const Result r = WalkObjects(
            c.offset + kHeaderExtensionFixed, c.offset + c.size,
            [this](std::uint64_t at) { return HeadAt(at); },
            [this](const ChildObject& inner) {
                if (GuidAt(inner.head, kPaddingGuid))
                    return LoadPadding(inner);
                if (st_.skipPictures &&
                    (GuidAt(inner.head, kMetadataLibraryGuid) || GuidAt(inner.head, kMetadataGuid)))
                    return LoadWithoutPictures(inner);
                return Load(inner.offset, inner.size);
            });
        if (r != Result::Ok)
            return r;
        const std::uint64_t size = mem_.size() - start;
        if (size != c.size) {
            SetLe64(mem_.data() + start + kObjectSizeOffset, size);
            SetLe32(mem_.data() + start + kHeaderExtensionDataSizeOffset,
                    static_cast<std::uint32_t>(size - kHeaderExtensionFixed));
            st_.reduced.emplace_back(start + kObjectSizeOffset, 8);
            st_.reduced.emplace_back(start + kHeaderExtensionDataSizeOffset, 4);
        }
        return Result::Ok;
    }

    // A Metadata or Metadata Library object record by record, each WM/Picture value left on
    // disk (the record held as if the value were empty, or its head alone, the object's size
    // reduced to match). Records that do not fit are held as they are, for the parser to judge.
    Result LoadWithoutPictures(const ChildObject& c) {
        const std::size_t start = mem_.size();
        if (c.size < kRecordListFixed)
            return Load(c.offset, c.size);
        Result r = Load(c.offset, kRecordListFixed);
        if (r != Result::Ok)
            return r; // the count below lies in the bytes only a load that succeeded holds
        const std::uint16_t count = Le16(mem_.data() + start + kObjectHeaderSize);
        const std::uint64_t end = c.offset + c.size;
        std::uint64_t pos = c.offset + kRecordListFixed, skipped = 0;
        for (std::uint16_t i = 0; r == Result::Ok && i < count; ++i) {
            if (end - pos < kMetadataRecordFixed)
                break;
            const std::size_t record = mem_.size();
            r = Load(pos, kMetadataRecordFixed);
            if (r != Result::Ok)
                break;
            const std::uint8_t* fixed = mem_.data() + record;
            const std::uint16_t nameSize = Le16(fixed + kMetadataNameLengthOffset);
            const std::uint32_t valueSize = Le32(fixed + kMetadataValueLengthOffset);
            const bool head = st_.pictureHeads && Le16(fixed + kMetadataStreamOffset) == 0 &&
                              Le16(fixed + kMetadataTypeOffset) == DiskCode(Type::Binary);
            if (std::uint64_t{nameSize} + valueSize > end - pos - kMetadataRecordFixed) {
                mem_.resize(record);
                break;
            }
            r = Load(pos + kMetadataRecordFixed, nameSize);
            if (r != Result::Ok)
                break;
            const std::uint64_t valueAt = pos + kMetadataRecordFixed + nameSize;
            pos = valueAt + valueSize;
            if (!NameEquals(mem_.data() + record + kMetadataRecordFixed, nameSize, kPictureName)) {
                r = Load(valueAt, valueSize);
                continue;
            }
            const std::size_t at = mem_.size();
            if (head)
                r = LoadPictureHead(valueAt, valueSize);
            const std::size_t kept = mem_.size() - at;
            if (r != Result::Ok || kept == valueSize)
                continue;
            if (!Fits(valueSize - kept)) {
                r = Result::Malformed;
                break;
            }
            SetLe32(mem_.data() + record + kMetadataValueLengthOffset,
                    static_cast<std::uint32_t>(kept));
            skipped += valueSize - kept;
            st_.skipped += valueSize - kept;
            st_.held.push_back({at, valueAt, valueSize});
        }
        if (r != Result::Ok)
            return r;
        r = Load(pos, end - pos); // whatever follows the records
        if (r != Result::Ok || skipped == 0)
            return r;
        SetLe64(mem_.data() + start + kObjectSizeOffset, c.size - skipped);
        return Result::Ok;
    }

    // Appends the head of the picture value of size bytes at the file offset at: a small read,
    // more (doubling) while the head does not end in what was read. Whatever was read past the
    // head is dropped again, unless the value was read whole.
    Result LoadPictureHead(std::uint64_t at, std::uint32_t size) {
        const std::size_t from = mem_.size();
        std::size_t have = 0;
        for (std::size_t want = std::min<std::size_t>(size, kPictureHeadRead);;
             want = std::min<std::size_t>(size, 2 * want)) {
            const Result r = Load(at + have, want - have);
            if (r != Result::Ok)
                return r;
            have = want;
            PictureHead head;
            if (have < size && ParsePictureHead(mem_.data() + from, have, &head)) {
                mem_.resize(from + head.size);
                return Result::Ok;
            }
            if (have == size)
                return Result::Ok;
        }
    }

    EditorState& st_;
    const std::size_t firstBytes_; // of the file's start in st_.first
    int* systemError_;
    std::vector<std::uint8_t>& mem_;
    std::uint8_t head_[kObjectHeaderSize];
};

} // namespace

Result LoadHeader(EditorState& st, int* systemError) {
    const ssize_t got = safe_write::ReadFull(st.file.fd(), st.first, kFirstRead, 0);
    if (got < 0) {
        *systemError = errno;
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
        const Result large = LargeHeaderReader(st, n, systemError).Run();
        if (large != Result::Ok)
            return large;
    }
    const std::uint64_t gaps = st.GapBytes() + st.skipped;
    if (!GuidAt(st.header + st.fileHeaderSize - gaps, kDataGuid))
        return Result::Malformed;
    return ParseHeader(st.header, static_cast<std::size_t>(headerSize - gaps), &st.layout);
}

} // namespace asf::detail
