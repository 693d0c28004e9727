// The APE layer on its own: the codec headers on byte-built buffers, and writes on the fixtures
// (made by ffmpeg and mutagen, and the peer files): where they go (in place or a new file),
// what they keep, what they refuse.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "ape_files.h"
#include "platform/ape/ape.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3v1_access.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

// Counts what a write does, and fails its writes from the given one on (0: never).
class CountingOps : public safe_write::FileOps {
public:
    explicit CountingOps(int failFrom = 0) : failFrom_(failFrom) {}
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (failFrom_ != 0 && ++writes >= failFrom_) {
            errno = ENOSPC;
            return -1;
        }
        ++pwrites;
        return safe_write::FileOps::PWrite(fd, data, size, offset);
    }
    int Rename(const char* from, const char* to) override {
        ++renames;
        return safe_write::FileOps::Rename(from, to);
    }
    int pwrites = 0, renames = 0, writes = 0;

private:
    int failFrom_;
};

void PutLe(Bytes& b, std::size_t at, int size, std::uint64_t v) {
    twtest::SetLe(b, at, size, v);
}

// The codec headers, each built as its format documents it.
TEST(AudioHeader, GivesEachCodecsDetails) {
    struct Case {
        const char* name;
        Bytes bytes;
        ape::Codec codec;
        int rate, channels, bits;
        std::uint64_t samples;
    };
    std::vector<Case> cases;
    { // Monkey's Audio 3.99: a descriptor of 52 bytes, then the header.
        Bytes b(52 + 24, 0);
        std::memcpy(b.data(), "MAC ", 4);
        PutLe(b, 4, 2, 3990);
        PutLe(b, 8, 4, 52);
        PutLe(b, 52 + 4, 4, 73728);  // blocks a frame
        PutLe(b, 52 + 8, 4, 1000);   // in the last frame
        PutLe(b, 52 + 12, 4, 3);     // frames
        PutLe(b, 52 + 16, 2, 24);    // bits
        PutLe(b, 52 + 18, 2, 2);     // channels
        PutLe(b, 52 + 20, 4, 48000); // rate
        cases.push_back(
            {"Monkey's Audio 3.99", b, ape::Codec::MonkeysAudio, 48000, 2, 24, 2 * 73728 + 1000});
    }
    { // Monkey's Audio 3.97: the old header, 8-bit by its flag, 73728 * 4 blocks a frame.
        Bytes b(32, 0);
        std::memcpy(b.data(), "MAC ", 4);
        PutLe(b, 4, 2, 3970);
        PutLe(b, 6, 2, 2000);
        PutLe(b, 8, 2, 1);
        PutLe(b, 10, 2, 1);
        PutLe(b, 12, 4, 22050);
        PutLe(b, 24, 4, 2);
        PutLe(b, 28, 4, 500);
        cases.push_back(
            {"Monkey's Audio 3.97", b, ape::Codec::MonkeysAudio, 22050, 1, 8, 73728 * 4 + 500});
    }
    { // WavPack: 24-bit (3 bytes), rate index 10 (48 kHz), 6 channels in its channel info.
        Bytes b(32 + 4, 0);
        std::memcpy(b.data(), "wvpk", 4);
        PutLe(b, 4, 4, b.size() - 8);
        PutLe(b, 8, 2, 0x410);
        PutLe(b, 12, 4, 96000);
        PutLe(b, 24, 4, 2u | (10u << 23));
        b[32] = 0x0D; // channel info: one word
        b[33] = 1;
        b[34] = 6;
        cases.push_back({"WavPack", b, ape::Codec::WavPack, 48000, 6, 24, 96000});
    }
    { // WavPack: a rate outside the table (index 15) in its own sub-block, mono.
        Bytes b(32 + 6, 0);
        std::memcpy(b.data(), "wvpk", 4);
        PutLe(b, 4, 4, b.size() - 8);
        PutLe(b, 12, 4, 1000);
        PutLe(b, 24, 4, 1u | 4u | (15u << 23));
        b[32] = 0x27 | 0x40; // sample rate, 3 bytes in 2 words
        b[33] = 2;
        PutLe(b, 34, 3, 37800);
        cases.push_back({"WavPack, custom rate", b, ape::Codec::WavPack, 37800, 1, 16, 1000});
    }
    { // Musepack SV7: 10 frames at 48 kHz (index 1).
        Bytes b(32, 0);
        std::memcpy(b.data(), "MP+\x07", 4);
        PutLe(b, 4, 4, 10);
        PutLe(b, 8, 4, 1u << 16);
        cases.push_back({"Musepack SV7", b, ape::Codec::Musepack, 48000, 2, 0, 10 * 1152 - 576});
    }
    { // Musepack SV8: an encoder packet first, then the stream header: 1 000 000 samples
      // (a three-byte number) less 100 of silence, 32 kHz (index 3), one channel.
        Bytes b = {'M', 'P', 'C', 'K', 'E', 'I', 3 + 2, 0, 0, 'S', 'H', 0};
        const Bytes sh = {0,
                          0,
                          0,
                          0,
                          8,
                          0x80 | (1000000 >> 14),
                          0x80 | ((1000000 >> 7) & 0x7F),
                          1000000 & 0x7F,
                          100,
                          3 << 5,
                          0 << 4};
        b.back() = static_cast<std::uint8_t>(sh.size() + 3);
        b.insert(b.end(), sh.begin(), sh.end());
        cases.push_back({"Musepack SV8", b, ape::Codec::Musepack, 32000, 1, 0, 1000000 - 100});
    }
    { // TrueAudio: 2 channels of 16 bits at 44.1 kHz.
        Bytes b(22, 0);
        std::memcpy(b.data(), "TTA1", 4);
        PutLe(b, 4, 2, 1);
        PutLe(b, 6, 2, 2);
        PutLe(b, 8, 2, 16);
        PutLe(b, 10, 4, 44100);
        PutLe(b, 14, 4, 441000);
        cases.push_back({"TTA", b, ape::Codec::Tta, 44100, 2, 16, 441000});
    }
    for (const Case& c : cases) {
        ape::AudioDetails d;
        ASSERT_TRUE(ape::ParseAudioHeader(c.bytes.data(), c.bytes.size(), &d)) << c.name;
        EXPECT_EQ(d.codec, c.codec) << c.name;
        EXPECT_EQ(d.sampleRate, c.rate) << c.name;
        EXPECT_EQ(d.channels, c.channels) << c.name;
        EXPECT_EQ(d.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(d.samples, c.samples) << c.name;
        // Cut short anywhere, a header gives less, never more, and is read within its bytes.
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            ape::ParseAudioHeader(cut.data(), cut.size(), &d);
        }
    }
    const Bytes other = {'f', 'L', 'a', 'C', 0, 0, 0, 0};
    ape::AudioDetails d;
    EXPECT_FALSE(ape::ParseAudioHeader(other.data(), other.size(), &d));
}

