// The checks of one input: a read that fails refuses every write and changes nothing; a write
// that succeeds keeps the bytes before the tag (the ID3v2 tag and the audio), reads back, keeps
// every item it did not edit in its order, and changes the file in place only with one pwrite
// within one aligned 4 KiB block; a region put back gives the first bytes again.
#include "ape_fuzz_one.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_write_checks.h"
#include "platform/ape/ape.h"
#include "platform/fs/safe_write.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "ape fuzz check failed: %s\n", what);
    std::abort();
}

// The items that none of the given fields' keys name, in order.
std::vector<ape::Item> Others(const ape::Contents& c, const ape::Changes& change) {
    std::vector<ape::Item> out;
    for (const ape::Item& item : c.items) {
        bool edited = false;
        for (const auto& [field, value] : change) {
            const std::string key = ape::KeyOf(field);
            edited =
                edited || (item.key.size() == key.size() &&
                           std::equal(key.begin(), key.end(), item.key.begin(),
                                      [](char a, char b) { return (a | 0x20) == (b | 0x20); }));
        }
        if (!edited)
            out.push_back(item);
    }
    return out;
}

bool SameItems(const std::vector<ape::Item>& a, const std::vector<ape::Item>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].flags != b[i].flags || a[i].value != b[i].value)
            return false;
    }
    return true;
}

} // namespace

void FuzzApeOne(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch::Path("tw-ape-fuzz-", "input.wv");
    fuzz_scratch::WriteFile(path, data, size);
    ape::Contents first;
    const ape::Status read = ape::Read(path, &first);
    ape::TagRegion region;
    const bool captured = ape::CaptureTagRegion(path, &region).ok();
    if (captured != read.ok())
        Fail("a region was captured from a file that does not read, or not from one that does");
    ape::Contents row;
    if (ape::Read(path, &row, false).result != read.result ||
        (read.ok() && ape::ShownFields(row) != ape::ShownFields(first)))
        Fail("the read without binary values differs from the whole read");
    const std::vector<std::uint8_t> original = fuzz_scratch::ReadFile(path);
    fuzz_checks::ScratchOps ops;
    ape::WriteOptions options;
    options.ops = &ops;
    const ape::Changes changes[] = {
        {{ape::Field::Title, std::string(300, 't')}, {ape::Field::Genre, "Jazz"}},
        {{ape::Field::Comment, "c"}, {ape::Field::Year, ""}}};
    for (const ape::Changes& change : changes) {
        const std::vector<std::uint8_t> before = fuzz_scratch::ReadFile(path);
        ape::Contents old;
        ape::Read(path, &old);
        ops.writes = ops.renames = 0;
        const ape::Status s = ape::Write(path, change, options);
        const std::vector<std::uint8_t> after = fuzz_scratch::ReadFile(path);
        if (!s.ok()) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        if (!read.ok())
            Fail("a file that does not read was written");
        ape::Contents now;
        if (!ape::Read(path, &now).ok())
            Fail("a written file does not read");
        // The bytes up to the end of the audio (an ID3v2 tag, the audio) are as they were.
        const std::uint64_t audioEnd = old.audio.audioStart + old.audio.audioBytes;
        if (now.audio.audioStart + now.audio.audioBytes != audioEnd || after.size() < audioEnd ||
            !std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(audioEnd),
                        after.begin()))
            Fail("a write changed the bytes before the tag");
        fuzz_checks::CheckInPlaceRule(ops, before, after, Fail);
        if (ops.renames == 0 && before.size() != after.size())
            Fail("an in-place write changed the file's size");
        // (A new tag starts with an ID3v1 tag's values.)
        if (old.hasApe && !SameItems(Others(old, change), Others(now, change)))
            Fail("a write changed, moved or dropped an item it did not edit");
        const auto shown = ape::ShownFields(now);
        if (shown[static_cast<std::size_t>(change[0].first)] != change[0].second)
            Fail("a written field does not read back");
    }
    if (captured) {
        if (!ape::RestoreTagRegion(path, region, [](const struct stat&) { return true; }).ok())
            Fail("a captured region could not be put back");
        if (fuzz_scratch::ReadFile(path) != original)
            Fail("a region put back is not the first bytes");
    }
}
