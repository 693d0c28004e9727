// The in-place write: a new header in the old one's space, written where it differs.
#include <algorithm>
#include <cstring>

#include "platform/asf/editor_state.h"

namespace asf::detail {

namespace {

using Stretch = std::pair<std::uint64_t, std::uint64_t>; // [begin, end) in the file

static const std::uint8_t kZeros[4096] = {};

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

// The stretches of the file's header [0, st.fileHeaderSize) to write. New: header's bytes,
// then zeros (the new padding's body). Old: the header in memory, in pieces between the gaps,
// whose bytes stay unknown. Marked: every byte that differs from a known old one, the new bytes
// that land on an old gap (a gap that ends up inside the new padding stays as it is), and the
// size fields reduced in memory.
class ChangedStretches {
public:
    ChangedStretches(const EditorState& st, const std::vector<std::uint8_t>& header)
        : st_(st), header_(header) {}

    std::vector<Stretch> Find() {
        const std::uint64_t newBytes = header_.size();
        std::uint64_t memAt = 0, fileAt = 0;
        for (const Gap& g : st_.gaps) {
            Compare(fileAt, st_.header + memAt, g.at - memAt);
            fileAt += g.at - memAt;
            memAt = g.at;
            // A gap: the part the new header's bytes reach is written.
            Mark(fileAt, std::min(fileAt + g.size, std::max(fileAt, newBytes)));
            fileAt += g.size;
        }
        Compare(fileAt, st_.header + memAt, st_.fileHeaderSize - fileAt);
        MarkReducedFields();
        return Merged();
    }

private:
    void Mark(std::uint64_t begin, std::uint64_t end) {
        if (begin < end)
            marked_.emplace_back(begin, end);
    }

    // Old bytes at fileAt against the new header's bytes, then against the zeros of its padding.
    void Compare(std::uint64_t fileAt, const std::uint8_t* old, std::uint64_t length) {
        const std::uint64_t newBytes = header_.size();
        std::uint64_t done = 0;
        while (done < length) {
            const std::uint64_t at = fileAt + done;
            std::uint64_t n;
            const std::uint8_t* fresh;
            if (at < newBytes) {
                n = std::min(length - done, newBytes - at);
                fresh = header_.data() + at;
            } else {
                n = std::min<std::uint64_t>(length - done, sizeof kZeros);
                fresh = kZeros;
            }
            std::size_t b, e;
            Differing(fresh, old + done, static_cast<std::size_t>(n), &b, &e);
            if (b < e)
                Mark(at + b, at + e);
            done += n;
        }
    }

    // The reduced size fields differ from the disk whatever memory says: always written. In
    // the file each lies after the gaps before it in memory: one pass over both in offset order
    // (a header of many small padding objects has as many gaps as fields).
    void MarkReducedFields() {
        std::vector<ReducedField> fields = st_.reduced;
        std::sort(fields.begin(), fields.end());
        std::uint64_t shift = 0;
        std::size_t gap = 0;
        for (const auto& [at, length] : fields) {
            for (; gap < st_.gaps.size() && st_.gaps[gap].at <= at; ++gap)
                shift += st_.gaps[gap].size;
            Mark(at + shift, at + shift + length);
        }
    }

    // Close stretches become one write: rewriting a few equal bytes is cheaper than a call.
    std::vector<Stretch> Merged() {
        std::sort(marked_.begin(), marked_.end());
        std::vector<Stretch> dirty;
        for (const Stretch& m : marked_) {
            if (!dirty.empty() && m.first <= dirty.back().second + sizeof kZeros)
                dirty.back().second = std::max(dirty.back().second, m.second);
            else
                dirty.push_back(m);
        }
        return dirty;
    }

    const EditorState& st_;
    const std::vector<std::uint8_t>& header_;
    std::vector<Stretch> marked_;
};

} // namespace

Result WriteHeaderInPlace(EditorState& st, const std::vector<std::uint8_t>& header,
                          safe_write::FileOps& io, int* systemError) {
    const std::vector<Stretch> dirty = ChangedStretches(st, header).Find();
    if (dirty.empty())
        return Result::Ok;
    const std::uint64_t newBytes = header.size();
    std::vector<safe_write::Patch> patches;
    patches.reserve(dirty.size());
    for (const auto& [begin, end] : dirty) {
        safe_write::Patch p{
            begin, std::vector<std::uint8_t>(static_cast<std::size_t>(end - begin)), {}};
        if (begin < newBytes) {
            const std::uint64_t n = std::min(end, newBytes) - begin;
            std::memcpy(p.bytes.data(), header.data() + begin, static_cast<std::size_t>(n));
        }
        // The old bytes from memory where known; left empty, they are read from the file.
        if (st.gaps.empty())
            p.old.assign(st.header + begin, st.header + end);
        patches.push_back(std::move(p));
    }
    return FromStatus(st.file.WritePatches(patches, io), systemError);
}

} // namespace asf::detail