struct Copy {
    ScratchDir dir;
    std::string path;
    explicit Copy(const std::string& fixture) {
        path = dir.PathOf(fixture.substr(fixture.rfind('/') + 1));
        twtest::WriteBytes(path, twtest::ReadBytes(twtest::Fixture(fixture)));
    }
    Bytes Now() const { return twtest::ReadBytes(path); }
};

std::array<std::string, ape::kFieldCount> Shown(const std::string& path) {
    ape::Contents c;
    EXPECT_TRUE(ape::Read(path, &c).ok()) << path;
    return ape::ShownFields(c);
}

std::string At(const std::array<std::string, ape::kFieldCount>& shown, ape::Field f) {
    return shown[static_cast<std::size_t>(f)];
}

TEST(ApeWrite, ChangesInPlaceWhenTheTagKeepsItsSizeAndElseReplacesTheFile) {
    Copy f("ape/tagged.wv");
    const Bytes before = f.Now();
    CountingOps same;
    // "Rock" -> "Jazz": one block, one write, no new file.
    ASSERT_TRUE(ape::Write(f.path, {{ape::Field::Genre, "Jazz"}}, {nullptr, 0, &same}).ok());
    EXPECT_EQ(same.renames, 0);
    EXPECT_EQ(same.pwrites, 1);
    Bytes after = f.Now();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(At(Shown(f.path), ape::Field::Genre), "Jazz");

    CountingOps grow;
    ASSERT_TRUE(
        ape::Write(f.path, {{ape::Field::Title, std::string(5000, 't')}}, {nullptr, 0, &grow})
            .ok());
    EXPECT_EQ(grow.renames, 1);
    EXPECT_EQ(At(Shown(f.path), ape::Field::Title), std::string(5000, 't'));
    // The audio before the tag is untouched.
    after = f.Now();
    ape::Contents c;
    ASSERT_TRUE(ape::Read(f.path, &c).ok());
    EXPECT_TRUE(std::equal(after.begin(),
                           after.begin() + static_cast<std::ptrdiff_t>(c.audio.audioBytes),
                           before.begin()));

    // The same text again writes nothing at all.
    CountingOps none;
    ASSERT_TRUE(
        ape::Write(f.path, {{ape::Field::Title, std::string(5000, 't')}}, {nullptr, 0, &none})
            .ok());
    EXPECT_EQ(none.pwrites + none.renames, 0);
}

