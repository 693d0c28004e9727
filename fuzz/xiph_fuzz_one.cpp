// The checks of one fuzz input for the FLAC and Ogg layer. A write that fails must leave the
// file as it was; one that succeeds must have read the file first, read back with the values
// written and every other item as it was, in order, keep the bytes after the tag region (Ogg:
// their length; the pages' numbers may move), and change the file in place only with one
// pwrite within one aligned 4 KiB block. Putting the first tag region back gives the file's
// first bytes exactly. The row's read agrees with the full read.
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

// The row's read against the full read (outcome full, comment, audio): where that reads, the
// row reads the same items without the picture items and the same audio; where it does not,
// the row fails the same way, or reads (a checksum of a page within a picture, which the row
// does not read, is wrong: Malformed there).
void CheckRowRead(const std::string& path, xiph::Container container, const xiph::Outcome& full,
                  const xiph::Comment& comment, const xiph::Audio& audio) {
    xiph::Comment row;
    xiph::Audio rowAudio;
    const xiph::Outcome o = xiph::ReadForRow(path, container, &row, &rowAudio);
    if (!full.ok()) {
        if (o.ok() ? full.result != xiph::Result::Malformed : o.result != full.result)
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
        if (!o.ok()) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        if (!oldReads)
            Fail("a file that does not read was written");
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
    if (wrote && captured) {
        if (!xiph::RestoreTagRegion(path, container, first, [](const struct stat&) {
                 return true;
             }).ok())
            Fail("the first tag region could not be put back");
        if (fuzz_scratch::ReadFile(path) != original)
            Fail("the first tag region put back did not give the file's bytes");
    }
}

} // namespace

void FuzzXiphOne(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch::Path("tw-xiph-fuzz-", "input");
    const Bytes original(data, data + size);
    for (const auto container : {xiph::Container::Flac, xiph::Container::Ogg}) {
        fuzz_scratch::WriteFile(path, data, size);
        FuzzAs(path, container, original);
    }
}
