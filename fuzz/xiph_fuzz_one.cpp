// The checks of one fuzz input for the FLAC and Ogg layer. A write that fails must leave the
// file as it was; one that succeeds must have read the file first, read back with the values
// written and every other item as it was, in order, keep the bytes after the tag region (Ogg:
// their length; the pages' numbers may move), and change the file in place only with one
// pwrite within one aligned 4 KiB block. Putting the first tag region back gives the file's
// first bytes exactly. The row's read agrees with the full read. On a FLAC file the picture
// calls too: listing, reading, setting and removing PICTURE blocks, with the same rules and every
// other block kept in its order.
#include "xiph_fuzz_one.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_write_checks.h"
#include "platform/xiph/xiph.h"
#include "platform/xiph/xiph_pictures.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "xiph fuzz check failed: %s\n", what);
    std::abort();
}

using fuzz_checks::ScratchOps;

using Bytes = std::vector<std::uint8_t>;
using Changes = std::vector<std::pair<xiph::Field, std::string>>;

bool OfField(const std::string& item, const Changes& changes) {
    xiph::Comment one{"", {item}};
    for (const auto& [field, value] : changes)
        if (xiph::RemoveField(one, field))
            return true;
    return false;
}

std::vector<std::string> Others(const xiph::Comment& c, const Changes& changes) {
    std::vector<std::string> out;
    for (const std::string& item : c.items)
        if (!OfField(item, changes))
            out.push_back(item);
    return out;
}

Bytes Tail(const Bytes& file, const xiph::TagRegion& region) {
    const std::size_t end = static_cast<std::size_t>(region.offset + region.bytes.size());
    return end <= file.size() ? Bytes(file.begin() + static_cast<std::ptrdiff_t>(end), file.end())
                              : Bytes();
}

// Whether a write succeeded: a failed one must have left the file as it was, one that
// succeeded must have had a file that reads.
bool Succeeded(const xiph::Outcome& o, const Bytes& before, const Bytes& after, bool oldReads) {
    if (!o.ok()) {
        if (after != before)
            Fail("a failed write changed the file");
        return false;
    }
    if (!oldReads)
        Fail("a file that does not read was written");
    return true;
}

// The first region put back must give the file's bytes then.
void PutBack(const std::string& path, xiph::Container container, const xiph::TagRegion& first,
             const Bytes& then) {
    if (!xiph::RestoreTagRegion(path, container, first, [](const struct stat&) {
             return true;
         }).ok())
        Fail("the first tag region could not be put back");
    if (fuzz_scratch::ReadFile(path) != then)
        Fail("the first tag region put back did not give the file's bytes");
}

// The row's read against the full read (outcome full, comment, audio): where that reads, the
// row reads the same items without the picture items and the same audio; where it does not,
// the row fails the same way, or reads (a checksum of a page within a picture, which the row
// does not read, is wrong: Malformed there), or either finds the file damaged (Malformed) where
// the other fails otherwise (pages within a picture that the row passes over unread).
void CheckRowRead(const std::string& path, xiph::Container container, const xiph::Outcome& full,
                  const xiph::Comment& comment, const xiph::Audio& audio) {
    xiph::Comment row;
    xiph::Audio rowAudio;
    const xiph::Outcome o = xiph::ReadForRow(path, container, &row, &rowAudio);
    if (!full.ok()) {
        const bool damaged =
            full.result == xiph::Result::Malformed || o.result == xiph::Result::Malformed;
        if (o.ok() ? full.result != xiph::Result::Malformed : o.result != full.result && !damaged)
            Fail("the row's read and the full read disagree on a file that does not read");
        return;
    }
    if (!o.ok())
        Fail("the row's read fails on a file that reads");
    std::vector<std::string> kept;
    for (const std::string& item : comment.items)
        if (!xiph::IsPictureItem(item))
            kept.push_back(item);
    if (row.items != kept || row.vendor != comment.vendor)
        Fail("the row's read gives other items than the full read without its pictures");
    if (std::string(rowAudio.codec) != audio.codec ||
        rowAudio.duration100ns != audio.duration100ns || rowAudio.bitrate != audio.bitrate ||
        rowAudio.sampleRate != audio.sampleRate || rowAudio.channels != audio.channels ||
        rowAudio.bitsPerSample != audio.bitsPerSample || rowAudio.fileSize != audio.fileSize)
        Fail("the row's read gives other audio properties than the full read");
}