TEST(ApeWrite, KeepsEveryOtherItemInItsPlaceAndOrder) {
    Copy f("ape/tagged.wv");
    ape::Contents before, after;
    ASSERT_TRUE(ape::Read(f.path, &before).ok());
    ASSERT_TRUE(ape::Write(f.path, {{ape::Field::Artist, "One Artist"},
                                    {ape::Field::Comment, ""},
                                    {ape::Field::Track, "7/12"}})
                    .ok());
    ASSERT_TRUE(ape::Read(f.path, &after).ok());
    // Comment removed, Artist and Track replaced where they were, nothing else moved.
    std::vector<ape::Item> expected;
    for (const ape::Item& item : before.items) {
        if (item.key == "Comment")
            continue;
        ape::Item e = item;
        if (item.key == "Artist")
            e.value = Bytes{'O', 'n', 'e', ' ', 'A', 'r', 't', 'i', 's', 't'};
        if (item.key == "Track")
            e.value = Bytes{'7', '/', '1', '2'};
        expected.push_back(e);
    }
    ASSERT_EQ(after.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after.items[i].key, expected[i].key);
        EXPECT_EQ(after.items[i].flags, expected[i].flags);
        EXPECT_EQ(after.items[i].value, expected[i].value) << expected[i].key;
    }
}

TEST(ApeWrite, KeysMatchInAnyCaseAndSeveralValuesShowJoined) {
    Copy upper("ape/ape-v1.tta"); // TITLE, ARTIST
    EXPECT_EQ(At(Shown(upper.path), ape::Field::Title), "Upper Keys");
    ASSERT_TRUE(ape::Write(upper.path, {{ape::Field::Title, "New"}}).ok());
    ape::Contents c;
    ASSERT_TRUE(ape::Read(upper.path, &c).ok());
    int titles = 0;
    for (const ape::Item& item : c.items)
        titles += item.key == "TITLE" ? 1 : 0; // its spelling kept, no second item
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(c.items.size(), 3u);

    Copy tagged("ape/tagged.wv"); // Artist: "Aurora Lane\0Second Voice"
    EXPECT_EQ(At(Shown(tagged.path), ape::Field::Artist), "Aurora Lane; Second Voice");
    // The very text shown changes nothing.
    const Bytes before = tagged.Now();
    ASSERT_TRUE(ape::Write(tagged.path, {{ape::Field::Artist, "Aurora Lane; Second Voice"}}).ok());
    EXPECT_EQ(tagged.Now(), before);
}

