// The tag region for undo: the bytes a write can change captured exactly, and put back.
#include <cerrno>

#include "platform/id3/id3_file.h"
#include "platform/id3/mpeg_format.h"

namespace id3 {

namespace {

using namespace detail;

// The end of the ID3v2 tag at the start of the file (0 without one); false with errno set when
// the header cannot be read.
bool TagEnd(int fd, std::uint64_t* end) {
    std::uint8_t bytes[kTagHeaderSize];
    const ssize_t n = safe_write::ReadFull(fd, bytes, sizeof bytes, 0);
    if (n < 0)
        return false;
    TagHeader header;
    *end = ParseTagHeader(bytes, static_cast<std::size_t>(n), &header) ? header.total : 0;
    return true;
}

} // namespace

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
    const safe_write::Status s = f.Open(path, safe_write::Mode::Write, fileOps);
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

    // A region of the current tag's size: only the stretches that differ, in place when they
    // lie in one block.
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
        bool written = false;
        const Result r = WriteInOneBlock(f, reader, changes, fileOps, &written, &error);
        if (written || r != Result::Ok)
            return r;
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
    return ReplaceFile(f, replacement, reader, v1Last ? &changes : nullptr, fileOps, &error);
}

} // namespace id3
