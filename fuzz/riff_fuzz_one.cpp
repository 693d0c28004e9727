// The checks of the WAV/AIFF fuzz target. A write that succeeds must leave every chunk but the
// tag chunks byte for byte (seen by the tests' own chunk walk), the file readable with the value
// written, and change the file in place only with one pwrite within one aligned 4 KiB block; a
// write that fails must leave the file as it was; the region captured first puts the file back
// byte for byte.
#include "riff_fuzz_one.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_write_checks.h"
#include "platform/fs/safe_write.h"
#include "platform/riff/riff.h"
#include "riff/riff_chunk_walk.h"

using fuzz_checks::CheckInPlaceRule;
using fuzz_checks::ScratchOps;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "riff fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace

void FuzzRiffOne(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch::Path("tw-riff-fuzz-", "input.wav");
    fuzz_scratch::WriteFile(path, data, size);
    id3::Fields fields;
    riff::AudioInfo info;
    std::vector<riff::Item> items;
    const riff::Result read = riff::Read(path, &fields, &info, &items);
    riff::TagRegion region;
    const riff::Result captured = riff::CaptureTagRegion(path, &region);
    const std::vector<std::uint8_t> original = fuzz_scratch::ReadFile(path);
    ScratchOps ops;
    riff::WriteOptions options;
    options.ops = &ops;
    const id3::Changes changes[] = {
        {{id3::Field::Title, std::string(300, 't')}, {id3::Field::Genre, "Jazz"}},
        {{id3::Field::Comment, "c"}, {id3::Field::Year, ""}}};
    bool written = false;
    for (const id3::Changes& change : changes) {
        const std::vector<std::uint8_t> before = fuzz_scratch::ReadFile(path);
        ops.writes = ops.renames = 0;
        const riff::Result r = riff::Write(path, change, nullptr, options);
        const std::vector<std::uint8_t> after = fuzz_scratch::ReadFile(path);
        if (r != riff::Result::Ok) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        written = true;
        if (read != riff::Result::Ok)
            Fail("a file that does not read was written");
        if (!(twtest::OtherChunks(after) == twtest::OtherChunks(before)))
            Fail("a write changed, moved or dropped a chunk other than the tags");
        id3::Fields again;
        if (riff::Read(path, &again, nullptr, nullptr) != riff::Result::Ok)
            Fail("a written file does not read");
        if (again[change[0].first] != change[0].second)
            Fail("a written field does not read back");
        CheckInPlaceRule(ops, before, after, Fail);
    }
    if (written) {
        if (captured != riff::Result::Ok)
            Fail("a file whose region was not captured was written");
        const riff::Result back = riff::RestoreTagRegion(
            path, region, [](const struct stat&) { return true; }, nullptr, &ops);
        if (back != riff::Result::Ok || fuzz_scratch::ReadFile(path) != original)
            Fail("the captured region did not put the file back");
    }
}