TEST(ApeWrite, KeepsAnId3v1TagInStepAndReadsItWithoutAnApeTag) {
    static const char* const kGenres[] = {"Blues", "Classic Rock", "Country", "Dance"};
    const ape::WriteOptions options{kGenres, 4, nullptr};
    Copy both("ape/ape-v1.tta");
    ASSERT_TRUE(ape::Write(both.path,
                           {{ape::Field::Title, "Both Tags"}, {ape::Field::Genre, "Dance"}},
                           options)
                    .ok());
    ape::Contents c;
    ASSERT_TRUE(ape::Read(both.path, &c).ok());
    ASSERT_TRUE(c.hasV1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.v1.data()) + 3, 9), "Both Tags");
    EXPECT_EQ(c.v1[127], 3); // Dance
    EXPECT_EQ(At(ape::ShownFields(c), ape::Field::Title), "Both Tags");

    Copy only("ape/v1-only.wv");
    const auto shown = Shown(only.path);
    EXPECT_EQ(At(shown, ape::Field::Title), "Only V1");
    EXPECT_EQ(At(shown, ape::Field::Track), "7");
    // A write makes an APE tag that starts with the ID3v1 values, and keeps the ID3v1 tag.
    ASSERT_TRUE(ape::Write(only.path, {{ape::Field::Album, "New Album"}}, options).ok());
    ASSERT_TRUE(ape::Read(only.path, &c).ok());
    ASSERT_TRUE(c.hasApe && c.hasV1);
    const auto now = ape::ShownFields(c);
    EXPECT_EQ(At(now, ape::Field::Title), "Only V1");
    EXPECT_EQ(At(now, ape::Field::Album), "New Album");
    EXPECT_EQ(At(now, ape::Field::Genre), "8"); // Jazz: beyond this small table, its number
}

TEST(ApeWrite, RemoveTakesTheSevenFieldsOnly) {
    Copy f("ape/tagged.wv");
    ASSERT_TRUE(ape::Remove(f.path).ok());
    ape::Contents c;
    ASSERT_TRUE(ape::Read(f.path, &c).ok());
    for (const std::string& s : ape::ShownFields(c))
        EXPECT_EQ(s, "");
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].key, "Composer");
    EXPECT_EQ(c.items[1].key, "Cover Art (Front)");

    // An ID3v1 tag behind an APE tag loses every field, those the APE tag hides too (Album,
    // Track and Genre are only in the ID3v1 tag here).
    Copy both("ape/ape-v1.tta");
    ASSERT_TRUE(ape::Remove(both.path).ok());
    ASSERT_TRUE(ape::Read(both.path, &c).ok());
    ASSERT_TRUE(c.hasV1);
    const id3::Fields v1 = id3::ReadV1Tag(c.v1.data());
    for (int i = 0; i < ape::kFieldCount; ++i)
        EXPECT_EQ(v1[static_cast<id3::Field>(i)], "") << i;

    // Without an APE tag, only the ID3v1 fields are cleared: no tag is made.
    Copy only("ape/v1-only.wv");
    const std::size_t size = only.Now().size();
    ASSERT_TRUE(ape::Remove(only.path).ok());
    ASSERT_TRUE(ape::Read(only.path, &c).ok());
    EXPECT_FALSE(c.hasApe);
    EXPECT_EQ(only.Now().size(), size);
    for (const std::string& s : ape::ShownFields(c))
        EXPECT_EQ(s, "");
}

TEST(ApeWrite, RefusesWhatItCannotWriteWholeAndChangesNothing) {
    struct Case {
        const char* fixture;
        ape::Result read, write;
    };
    const Case cases[] = {
        {"ape/item-past-end.wv", ape::Result::Malformed, ape::Result::Malformed},
        {"ape/tag-past-start.wv", ape::Result::Malformed, ape::Result::Malformed},
        {"ape/truncated.wv", ape::Result::Malformed, ape::Result::Malformed},
        {"ape/apev1.wv", ape::Result::Ok, ape::Result::Unsupported},
        {"ape/not-ape.wv", ape::Result::NotApe, ape::Result::NotApe},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.PathOf("file");
        const Bytes bytes = std::string(c.fixture) == "ape/not-ape.wv"
                                ? twtest::ReadBytes(twtest::Fixture("v24.mp3"))
                                : twtest::ReadBytes(twtest::Fixture(c.fixture));
        twtest::WriteBytes(path, bytes);
        ape::Contents contents;
        const ape::Status read = ape::Read(path, &contents);
        EXPECT_EQ(read.result, c.read) << c.fixture;
        if (c.read == ape::Result::Malformed) { // its own words for what is wrong
            EXPECT_STRNE(read.text, ape::ResultText(ape::Result::Malformed)) << c.fixture;
        }
        EXPECT_EQ(ape::Write(path, {{ape::Field::Title, "x"}}).result, c.write) << c.fixture;
        EXPECT_EQ(ape::Remove(path).result, c.write) << c.fixture;
        EXPECT_EQ(twtest::ReadBytes(path), bytes) << c.fixture;
    }
    // An APEv1 tag is read.
    EXPECT_EQ(At(Shown(twtest::Fixture("ape/apev1.wv")), ape::Field::Artist), "Old Writer");
}

