// The checks of one fuzz input for the FLAC and Ogg layer. A write that fails must leave the
// file as it was; one that succeeds must have read the file first, read back with the values
// written and every other item as it was, in order, keep the bytes after the tag region (Ogg:
// their length; the pages' numbers may move), and change the file in place only with one
// pwrite within one aligned 4 KiB block. Putting the first tag region back gives the file's
// first bytes exactly.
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

void FuzzAs(const std::string& path, xiph::Container container, const Bytes& original) {
    xiph::Comment comment;
    xiph::Audio audio;
    const bool reads = xiph::Read(path, container, &comment, &audio).ok();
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
