// libFuzzer entry for the MP3 layer: arbitrary bytes as an .mp3 file (a scratch copy), read,
// then written twice (a growing change and one that fits in place). A write that succeeds must
// leave the bytes between the ID3v2 tag and an ID3v1 tag as they were, the file readable, and
// every frame of the tag that it did not edit byte for byte as it was, in order (seen by the
// tests' own frame walker), and change the file in place only with one pwrite within one
// aligned 4 KiB block; a write that fails must leave the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_write_checks.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "platform/id3/id3_pictures.h"
#include "support/id3_frames.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "id3 fuzz check failed: %s\n", what);
    std::abort();
}

const std::string& ScratchPath() {
    return fuzz_scratch::Path("tw-id3-fuzz-", "input.mp3");
}

using fuzz_scratch::ReadFile;
using fuzz_scratch::WriteFile;

// The bytes between an ID3v2 tag at the start (its header, frames, padding and footer) and an
// ID3v1 tag at the end.
std::vector<std::uint8_t> Between(const std::vector<std::uint8_t>& f) {
    const twtest::Id3Walk tag = twtest::WalkId3(f);
    std::size_t from = tag.present ? tag.end : 0, to = f.size();
    if (to >= 128 && std::memcmp(f.data() + to - 128, "TAG", 3) == 0)
        to -= 128;
    return from <= to ? std::vector<std::uint8_t>(f.begin() + static_cast<std::ptrdiff_t>(from),
                                                  f.begin() + static_cast<std::ptrdiff_t>(to))
                      : std::vector<std::uint8_t>();
}

// A write that succeeded on a tag that walks keeps its version and every frame it did not edit.
void CheckFramesKept(const std::vector<std::uint8_t>& before,
                     const std::vector<std::uint8_t>& after, const id3::Changes& change) {
    const twtest::Id3Walk old = twtest::WalkId3(before);
    if (!old.ok)
        return; // no tag at the start, or one the walker cannot follow
    const twtest::Id3Walk now = twtest::WalkId3(after);
    if (!now.ok)
        Fail("a write left a tag whose frames do not walk");
    if (now.version != old.version)
        Fail("a write changed the tag's version");
    std::vector<id3::Field> fields;
    for (const auto& [field, value] : change)
        fields.push_back(field);
    const auto edited = twtest::FramesOf(fields);
    if (twtest::KeptFrames(old, edited) != twtest::KeptFrames(now, edited))
        Fail("a write changed, moved or dropped a frame it did not edit");
}

// The picture calls: listing and reading never fail a file that reads; a picture set is listed
// with its bytes, and removing every picture leaves none; a failed write leaves the file as it
// was, a successful one the audio bytes.
void CheckPictures(const std::string& path, id3::Result read, const id3::WriteOptions& options) {
    std::vector<id3::PictureInfo> listed;
    const id3::Result list = id3::ListPictures(path, &listed);
    if ((list == id3::Result::Ok) != (read == id3::Result::Ok))
        Fail("the pictures list where the file does not read, or the other way");
    for (std::size_t i = 0; i < listed.size(); ++i) {
        id3::PictureData picture;
        bool found = false;
        if (id3::ReadPicture(path, i, &picture, &found) != id3::Result::Ok || !found ||
            picture.data.size() != listed[i].size)
            Fail("a listed picture does not read with its size");
    }
    id3::PictureData cover;
    cover.type = 4;
    cover.mime = "image/png";
    cover.description = "fuzz";
    cover.data = {0x89, 'P', 'N', 'G', 0xFF, 0x00, 0xFF, 0xE0};
    for (const bool set : {true, false}) {
        const std::vector<std::uint8_t> before = ReadFile(path);
        bool found = false;
        const id3::Result r = set ? id3::SetPicture(path, cover, nullptr, options)
                                  : id3::RemovePicture(path, SIZE_MAX, &found, nullptr, options);
        const std::vector<std::uint8_t> after = ReadFile(path);
        if (r != id3::Result::Ok) {
            if (after != before)
                Fail("a failed picture write changed the file");
            continue;
        }
        const std::vector<std::uint8_t> a = Between(before), b = Between(after);
        if (a != b)
            Fail("a picture write changed the audio bytes");
        if (id3::ListPictures(path, &listed) != id3::Result::Ok)
            Fail("a file with a picture written does not read");
        bool there = false;
        for (const id3::PictureInfo& p : listed)
            there = there || (p.type == 4 && p.description == "fuzz" && p.size == 8);
        if (there != set)
            Fail("the picture written is not listed, or one removed is");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchPath();
    WriteFile(path, data, size);
    id3::Fields fields;
    id3::AudioInfo info;
    const id3::Result read = id3::Read(path, &fields, &info);
    fuzz_checks::ScratchOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    const id3::Changes changes[] = {
        {{id3::Field::Title, std::string(300, 't')}, {id3::Field::Genre, "Jazz"}},
        {{id3::Field::Comment, "c"}, {id3::Field::Year, ""}}};
    for (const id3::Changes& change : changes) {
        const std::vector<std::uint8_t> before = ReadFile(path);
        ops.writes = ops.renames = 0;
        const id3::Result r = id3::Write(path, change, nullptr, options);
        const std::vector<std::uint8_t> after = ReadFile(path);
        if (r != id3::Result::Ok) {
            if (after != before)
                Fail("a failed write changed the file");
            continue;
        }
        if (read != id3::Result::Ok)
            Fail("a file that does not read was written");
        const std::vector<std::uint8_t> a = Between(before), b = Between(after);
        // An ID3v1 tag's bytes count as audio in a file that had none written before.
        if (a != b && !(b.size() + 128 == a.size() && std::equal(b.begin(), b.end(), a.begin())))
            Fail("a write changed the audio bytes");
        id3::Fields again;
        if (id3::Read(path, &again, nullptr) != id3::Result::Ok)
            Fail("a written file does not read");
        CheckFramesKept(before, after, change);
        fuzz_checks::CheckInPlaceRule(ops, before, after, Fail);
        if (again[change[0].first] != change[0].second)
            Fail("a written field does not read back");
    }
    CheckPictures(path, id3::Read(path, nullptr, nullptr), options);
    return 0;
}