void FuzzAs(const std::string& path, xiph::Container container, const Bytes& original) {
    xiph::Comment comment;
    xiph::Audio audio;
    const xiph::Outcome read = xiph::Read(path, container, &comment, &audio);
    const bool reads = read.ok();
    CheckRowRead(path, container, read, comment, audio);
    xiph::TagRegion first;
    const bool captured = xiph::CaptureTagRegion(path, container, &first).ok();
    if (captured && !reads)
        Fail("a region was captured from a file that does not read");
    const Changes changes[] = {
        {{xiph::Field::Title, std::string(300, 't')}, {xiph::Field::Genre, "Jazz"}},
        {{xiph::Field::Comment, "c"}, {xiph::Field::Track, "7/12"}}};
    bool wrote = false;
    for (const Changes& change : changes) {
        const Bytes before = fuzz_scratch::ReadFile(path);
        xiph::Comment old;
        xiph::TagRegion oldRegion;
        const bool oldReads = xiph::Read(path, container, &old, nullptr).ok() &&
                              xiph::CaptureTagRegion(path, container, &oldRegion).ok();
        ScratchOps ops;
        const xiph::Outcome o = xiph::Edit(
            path, container,
            [&](xiph::Comment& c) {
                bool changed = false;
                for (const auto& [field, value] : change)
                    changed = xiph::SetField(c, field, value) || changed;
                return changed;
            },
            &ops);
        const Bytes after = fuzz_scratch::ReadFile(path);
        if (!Succeeded(o, before, after, oldReads))
            continue;
        wrote = true;
        xiph::Comment now;
        xiph::TagRegion region;
        if (!xiph::Read(path, container, &now, nullptr).ok() ||
            !xiph::CaptureTagRegion(path, container, &region).ok())
            Fail("a written file does not read");
        const xiph::Fields shown = xiph::Shown(now);
        for (const auto& [field, value] : change)
            if (shown[static_cast<std::size_t>(field)] != value)
                Fail("a written field does not read back");
        if (Others(now, change) != Others(old, change) || now.vendor != old.vendor)
            Fail("a write changed, moved or dropped an item it did not edit");
        const Bytes a = Tail(before, oldRegion), b = Tail(after, region);
        if (container == xiph::Container::Flac ? a != b : a.size() != b.size())
            Fail("a write changed what follows the tag region");
        fuzz_checks::CheckInPlaceRule(ops, before, after, Fail);
    }
    if (wrote && captured)
        PutBack(path, container, first, original);
}

