// The checks of the MP4 fuzz target. A write that fails leaves the file as it was; one that
// succeeds was made on a file that reads, leaves one that reads, with the written field read
// back, every other item as it was and in order, every top-level box but moov and free space
// byte for byte (the audio), and changes the file in place only with one pwrite within one
// aligned 4 KiB block. Putting the first list back gives its bytes exactly.
#include "mp4_fuzz_one.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_write_checks.h"
#include "platform/fs/safe_write.h"
#include "platform/mp4/mp4.h"
#include "support/mp4_field_items.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mp4 fuzz check failed: %s\n", what);
    std::abort();
}

using fuzz_checks::ScratchOps;
using Bytes = std::vector<std::uint8_t>;

std::uint64_t Be(const Bytes& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The top-level boxes but moov, free and skip, in order (the walk stops where a box does not
// fit).
std::vector<Bytes> OtherBoxes(const Bytes& f) {
    std::vector<Bytes> out;
    for (std::size_t at = 0; at + 8 <= f.size();) {
        std::uint64_t size = Be(f, at, 4);
        if (size == 1 && at + 16 <= f.size())
            size = Be(f, at + 8, 8);
        else if (size == 0)
            size = f.size() - at;
        if (size < 8 || size > f.size() - at)
            break;
        const std::uint64_t type = Be(f, at + 4, 4);
        if (type != 0x6d6f6f76 && type != 0x66726565 && type != 0x736b6970) // moov free skip
            out.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(at),
                             f.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += static_cast<std::size_t>(size);
    }
    return out;
}

bool OfField(const std::string& name, mp4::Field field) {
    return name == twtest::kMp4FieldItems.begin()[static_cast<int>(field)] ||
           (field == mp4::Field::Genre && name == "gnre");
}

// The items of no changed field, in order, with their values.
std::vector<std::pair<std::string, std::vector<Bytes>>> Kept(const std::vector<mp4::Item>& items,
                                                             const mp4::Changes& changes) {
    std::vector<std::pair<std::string, std::vector<Bytes>>> out;
    for (const mp4::Item& item : items) {
        bool edited = false;
        for (const auto& [field, text] : changes)
            edited = edited || OfField(item.name, field);
        if (edited)
            continue;
        std::vector<Bytes> values;
        for (const mp4::Value& v : item.values)
            values.push_back(v.bytes);
        out.emplace_back(item.name, std::move(values));
    }
    return out;
}

} // namespace

void FuzzMp4One(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch::Path("tw-mp4-fuzz-", "input.m4a");
    fuzz_scratch::WriteFile(path, data, size);
    std::vector<mp4::Item> items;
    mp4::AudioInfo audio;
    const mp4::Result read = mp4::Read(path, &items, &audio);
    mp4::TagRegion first;
    const bool captured = mp4::CaptureTagRegion(path, &first) == mp4::Result::Ok;
    if (captured != (read == mp4::Result::Ok))
        Fail("the capture and the read disagree");
    ScratchOps ops;
    mp4::WriteOptions options;
    options.ops = &ops;
    const mp4::Changes changes[] = {
        {{mp4::Field::Title, std::string(300, 't')}, {mp4::Field::Genre, "Jazz"}},
        {{mp4::Field::Comment, "c"}, {mp4::Field::Year, ""}, {mp4::Field::Track, "3/4"}}};
    for (const mp4::Changes& change : changes) {
        const Bytes before = fuzz_scratch::ReadFile(path);
        std::vector<mp4::Item> old;
        mp4::Read(path, &old, nullptr);
        ops.writes = ops.renames = 0;
        const mp4::Result r = mp4::Write(path, change, options);
        const Bytes after = fuzz_scratch::ReadFile(path);
        if (r != mp4::Result::Ok) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        if (read != mp4::Result::Ok)
            Fail("a file that does not read was written");
        std::vector<mp4::Item> now;
        if (mp4::Read(path, &now, nullptr) != mp4::Result::Ok)
            Fail("a written file does not read");
        if (mp4::FieldText(now, change[0].first, {}) != change[0].second)
            Fail("a written field does not read back");
        if (Kept(now, change) != Kept(old, change))
            Fail("a write changed, moved or dropped an item it did not edit");
        if (OtherBoxes(after) != OtherBoxes(before))
            Fail("a write changed a top-level box other than moov and free space");
        fuzz_checks::CheckInPlaceRule(ops, before, after, Fail);
    }
    if (!captured)
        return;
    const mp4::Result restored = mp4::RestoreTagRegion(
        path, first, [](const struct stat&) { return true; }, &ops);
    mp4::TagRegion again;
    if (restored == mp4::Result::Ok && (mp4::CaptureTagRegion(path, &again) != mp4::Result::Ok ||
                                        again.list != first.list || again.present != first.present))
        Fail("a restored list is not the captured one");
}
