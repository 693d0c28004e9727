// Writing the item list: the bytes of the new ilst (with udta, meta and hdlr around it when
// the file has none), placed in the file in place when a free box next to it takes up the
// difference and the change lies in one block, else by a new file.
#include "platform/mp4/mp4_write.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/mp4/mp4_items.h"

namespace mp4::detail {

namespace {

constexpr std::uint32_t kFree = TypeOf("free");
constexpr std::uint32_t kSkip = TypeOf("skip");
constexpr std::uint32_t kMdat = TypeOf("mdat");
// The free box a new file gets after the list, so that the next writes fit in place.
constexpr std::uint32_t kPadding = 2048;
// What a new file may hold in memory of the bytes beside moov (the file's start before it, or
// its end after it when the audio comes first).
constexpr std::uint64_t kMaxBeside = 16ull << 20;

// A stretch of the file to change.
struct Change {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> FreeHeader(std::uint32_t size) {
    std::vector<std::uint8_t> h(8);
    Put32(h.data(), size);
    Put32(h.data() + 4, kFree);
    return h;
}

// What goes where the list is: the ilst box, inside the containers the file lacks.
std::vector<std::uint8_t> NewBytes(const Layout& l, const std::vector<std::uint8_t>& list,
                                   bool present) {
    if (!present)
        return {};
    std::vector<std::uint8_t> out = BoxBytes(TypeOf("ilst"), list);
    if (l.path.size() < 3) {
        // meta: version and flags, hdlr naming the iTunes metadata handler, then the list.
        std::vector<std::uint8_t> body(4, 0);
        std::vector<std::uint8_t> hdlr(25, 0);
        Put32(hdlr.data() + 8, TypeOf("mdir"));
        Put32(hdlr.data() + 12, TypeOf("appl"));
        const std::vector<std::uint8_t> h = BoxBytes(TypeOf("hdlr"), hdlr);
        body.insert(body.end(), h.begin(), h.end());
        body.insert(body.end(), out.begin(), out.end());
        out = BoxBytes(TypeOf("meta"), body);
    }
    if (l.path.size() < 2)
        out = BoxBytes(TypeOf("udta"), out);
    return out;
}

// The size field of a box changed by delta; false when it does not fit.
bool Resized(const Box& box, long long delta, Change* c) {
    const long long size = static_cast<long long>(box.size) + delta;
    c->offset = box.header == 16 ? box.offset + 8 : box.offset;
    c->bytes.assign(box.header == 16 ? 8 : 4, 0);
    if (box.header == 16) {
        Put64(c->bytes.data(), static_cast<std::uint64_t>(size));
        return true;
    }
    if (size < 8 || size > 0xFFFFFFFFll)
        return false;
    Put32(c->bytes.data(), static_cast<std::uint32_t>(size));
    return true;
}

// The free or skip box starting at offset inside moov (before limit), if there is one.
std::optional<Box> FreeAt(const Layout& l, std::uint64_t offset, std::uint64_t limit) {
    if (offset >= limit || limit - offset < 8)
        return std::nullopt;
    Box b;
    if (!ParseBox(l.At(offset), static_cast<std::size_t>(limit - offset), offset, limit, false,
                  &b) ||
        (b.type != kFree && b.type != kSkip) || b.header != 8)
        return std::nullopt;
    return b;
}

// The in-place write when a free box next to the list (in meta, udta, moov or after moov)
// takes up the difference: the patch of the one block it changes, false when there is none.
bool InPlacePatch(int fd, const Layout& l, const std::vector<std::uint8_t>& bytes,
                  safe_write::Patch* patch, int* error) {
    const std::uint64_t at = l.list.offset;
    const std::uint64_t oldEnd = at + l.list.size;
    const long long delta =
        static_cast<long long>(bytes.size()) - static_cast<long long>(l.list.size);
    // Levels from the innermost: the container of the list, then each one around it, then the
    // top of the file; at each, the box right after what holds the list.
    const std::size_t levels = l.path.size() + 1;
    for (std::size_t level = levels; level-- > 0;) {
        std::optional<Box> free;
        const std::uint64_t after = level + 1 == levels ? oldEnd : l.path[level].end();
        if (level > 0) {
            free = FreeAt(l, after, l.path[level - 1].end());
        } else if (l.moovIndex + 1 < l.top.size()) {
            const Box& next = l.top[l.moovIndex + 1];
            if ((next.type == kFree || next.type == kSkip) && next.header == 8)
                free = next;
        }
        if (!free && level + 1 == levels && delta <= 0)
            free = Box{oldEnd, 0, kFree, 8}; // a new free box takes what the list gives
        if (!free)
            continue;
        const long long newFree = static_cast<long long>(free->size) - delta;
        if (newFree != 0 && (newFree < 8 || newFree > 0xFFFFFFFFll))
            continue;
        std::vector<Change> changes;
        bool fits = true;
        // The containers inside this level that hold the list grow with it.
        for (std::size_t i = level; i < l.path.size(); ++i) {
            Change c;
            fits = fits && Resized(l.path[i], delta, &c);
            changes.push_back(std::move(c));
        }
        if (!fits)
            continue;
        Change region;
        region.offset = at;
        region.bytes = bytes;
        region.bytes.insert(region.bytes.end(), l.At(oldEnd),
                            l.At(oldEnd) + (free->offset - oldEnd));
        if (newFree != 0) {
            const std::vector<std::uint8_t> h = FreeHeader(static_cast<std::uint32_t>(newFree));
            region.bytes.insert(region.bytes.end(), h.begin(), h.end());
        }
        // What the list gives back becomes free space of zeros, so that a list put back later
        // leaves every byte as it was.
        if (free->size != 0 && region.offset + region.bytes.size() < free->offset + 8)
            region.bytes.resize(static_cast<std::size_t>(free->offset + 8 - region.offset), 0);
        changes.push_back(std::move(region));
        std::uint64_t lo = UINT64_MAX, hi = 0;
        for (const Change& c : changes) {
            lo = std::min(lo, c.offset);
            hi = std::max(hi, c.offset + c.bytes.size());
        }
        if (hi - lo > 2 * kBlock)
            continue;
        std::vector<std::uint8_t> old(static_cast<std::size_t>(hi - lo));
        const ssize_t n = safe_write::ReadFull(fd, old.data(), old.size(), static_cast<off_t>(lo));
        if (n < 0 || static_cast<std::size_t>(n) != old.size()) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        std::vector<std::uint8_t> now = old;
        for (const Change& c : changes)
            std::copy(c.bytes.begin(), c.bytes.end(),
                      now.begin() + static_cast<std::ptrdiff_t>(c.offset - lo));
        std::size_t a = 0, b = now.size();
        while (a < b && now[a] == old[a])
            ++a;
        while (b > a && now[b - 1] == old[b - 1])
            --b;
        if (a == b) {
            patch->bytes.clear();
            return true;
        }
        if ((lo + a) / kBlock != (lo + b - 1) / kBlock)
            continue;
        patch->offset = lo + a;
        patch->bytes.assign(now.begin() + static_cast<std::ptrdiff_t>(a),
                            now.begin() + static_cast<std::ptrdiff_t>(b));
        patch->old.assign(old.begin() + static_cast<std::ptrdiff_t>(a),
                          old.begin() + static_cast<std::ptrdiff_t>(b));
        return true;
    }
    return false;
}

// moov rebuilt around the new bytes, with fresh padding after them, and every chunk offset
// that points past moov moved by moov's growth.
Result NewMoov(const Layout& l, const std::vector<std::uint8_t>& bytes,
               std::vector<std::uint8_t>* moov, long long* growth, const char** why) {
    const std::uint64_t at = l.list.offset;
    std::uint64_t oldEnd = at + l.list.size;
    // A free box right after the list in meta gives way to the new padding.
    if (l.path.size() == 3 && l.hasList)
        if (const std::optional<Box> free = FreeAt(l, oldEnd, l.path[2].end()))
            oldEnd = free->end();
    std::vector<std::uint8_t> inserted = bytes;
    if (!bytes.empty()) {
        const std::vector<std::uint8_t> h = FreeHeader(kPadding);
        inserted.insert(inserted.end(), h.begin(), h.end());
        inserted.resize(inserted.size() + kPadding - 8, 0);
    }
    const long long delta =
        static_cast<long long>(inserted.size()) - static_cast<long long>(oldEnd - at);
    *growth = delta;
    const std::uint8_t* old = l.moovBytes.data();
    const std::size_t cut = static_cast<std::size_t>(at - l.moov.offset);
    const std::size_t resume = static_cast<std::size_t>(oldEnd - l.moov.offset);
    moov->assign(old, old + cut);
    moov->insert(moov->end(), inserted.begin(), inserted.end());
    moov->insert(moov->end(), old + resume, old + l.moovBytes.size());
    for (const Box& container : l.path) {
        Change c;
        if (!Resized(container, delta, &c)) {
            *why = "the tags would make a box larger than 4 GiB";
            return Result::TooLarge;
        }
        std::copy(c.bytes.begin(), c.bytes.end(),
                  moov->begin() + static_cast<std::ptrdiff_t>(c.offset - l.moov.offset));
    }
    if (delta == 0)
        return Result::Ok;
    if (l.fragmented) {
        *why = "a fragmented MP4 file (moof) is not rewritten: its fragments' offsets would move";
        return Result::Unsupported;
    }
    for (const ChunkTable& t : l.chunks) {
        std::uint64_t entries = t.entries - l.moov.offset;
        if (t.entries >= oldEnd)
            entries = static_cast<std::uint64_t>(static_cast<long long>(entries) + delta);
        std::uint8_t* p = moov->data() + entries;
        for (std::uint32_t i = 0; i < t.count; ++i, p += t.wide ? 8 : 4) {
            const std::uint64_t v = t.wide ? Be64(p) : Be32(p);
            if (v < l.moov.end())
                continue;
            const std::uint64_t moved =
                static_cast<std::uint64_t>(static_cast<long long>(v) + delta);
            if (t.wide) {
                Put64(p, moved);
            } else if (moved > 0xFFFFFFFFull) {
                *why = "a 32-bit chunk offset (stco) would pass 4 GiB";
                return Result::Unsupported;
            } else {
                Put32(p, static_cast<std::uint32_t>(moved));
            }
        }
    }
    return Result::Ok;
}

Result ReadSpan(int fd, std::uint64_t from, std::uint64_t to, std::vector<std::uint8_t>* out,
                int* error) {
    out->resize(static_cast<std::size_t>(to - from));
    const ssize_t n = safe_write::ReadFull(fd, out->data(), out->size(), static_cast<off_t>(from));
    if (n < 0 || static_cast<std::size_t>(n) != out->size()) {
        *error = n < 0 ? errno : EIO;
        return Result::OpenFailed;
    }
    return Result::Ok;
}

} // namespace

Result WriteList(safe_write::File& f, const Layout& l, const std::vector<std::uint8_t>& list,
                 bool present, safe_write::FileOps& ops, const char** why, int* error) {
    if (!present && !l.hasList)
        return Result::Ok;
    const std::vector<std::uint8_t> bytes = NewBytes(l, list, present);
    safe_write::Patch patch;
    if (InPlacePatch(f.fd(), l, bytes, &patch, error)) {
        if (patch.bytes.empty())
            return Result::Ok;
        std::vector<safe_write::Patch> patches{std::move(patch)};
        safe_write::Status s = f.CheckUnchanged();
        if (s.ok())
            s = f.WritePatches(patches, ops);
        *error = s.systemError;
        return FromSafeWrite(s.error);
    }
    if (*error != 0)
        return Result::OpenFailed;

    std::vector<std::uint8_t> moov;
    long long growth = 0;
    if (const Result r = NewMoov(l, bytes, &moov, &growth, why); r != Result::Ok)
        return r;
    bool audioBefore = l.moov.offset > kMaxBeside;
    for (std::size_t i = 0; i < l.moovIndex; ++i)
        audioBefore = audioBefore || l.top[i].type == kMdat;
    std::vector<std::uint8_t> beside;
    safe_write::Replacement replacement;
    if (!audioBefore) {
        if (const Result r = ReadSpan(f.fd(), 0, l.moov.offset, &beside, error); r != Result::Ok)
            return r;
        beside.insert(beside.end(), moov.begin(), moov.end());
        replacement.prefix = beside;
        replacement.tailFrom = l.moov.end();
    } else {
        // moov after the audio: the old bytes up to moov, then the new moov and what followed.
        if (l.fileSize - l.moov.end() > kMaxBeside) {
            *why = "an MP4 file with audio data on both sides of moov is not rewritten";
            return Result::Unsupported;
        }
        beside = std::move(moov);
        std::vector<std::uint8_t> rest;
        if (const Result r = ReadSpan(f.fd(), l.moov.end(), l.fileSize, &rest, error);
            r != Result::Ok)
            return r;
        beside.insert(beside.end(), rest.begin(), rest.end());
        replacement.tailFrom = 0;
        replacement.tailTo = l.moov.offset;
        replacement.suffix = beside;
    }
    const safe_write::Status s = f.Replace(replacement, ops);
    *error = s.systemError;
    return FromSafeWrite(s.error);
}

} // namespace mp4::detail
