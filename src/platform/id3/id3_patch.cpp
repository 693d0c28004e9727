// How a change reaches the file: in place within one aligned block, or a new file renamed over
// the old one (for a hard-linked file, two blocks in place one after the other).
#include <algorithm>
#include <cerrno>

#include "platform/id3/id3_file.h"

namespace id3::detail {

namespace {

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

} // namespace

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

bool Spread(const std::vector<Change>& changes) {
    if (changes.empty())
        return false;
    const std::uint64_t first = changes.front().offset;
    const std::uint64_t last = changes.back().offset + changes.back().bytes.size() - 1;
    return first / kBlock != last / kBlock;
}

Result WriteInOneBlock(safe_write::File& f, const Reader& reader,
                       const std::vector<Change>& changes, safe_write::FileOps& ops, bool* written,
                       int* systemError) {
    *written = false;
    safe_write::Patch patch;
    bool readFailed = false;
    if (OneBlockPatch(reader, changes, &patch, &readFailed)) {
        *written = true;
        std::vector<safe_write::Patch> one{std::move(patch)};
        safe_write::Status s = f.CheckUnchanged();
        if (s.ok())
            s = f.WritePatches(one, ops);
        *systemError = s.systemError;
        return FromSafeWrite(s.error);
    }
    if (readFailed) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    return Result::Ok;
}

Result ReplaceFile(safe_write::File& f, const safe_write::Replacement& replacement,
                   const Reader& reader, const std::vector<Change>* apart, safe_write::FileOps& ops,
                   int* systemError) {
    safe_write::Status s = f.CheckUnchanged();
    if (s.ok())
        s = f.Replace(replacement, ops);
    if (s.error == safe_write::Error::HardLinked && apart != nullptr)
        s = WriteTagsApart(f, reader, *apart, ops);
    *systemError = s.systemError;
    return FromSafeWrite(s.error);
}

} // namespace id3::detail
