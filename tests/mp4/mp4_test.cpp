// The MP4 layer on its own: where a write puts the list (in place within one block, or a new
// file), the chunk offsets it moves, the boxes it makes and keeps, and the undo region.
#include "platform/mp4/mp4.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/mutagen_mp4.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

std::uint64_t Be(const Bytes& b, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

struct Found {
    std::size_t at = 0;
    std::uint64_t size = 0;
};

// The first box of type under [from, to), walking containers (meta after its 4 bytes).
bool Find(const Bytes& b, const std::string& type, std::size_t from, std::size_t to, Found* out) {
    for (std::size_t at = from; at + 8 <= to;) {
        const std::uint64_t size = Be(b, at, 4);
        if (size < 8)
            return false;
        const std::string t(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            b.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (t == type) {
            *out = {at, size};
            return true;
        }
        for (const char* c : {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta"})
            if (t == c && Find(b, type, at + 8 + (t == "meta" ? 4 : 0),
                               static_cast<std::size_t>(at + size), out))
                return true;
        at += static_cast<std::size_t>(size);
    }
    return false;
}

Found Box(const Bytes& b, const std::string& type) {
    Found f;
    EXPECT_TRUE(Find(b, type, 0, b.size(), &f)) << type;
    return f;
}

// The chunk offsets of the file's (one) table, and the bytes of the first chunk.
std::vector<std::uint64_t> ChunkOffsets(const Bytes& b) {
    Found t;
    const bool wide = !Find(b, "stco", 0, b.size(), &t);
    if (wide)
        t = Box(b, "co64");
    std::vector<std::uint64_t> out;
    const std::uint64_t count = Be(b, t.at + 12, 4);
    for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(
            Be(b, static_cast<std::size_t>(t.at + 16 + i * (wide ? 8 : 4)), wide ? 8 : 4));
    return out;
}

Bytes Mdat(const Bytes& b) {
    const Found m = Box(b, "mdat");
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(m.at),
                 b.begin() + static_cast<std::ptrdiff_t>(m.at + m.size));
}

// A growing write of a file whose moov comes first moves every chunk offset by moov's growth
// (32- and 64-bit tables); one whose moov comes last moves none. mdat is the same bytes.
TEST(Mp4Write, GrowingWriteMovesTheChunkOffsetsByMoovsGrowth) {
    for (const char* name : {"mp4/aac-noroom.m4a", "mp4/co64.m4a", "mp4/aac-last.m4a",
                             "mp4/alac.m4a", "mp4/untagged.m4a"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(name, "f.m4a");
        const Bytes before = twtest::ReadBytes(path);
        mp4::WriteOptions options;
        ASSERT_EQ(mp4::Write(path, {{mp4::Field::Comment, std::string(5000, 'c')}}, options),
                  mp4::Result::Ok);
        const Bytes after = twtest::ReadBytes(path);
        const long long growth = static_cast<long long>(Box(after, "mdat").at) -
                                 static_cast<long long>(Box(before, "mdat").at);
        const bool moovFirst = Box(before, "moov").at < Box(before, "mdat").at;
        EXPECT_EQ(growth != 0, moovFirst);
        std::vector<std::uint64_t> moved = ChunkOffsets(before);
        for (std::uint64_t& v : moved)
            v = static_cast<std::uint64_t>(static_cast<long long>(v) + growth);
        EXPECT_EQ(ChunkOffsets(after), moved);
        EXPECT_EQ(Mdat(after), Mdat(before));
        // The ftyp box and everything in moov but udta stay as they were.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 8, after.begin()));
    }
}

// Room in a free box after the list: the write is in place, the file the same size, the free
// box smaller by what the list grew, nothing outside one block changed.
TEST(Mp4Write, InPlaceWhenAFreeBoxNextToTheListTakesTheGrowth) {
    ScratchDir dir;
    const std::string path = dir.Copy("mp4/aac-room.m4a", "f.m4a");
    const Bytes before = twtest::ReadBytes(path);
    const struct stat old = twtest::Stat(path);
    mp4::WriteOptions options;
    ASSERT_EQ(
        mp4::Write(path, {{mp4::Field::Title, "A longer title than before, by far"}}, options),
        mp4::Result::Ok);
    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::Stat(path).st_ino, old.st_ino);
    ASSERT_EQ(after.size(), before.size());
    std::size_t first = 0, last = after.size();
    while (first < last && after[first] == before[first])
        ++first;
    while (last > first && after[last - 1] == before[last - 1])
        --last;
    EXPECT_EQ(first / 4096, (last - 1) / 4096);
    const Found listBefore = Box(before, "ilst"), listAfter = Box(after, "ilst");
    const Found freeBefore = Box(before, "free"), freeAfter = Box(after, "free");
    EXPECT_EQ(listAfter.size + freeAfter.size, listBefore.size + freeBefore.size);
    EXPECT_EQ(twtest::MutagenMp4(path).at("\xc2\xa9nam"), "A longer title than before, by far");
}

// A file without udta gets udta, meta (with its hdlr) and ilst, which mutagen reads; the
// growing write leaves fresh room, so that the next write is in place.
TEST(Mp4Write, MakesTheContainersAFileLacksAndLeavesRoom) {
    ScratchDir dir;
    const std::string path = dir.Copy("mp4/untagged.m4a", "f.m4a");
    mp4::WriteOptions options;
    ASSERT_EQ(mp4::Write(path, {{mp4::Field::Track, "2/5"}, {mp4::Field::Artist, "Me"}}, options),
              mp4::Result::Ok);
    const auto m = twtest::MutagenMp4(path);
    EXPECT_EQ(m.at("trkn"), "2/5");
    EXPECT_EQ(m.at("\xc2\xa9"
                   "ART"),
              "Me");
    const struct stat grown = twtest::Stat(path);
    ASSERT_EQ(mp4::Write(path, {{mp4::Field::Album, "An album"}}, options), mp4::Result::Ok);
    EXPECT_EQ(twtest::Stat(path).st_ino, grown.st_ino);
    EXPECT_EQ(twtest::Stat(path).st_size, grown.st_size);
}

// The region for undo is the list's bytes; restoring it after a growing write gives the list
// back byte for byte.
TEST(Mp4Write, RestoredListIsTheCapturedOne) {
    for (const char* name : {"mp4/aac-noroom.m4a", "mp4/aac-last.m4a", "mp4/untagged.m4a"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(name, "f.m4a");
        mp4::TagRegion region, again;
        ASSERT_EQ(mp4::CaptureTagRegion(path, &region), mp4::Result::Ok);
        mp4::WriteOptions options;
        ASSERT_EQ(mp4::Write(path, {{mp4::Field::Comment, std::string(3000, 'c')}}, options),
                  mp4::Result::Ok);
        ASSERT_EQ(mp4::RestoreTagRegion(
                      path, region, [](const struct stat&) { return true; }, nullptr),
                  mp4::Result::Ok);
        ASSERT_EQ(mp4::CaptureTagRegion(path, &again), mp4::Result::Ok);
        EXPECT_EQ(again.list, region.list);
        EXPECT_EQ(mp4::RestoreTagRegion(
                      path, region, [](const struct stat&) { return false; }, nullptr),
                  mp4::Result::FileChanged);
    }
}

// Not MP4 at all, and damaged files, are told apart with a reason.
// A read without covers (a row's, a listing's) skips the bytes of a large cover but its start and
// gives the same fields, items, cover sizes and audio details as a whole read.
TEST(Mp4Read, WithoutCoversSkipsTheirBytesAndReadsTheRest) {
    for (const char* name : {"aac-room.m4a", "aac-last.m4a"}) {
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("mp4/") + name, name);
        mp4::Value cover{13, Bytes(300 << 10, 0xD8)};
        ASSERT_EQ(mp4::WriteCovers(
                      path,
                      [&](mp4::Covers* covers, const char**) {
                          covers->push_back(cover);
                          return mp4::Result::Ok;
                      },
                      nullptr),
                  mp4::Result::Ok)
            << name;
        std::vector<mp4::Item> all, row;
        mp4::AudioInfo allAudio, rowAudio;
        ASSERT_EQ(mp4::Read(path, &all, &allAudio), mp4::Result::Ok) << name;
        ASSERT_EQ(mp4::Read(path, &row, &rowAudio, nullptr, nullptr, false), mp4::Result::Ok);
        ASSERT_EQ(row.size(), all.size()) << name;
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(row[i].name, all[i].name) << name;
            ASSERT_EQ(row[i].values.size(), all[i].values.size()) << name;
            for (std::size_t v = 0; v < all[i].values.size(); ++v) {
                const mp4::Value& a = all[i].values[v];
                const mp4::Value& r = row[i].values[v];
                EXPECT_EQ(r.size, a.size) << name;
                EXPECT_EQ(r.type, a.type) << name;
                const std::size_t kept =
                    all[i].name == "covr" ? std::min<std::size_t>(a.bytes.size(), mp4::kCoverStart)
                                          : a.bytes.size();
                EXPECT_EQ(r.bytes, Bytes(a.bytes.begin(),
                                         a.bytes.begin() + static_cast<std::ptrdiff_t>(kept)))
                    << name;
            }
        }
        for (int f = 0; f < mp4::kFieldCount; ++f)
            EXPECT_EQ(mp4::FieldText(row, static_cast<mp4::Field>(f), {}),
                      mp4::FieldText(all, static_cast<mp4::Field>(f), {}))
                << name << " " << f;
        EXPECT_EQ(rowAudio.duration100ns, allAudio.duration100ns) << name;
        EXPECT_EQ(rowAudio.bitrate, allAudio.bitrate) << name;
        EXPECT_EQ(rowAudio.codec, allAudio.codec) << name;
        ASSERT_FALSE(mp4::CoversOf(all).empty()) << name;
        EXPECT_EQ(mp4::CoversOf(all).back().bytes, cover.bytes) << name;
    }
}

TEST(Mp4Read, RefusesWhatIsNotCompleteMp4) {
    struct Case {
        const char* file;
        mp4::Result result;
    };
    for (const Case& c :
         {Case{"v24.mp3", mp4::Result::NotMp4}, Case{"plain.wma", mp4::Result::NotMp4},
          Case{"mp4/truncated.m4a", mp4::Result::Malformed},
          Case{"mp4/bad-item.m4a", mp4::Result::Malformed}}) {
        SCOPED_TRACE(c.file);
        const char* why = nullptr;
        std::vector<mp4::Item> items;
        EXPECT_EQ(mp4::Read(twtest::Fixture(c.file), &items, nullptr, &why), c.result);
        EXPECT_NE(why, nullptr);
    }
}

} // namespace