// The blocks of a FLAC metadata region (from "fLaC" on) but its pictures and padding, in order,
// each with its header (without the last-block flag).
std::vector<Bytes> OtherBlocks(const Bytes& meta) {
    std::vector<Bytes> out;
    for (std::size_t at = 4; at + 4 <= meta.size();) {
        const std::size_t length =
            std::size_t{meta[at + 1]} << 16 | std::size_t{meta[at + 2]} << 8 | meta[at + 3];
        const int type = meta[at] & 0x7F;
        if (meta.size() - at - 4 < length)
            Fail("a captured FLAC region ends inside a block");
        xiph::PictureHead head;
        const bool picture =
            type == 6 && xiph::ParsePictureHead(meta.data() + at + 4, length, length, &head);
        if (type != 1 && !picture) {
            out.emplace_back(meta.begin() + static_cast<std::ptrdiff_t>(at),
                             meta.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
            out.back()[0] = static_cast<std::uint8_t>(type); // the last-block flag may move
        }
        if (meta[at] & 0x80)
            break;
        at += 4 + length;
    }
    return out;
}

// The picture calls on a FLAC file: the pictures list where the file reads (and only there),
// each with a body of its listed size; a picture set is listed with its size, removing every
// picture leaves none, and either keeps the comment, every other block in its order and the
// bytes after the metadata, under the in-place rule; a failed write leaves the file as it was.
// Putting the first metadata back gives the file's bytes.
void FuzzFlacPictures(const std::string& path) {
    constexpr auto kFlac = xiph::Container::Flac;
    const Bytes start = fuzz_scratch::ReadFile(path);
    xiph::Comment comment;
    std::vector<xiph::PictureHead> heads;
    const bool reads = xiph::Read(path, kFlac, &comment, nullptr).ok();
    if (xiph::ReadFlacPictures(path, &heads, &comment).ok() != reads)
        Fail("the pictures list where the file does not read, or the other way");
    for (std::size_t i = 0; i < heads.size(); ++i) {
        std::vector<xiph::PictureHead> again;
        Bytes body;
        xiph::PictureHead head;
        if (!xiph::ReadFlacPictures(path, &again, nullptr, i, &body).ok() ||
            !xiph::ParsePictureHead(body.data(), body.size(), body.size(), &head) ||
            head.dataSize != heads[i].dataSize)
            Fail("a listed picture does not read with its size");
    }
    xiph::TagRegion first;
    const bool captured =
        xiph::CaptureTagRegion(path, kFlac, &first, xiph::RegionKind::Pictures).ok();
    xiph::PictureBlock cover;
    cover.mime = "image/png";
    cover.description = "fuzz";
    cover.data.assign(5000, 0x89);
    bool wrote = false;
    for (const bool set : {true, false}) {
        const Bytes before = fuzz_scratch::ReadFile(path);
        xiph::TagRegion oldRegion;
        xiph::Comment old;
        const bool oldReads =
            xiph::Read(path, kFlac, &old, nullptr).ok() &&
            xiph::CaptureTagRegion(path, kFlac, &oldRegion, xiph::RegionKind::Pictures).ok();
        ScratchOps ops;
        const xiph::Outcome o = xiph::EditFlacPictures(
            path,
            [&](xiph::FlacPictures& p, xiph::Comment&) {
                if (set) {
                    p.added.push_back(xiph::PictureBody(cover));
                    return true;
                }
                for (Bytes& b : p.blocks)
                    b.clear();
                return !p.blocks.empty();
            },
            &ops);
        const Bytes after = fuzz_scratch::ReadFile(path);
        if (!Succeeded(o, before, after, oldReads))
            continue;
        wrote = true;
        xiph::TagRegion region;
        xiph::Comment now;
        if (!xiph::ReadFlacPictures(path, &heads, &now).ok() ||
            !xiph::CaptureTagRegion(path, kFlac, &region, xiph::RegionKind::Pictures).ok())
            Fail("a file with a picture written does not read");
        const bool listed = std::any_of(heads.begin(), heads.end(), [&](const auto& h) {
            return h.dataSize == cover.data.size() && h.description == cover.description;
        });
        if (set ? !listed : !heads.empty())
            Fail("the picture written is not listed, or one removed is");
        if (now.vendor != old.vendor || now.items != old.items)
            Fail("a picture write changed the comment");
        if (OtherBlocks(region.bytes) != OtherBlocks(oldRegion.bytes))
            Fail("a picture write changed, moved or dropped another block");
        if (Tail(before, oldRegion) != Tail(after, region))
            Fail("a picture write changed what follows the metadata");
        fuzz_checks::CheckInPlaceRule(ops, before, after, Fail);
    }
    if (wrote && captured)
        PutBack(path, kFlac, first, start);
}

} // namespace

void FuzzXiphOne(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch::Path("tw-xiph-fuzz-", "input");
    const Bytes original(data, data + size);
    for (const auto container : {xiph::Container::Flac, xiph::Container::Ogg}) {
        fuzz_scratch::WriteFile(path, data, size);
        FuzzAs(path, container, original);
    }
    fuzz_scratch::WriteFile(path, data, size);
    FuzzFlacPictures(path);
}