TEST(ApeWrite, AFailedWriteLeavesTheFileAsItWas) {
    for (const std::string& title : {std::string("Morning Light X"), std::string(3000, 'g')}) {
        Copy f("ape/tagged.wv");
        const Bytes before = f.Now();
        CountingOps failing(1);
        const ape::Status s =
            ape::Write(f.path, {{ape::Field::Title, title}}, {nullptr, 0, &failing});
        EXPECT_EQ(s.result, ape::Result::WriteFailed) << title.size();
        EXPECT_EQ(f.Now(), before);
    }
}

// A file with other hard links cannot be replaced (the links would keep the old bytes): a
// write within one block goes in place, one that needs a new file is refused, both links alike.
TEST(ApeWrite, AHardLinkedFileIsWrittenInPlaceOrNotAtAll) {
    Copy f("ape/tagged.wv");
    const std::string link = f.dir.PathOf("link.wv");
    ASSERT_EQ(::link(f.path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(ape::Write(f.path, {{ape::Field::Genre, "Jazz"}}).ok());
    EXPECT_EQ(At(Shown(link), ape::Field::Genre), "Jazz");
    const Bytes before = f.Now();
    EXPECT_EQ(ape::Write(f.path, {{ape::Field::Title, std::string(2000, 'h')}}).result,
              ape::Result::HardLinked);
    EXPECT_EQ(f.Now(), before);
    EXPECT_EQ(twtest::ReadBytes(link), before);
}

TEST(ApeRegion, PutsTheTagsBackByteForByte) {
    for (const char* fixture : {"ape/tagged.wv", "ape/ape-v1.tta", "ape/v1-only.wv",
                                "ape/untagged.tta", "ape/id3v2.mpc"}) {
        Copy f(fixture);
        const Bytes before = f.Now();
        ape::TagRegion region;
        ASSERT_TRUE(ape::CaptureTagRegion(f.path, &region).ok()) << fixture;
        ASSERT_TRUE(ape::Write(f.path, {{ape::Field::Title, std::string(700, 'r')},
                                        {ape::Field::Genre, "Dance"}})
                        .ok())
            << fixture;
        ASSERT_NE(f.Now(), before);
        const auto any = [](const struct stat&) { return true; };
        ASSERT_TRUE(ape::RestoreTagRegion(f.path, region, any).ok()) << fixture;
        EXPECT_EQ(f.Now(), before) << fixture;
        // A file that does not pass the check is not written.
        ASSERT_TRUE(ape::Write(f.path, {{ape::Field::Title, "again"}}).ok());
        const Bytes written = f.Now();
        EXPECT_EQ(
            ape::RestoreTagRegion(f.path, region, [](const struct stat&) { return false; }).result,
            ape::Result::FileChanged);
        EXPECT_EQ(f.Now(), written);
    }
}

// The row's read leaves a large picture unread: the fields and the other items are the same.
TEST(ApeRead, WithoutBinaryValuesSkipsAPictureAndReadsTheRest) {
    for (const std::size_t pictureBytes : {std::size_t{100}, std::size_t{300} << 10}) {
        ScratchDir dir;
        const std::string path = dir.PathOf("picture.tta");
        twtest::WriteBytes(path, apetest::WithPicture(pictureBytes));
        ape::Contents all, row;
        ASSERT_TRUE(ape::Read(path, &all).ok());
        ASSERT_TRUE(ape::Read(path, &row, false).ok());
        EXPECT_EQ(ape::ShownFields(row), ape::ShownFields(all));
        ASSERT_EQ(row.items.size(), 3u);
        EXPECT_EQ(all.items[1].value.size(), pictureBytes);
        EXPECT_EQ(row.items[1].valueSize, pictureBytes);
        // A small tag is read whole anyway; a large one without its picture.
        EXPECT_EQ(row.items[1].valueRead, pictureBytes < 65536);
        EXPECT_EQ(row.items[2].value, all.items[2].value);
        EXPECT_EQ(row.audio.audioBytes, all.audio.audioBytes);
    }
}

} // namespace
