// The MP3 layer against files made by ffmpeg and mutagen: what it reads (checked against
// mutagen), what it writes (read back by mutagen and ffprobe), that the audio bytes never change,
// and that failed or killed writes leave the old file or the new one.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "filelist/genre_table.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/id3_frames.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"

namespace {

using id3::Field;
using id3::Result;
using twtest::Bytes;
using twtest::MutagenId3;
using twtest::ScratchDir;

using twtest::kAllId3Fields;
const char* const kMutagenKeys[] = {"TIT2", "TPE1", "TALB", "TDRC", "COMM", "TRCK", "TCON"};

std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// The bytes between the ID3v2 tag and an ID3v1 tag: the audio with anything else in between.
Bytes Between(const Bytes& file) {
    std::size_t from = 0, to = file.size();
    if (file.size() >= 10 && std::memcmp(file.data(), "ID3", 3) == 0)
        from = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    if (to >= 128 && std::memcmp(file.data() + to - 128, "TAG", 3) == 0)
        to -= 128;
    return from <= to ? Bytes(file.begin() + from, file.begin() + to) : Bytes();
}

// A fixture's name as a test name: "v24-nopadding.mp3" gives "v24_nopadding".
std::string TestName(std::string file) {
    file = file.substr(0, file.find('.'));
    for (char& ch : file)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return file;
}

std::size_t TagSize(const Bytes& file) {
    return Between(file).empty()
               ? 0
               : file.size() - Between(file).size() -
                     (file.size() >= 128 &&
                              std::memcmp(file.data() + file.size() - 128, "TAG", 3) == 0
                          ? 128
                          : 0);
}

ino_t Inode(const std::string& path) {
    return twtest::Stat(path).st_ino;
}

// ---- reads ----

struct ReadCase {
    const char* file;
    Result result;
    id3::Fields fields;
    bool vbr;
    int trailingBytes = 0; // ID3v1 and APE tags, which mutagen counts as audio
};

class Reads : public testing::TestWithParam<ReadCase> {};

TEST_P(Reads, GiveTheStoredValuesAndTheAudioProperties) {
    const ReadCase& c = GetParam();
    const std::string path = twtest::Fixture(c.file);
    id3::Fields fields;
    id3::AudioInfo info;
    ASSERT_EQ(id3::Read(path, &fields, &info), c.result);
    for (Field f : kAllId3Fields)
        EXPECT_EQ(fields[f], c.fields[f]) << id3::FrameId(f);
    const auto m = MutagenId3(path);
    if (c.result != Result::Ok) {
        EXPECT_EQ(info.duration100ns, 0u);
        EXPECT_EQ(Get(m, "error"), "HeaderNotFoundError");
        return;
    }
    // The same values as mutagen, from the ID3v2 tag or else the ID3v1 tag.
    for (int i = 0; i < id3::kFieldCount; ++i) {
        const Field f = kAllId3Fields[i];
        std::string expected = Get(m, kMutagenKeys[i]);
        if (expected.empty())
            expected = Get(m, std::string("v1.") + kMutagenKeys[i]);
        if (std::string(c.file) == "truncated-frame.mp3" && f == Field::Comment)
            continue; // mutagen keeps the cut frame's bytes; the tag library drops the frame
        // mutagen names a numeric ID3v2 genre: the tool's table gives it the same name.
        const int number = f == Field::Genre ? id3::GenreNumber(fields.genre) : -1;
        if (number >= 0 && id3::GenreNumber(expected) < 0) {
            ASSERT_LT(number, kGenreCount);
            EXPECT_EQ(kGenreTable[number], expected);
            continue;
        }
        EXPECT_EQ(fields[f], expected) << id3::FrameId(f);
    }
    EXPECT_EQ(std::to_string(info.sampleRate), Get(m, "sample_rate"));
    EXPECT_EQ(std::to_string(info.channels), Get(m, "channels"));
    EXPECT_EQ(info.mode, Get(m, "mode"));
    EXPECT_EQ(info.mpegVersion, "MPEG-2");
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.emphasis, "None");
    EXPECT_FALSE(info.crc);
    EXPECT_EQ(info.vbr, c.vbr);
    // mutagen removes the encoder's delay and padding from a Xing header's count (LAME's
    // 576 + 1105 samples here); a constant bit rate gives the same play time to the 100 ns.
    const double seconds =
        std::stod(Get(m, "length")) - c.trailingBytes * 8.0 / std::stod(Get(m, "bitrate"));
    const double ours = static_cast<double>(info.duration100ns) / 1e7;
    EXPECT_NEAR(ours, seconds, c.vbr ? 0.1 : 1e-6);
    if (c.vbr) {
        EXPECT_NEAR(info.bitrate, std::stod(Get(m, "bitrate")), 600);
    } else {
        EXPECT_EQ(std::to_string(info.bitrate), Get(m, "bitrate"));
    }
    EXPECT_GT(info.frames, 0u);
}

const id3::Fields kFull{"", "Aurora Lane", "First Album", "2004", "A comment", "3/12", "Rock"};
id3::Fields Titled(const char* title, id3::Fields f = kFull) {
    f.title = title;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Reads,
    testing::Values(
        ReadCase{"v23.mp3", Result::Ok, Titled("Morning Light \u00e9\u00e8"), false},
        ReadCase{"v24.mp3",
                 Result::Ok,
                 {"Caf\u00e9 \u65e5\u672c", "Aurora Lane", "First Album", "1999-05-03", "A comment",
                  "7", "Rock"},
                 false},
        ReadCase{"v24-nopadding.mp3", Result::Ok, Titled("Tight"), false},
        ReadCase{"genre-paren.mp3", Result::Ok, {"Paren", "", "", "", "", "", "(17)"}, false},
        ReadCase{"genre-number.mp3", Result::Ok, {"Number", "", "", "", "", "", "17"}, false},
        ReadCase{"vbr.mp3", Result::Ok, {"Sweep", "Oscillator", "", "", "", "", ""}, true},
        ReadCase{"untagged.mp3", Result::Ok, {}, false},
        ReadCase{"v1-only.mp3",
                 Result::Ok,
                 {"Old Title", "Old Artist", "Old Album", "1987", "Old comment", "5", "8"},
                 false,
                 128},
        ReadCase{"ape.mp3", Result::Ok, Titled("With APE"), false, 128 + 112},
        ReadCase{"junk.mp3", Result::Ok, Titled("With Junk"), false},
        ReadCase{"truncated-frame.mp3",
                 Result::Ok,
                 {"Truncated", "Aurora Lane", "First Album", "2004", "", "3/12", "Rock"},
                 false},
        ReadCase{"not-mpeg.mp3", Result::NotMpeg, {}, false}),
    [](const testing::TestParamInfo<ReadCase>& p) { return TestName(p.param.file); });

TEST(Reads, RefuseWhatIsNotARegularFileOrNotThere) {
    ScratchDir dir;
    const std::string fifo = dir.PathOf("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    id3::Fields fields;
    EXPECT_EQ(id3::Read(fifo, &fields, nullptr), Result::NotRegularFile);
    EXPECT_EQ(id3::Read(dir.Path(), &fields, nullptr), Result::NotRegularFile);
    int error = 0;
    EXPECT_EQ(id3::Read(dir.PathOf("missing.mp3"), &fields, nullptr, &error), Result::OpenFailed);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(id3::Read(dir.Write("empty.mp3"), &fields, nullptr), Result::NotMpeg);
}

TEST(Reads, DecideByContentNotByName) {
    ScratchDir dir;
    const std::string mp3 = dir.Copy("v24.mp3", "named.wma");
    const std::string wma = dir.Copy("plain.wma", "named.mp3");
    id3::Fields fields;
    EXPECT_EQ(id3::Read(mp3, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.artist, "Aurora Lane");
    EXPECT_EQ(id3::Read(wma, &fields, nullptr), Result::NotMpeg);
}

TEST(GenreNumber, AcceptsOnlyAWholeNumber) {
    const std::pair<const char*, int> cases[] = {
        {"17", 17}, {"(17)", 17}, {"0", 0},    {"(255)", 255},   {"256", -1}, {"Rock", -1},
        {"", -1},   {"()", -1},   {"17 ", -1}, {"(17)Rock", -1}, {"-1", -1},  {"1234", -1}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(id3::GenreNumber(text), number) << text;
}

// ---- writes ----

// The tool's genre table, as the tags layer passes it.
id3::WriteOptions TableOptions() {
    id3::WriteOptions options;
    options.genreNames = kGenreTable;
    options.genreCount = kGenreCount;
    return options;
}

// (The genre is not the ID3v1-only fixture's Jazz: that one would leave the field as it is.)
const id3::Changes kEveryField = {{Field::Title, "Neuer Titel \u00fc\u00df"},
                                  {Field::Artist, "K\u00fcnstler \u65e5\u672c"},
                                  {Field::Album, "Album Two"},
                                  {Field::Year, "2011"},
                                  {Field::Comment, "Changed comment"},
                                  {Field::Track, "4/9"},
                                  {Field::Genre, "Funk"}};

struct WriteCase {
    const char* file;
    bool inPlace; // the tag has room for the new frames and no ID3v1 tag changes far from it
    bool keepsV1; // the file has an ID3v1 tag, which follows
    const char* version;
};

class Writes : public testing::TestWithParam<WriteCase> {};

TEST_P(Writes, EveryFieldReadsBackInMutagenAndFfprobeAndTheAudioStays) {
    const WriteCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Copy(c.file);
    const Bytes before = twtest::ReadBytes(path);
    const ino_t inode = Inode(path);
    ASSERT_EQ(id3::Write(path, kEveryField, nullptr, TableOptions()), Result::Ok);
    const Bytes after = twtest::ReadBytes(path);
    EXPECT_EQ(Between(after), Between(before));
    EXPECT_EQ(Inode(path) == inode, c.inPlace);
    if (c.inPlace) {
        EXPECT_EQ(after.size(), before.size());
    }

    const auto m = MutagenId3(path);
    EXPECT_EQ(Get(m, "version"), c.version);
    for (std::size_t i = 0; i < std::size(kEveryField); ++i)
        EXPECT_EQ(Get(m, kMutagenKeys[i]), kEveryField[i].second) << kMutagenKeys[i];
    if (c.keepsV1) {
        EXPECT_EQ(Get(m, "v1.TIT2"), "Neuer Titel \u00fc\u00df");
        EXPECT_EQ(Get(m, "v1.TPE1"), "K\u00fcnstler ??");
        EXPECT_EQ(Get(m, "v1.TDRC"), "2011");
        EXPECT_EQ(Get(m, "v1.TRCK"), "4");
        EXPECT_EQ(Get(m, "v1.TCON"), "5");
        EXPECT_EQ(Get(m, "v1.COMM"), "Changed comment");
    } else {
        EXPECT_EQ(m.count("v1.TIT2"), 0u);
    }
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    for (const auto& [field, value] : kEveryField)
        EXPECT_EQ(fields[field], value);

    int status = -1;
    const std::string probe = twtest::Run(
        "ffprobe -v error -show_entries format_tags=title,album:stream=codec_name -of csv=p=0 " +
            twtest::ShellQuote(path),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(probe.find("mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("Album Two"), std::string::npos) << probe;

    // A second write of one field now fits in place (the growth left padding); with an ID3v1
    // tag at the far end the changed bytes lie in two blocks, so a new file replaces it.
    const ino_t second = Inode(path);
    const Bytes grown = twtest::ReadBytes(path);
    ASSERT_EQ(id3::Write(path, {{Field::Album, "Album Three"}}), Result::Ok);
    EXPECT_EQ(Inode(path) == second, !c.keepsV1);
    EXPECT_EQ(twtest::ReadBytes(path).size(), grown.size());
    EXPECT_EQ(Get(MutagenId3(path), "TALB"), "Album Three");
    EXPECT_EQ(Between(twtest::ReadBytes(path)), Between(before));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Writes,
                         testing::Values(WriteCase{"v23.mp3", true, false, "2.3"},
                                         WriteCase{"v24.mp3", true, false, "2.4"},
                                         WriteCase{"v24-nopadding.mp3", false, false, "2.4"},
                                         WriteCase{"untagged.mp3", false, false, "2.4"},
                                         WriteCase{"v1-only.mp3", false, true, "2.4"},
                                         WriteCase{"ape.mp3", false, true, "2.3"},
                                         WriteCase{"junk.mp3", true, false, "2.4"},
                                         WriteCase{"vbr.mp3", true, false, "2.4"}),
                         [](const testing::TestParamInfo<WriteCase>& p) {
                             return TestName(p.param.file);
                         });

TEST(Writes, KeepOtherFramesAndTheV1ValuesOfANewTag) {
    ScratchDir dir;
    const std::string v24 = dir.Copy("v24.mp3");
    ASSERT_EQ(id3::Write(v24, {{Field::Title, "Only the title"}}), Result::Ok);
    int status = -1;
    const std::string other = twtest::Run(
        "/usr/bin/python3 -c \"import sys; from mutagen.id3 import ID3; t = ID3(sys.argv[1]); "
        "print(t['TXXX:Mood'].text[0], t['COMM:zwei:deu'].text[0])\" " +
            twtest::ShellQuote(v24),
        &status);
    EXPECT_EQ(other, "Calm Second comment\n");
    const auto m = MutagenId3(v24);
    EXPECT_EQ(Get(m, "TDRC"), "1999-05-03");
    EXPECT_EQ(Get(m, "TPE1"), "Aurora Lane");

    // An ID3v1-only file gets an ID3v2 tag holding the ID3v1 values with the change.
    const std::string v1 = dir.Copy("v1-only.mp3");
    ASSERT_EQ(id3::Write(v1, {{Field::Album, "New Album"}}), Result::Ok);
    const auto n = MutagenId3(v1);
    EXPECT_EQ(Get(n, "TIT2"), "Old Title");
    EXPECT_EQ(Get(n, "TALB"), "New Album");
    EXPECT_EQ(Get(n, "genre"), "Jazz"); // stored as "8"
    EXPECT_EQ(Get(n, "v1.TALB"), "New Album");
    EXPECT_EQ(Get(n, "v1.TCON"), "8");
    id3::Fields fields;
    ASSERT_EQ(id3::Read(v1, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.genre, "8");
}

TEST(Writes, GenreNamesOfTheToolsTableBecomeID3v1Numbers) {
    ScratchDir dir;
    const std::string path = dir.Copy("ape.mp3");
    id3::WriteOptions options;
    options.genreNames = kGenreTable;
    options.genreCount = kGenreCount;
    ASSERT_EQ(id3::Write(path, {{Field::Genre, "jazz+funk"}}, nullptr, options), Result::Ok);
    const Bytes file = twtest::ReadBytes(path);
    EXPECT_EQ(file[file.size() - 1], 29); // the genre byte
    ASSERT_EQ(id3::Write(path, {{Field::Genre, "No Such Genre"}}, nullptr, options), Result::Ok);
    EXPECT_EQ(twtest::ReadBytes(path).back(), 255);
}

TEST(Remove, TakesTheFramesAwayAndClearsTheID3v1Fields) {
    ScratchDir dir;
    const std::string path = dir.Copy("ape.mp3");
    const Bytes before = twtest::ReadBytes(path);
    ASSERT_EQ(id3::Remove(path, {Field::Comment, Field::Genre, Field::Track}), Result::Ok);
    const auto m = MutagenId3(path);
    EXPECT_EQ(m.count("COMM") + m.count("TCON") + m.count("TRCK"), 0u);
    EXPECT_EQ(Get(m, "TIT2"), "With APE");
    EXPECT_EQ(m.count("v1.COMM") + m.count("v1.TRCK"), 0u);
    EXPECT_EQ(Get(m, "v1.TIT2"), "With APE");
    EXPECT_EQ(Between(twtest::ReadBytes(path)), Between(before));
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment + fields.genre + fields.track, "");
}

TEST(Writes, RefuseFilesTheyCannotWriteWholeAndLeaveThemAsTheyWere) {
    ScratchDir dir;
    const std::pair<const char*, Result> cases[] = {{"not-mpeg.mp3", Result::NotMpeg},
                                                    {"truncated-frame.mp3", Result::Malformed},
                                                    {"plain.wma", Result::NotMpeg}};
    for (const auto& [file, result] : cases) {
        const std::string path = dir.Copy(file);
        const Bytes before = twtest::ReadBytes(path);
        EXPECT_EQ(id3::Write(path, kEveryField), result) << file;
        EXPECT_EQ(twtest::ReadBytes(path), before) << file;
    }
    const std::string fifo = dir.PathOf("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(id3::Write(fifo, kEveryField), Result::NotRegularFile);
}

// A hard-linked file cannot be replaced; a write whose changes lie in one block of the ID3v2
// tag and one of the ID3v1 tag is made in place there (and undone so), one that must grow is
// refused.
TEST(Writes, AHardLinkedFileIsWrittenInPlaceWhenEachTagsChangeFitsItsBlock) {
    ScratchDir dir;
    const std::string path = dir.Copy("ape.mp3");
    const std::string link = dir.PathOf("link.mp3");
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_GT(before.st_size, 8192); // ID3v1 lies two blocks after the ID3v2 tag
    const Bytes original = twtest::ReadBytes(path);
    id3::TagRegion region;
    ASSERT_EQ(id3::CaptureTagRegion(path, &region), Result::Ok);

    ASSERT_EQ(id3::Write(path, {{Field::Title, "Linked"}}), Result::Ok);
    id3::Fields fields;
    ASSERT_EQ(id3::Read(link, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "Linked");
    const Bytes written = twtest::ReadBytes(path);
    EXPECT_EQ(std::string(written.end() - 125, written.end() - 119), "Linked"); // ID3v1 title
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);

    EXPECT_EQ(id3::Write(path, {{Field::Title, std::string(9000, 'x')}}), Result::HardLinked);
    EXPECT_EQ(twtest::ReadBytes(path), written);

    EXPECT_EQ(id3::RestoreTagRegion(
                  path, region, [](const struct stat&) { return true; }, nullptr),
              Result::Ok);
    EXPECT_EQ(twtest::ReadBytes(link), original);
}

// A COMM whose UTF-16 description has no terminator (one byte after the language) is another
// program's frame, not the Comment: a comment write keeps it as it is and adds its own.
TEST(Writes, ACommWithoutItsDescriptionsTerminatorIsNotTheComment) {
    ScratchDir dir;
    const std::string path = dir.Copy("v23.mp3");
    Bytes file = twtest::ReadBytes(path);
    const std::size_t oldEnd = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    const Bytes comm = {'C', 'O', 'M', 'M', 0, 0, 0, 5, 0, 0, 0x01, 'A', 0, 'B', 0};
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    tag.insert(tag.end(), comm.begin(), comm.end());
    tag.resize(tag.size() + 200, 0); // padding
    const std::size_t size = tag.size() - 10;
    tag[8] = static_cast<std::uint8_t>(size >> 7);
    tag[9] = static_cast<std::uint8_t>(size & 0x7F);
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    file.insert(file.begin(), tag.begin(), tag.end());
    twtest::WriteBytes(path, file);

    ASSERT_EQ(id3::Write(path, {{Field::Comment, "c"}}), Result::Ok);
    const Bytes written = twtest::ReadBytes(path);
    EXPECT_NE(std::search(written.begin(), written.end(), comm.begin(), comm.end()), written.end());
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment, "c");
}

// ---- failures and kills ----

// Fails the write that crosses `limit` bytes (after storing what fits) and, when transient, lets
// later writes through, so that old bytes can be put back.
class FailingOps : public safe_write::FileOps {
public:
    explicit FailingOps(std::size_t limit) : limit_(limit) {}
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (tripped_)
            return safe_write::FileOps::PWrite(fd, data, size, offset);
        if (written_ >= limit_) {
            tripped_ = true;
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, limit_ - written_);
        const ssize_t done = safe_write::FileOps::PWrite(fd, data, n, offset);
        if (done > 0)
            written_ += static_cast<std::size_t>(done);
        return done;
    }
    int Sync(int fd) override {
        if (failSync) {
            errno = EIO;
            return -1;
        }
        return safe_write::FileOps::Sync(fd);
    }
    int Rename(const char* from, const char* to) override {
        if (failRename) {
            errno = EXDEV;
            return -1;
        }
        return safe_write::FileOps::Rename(from, to);
    }
    bool failSync = false;
    bool failRename = false;

private:
    std::size_t limit_;
    std::size_t written_ = 0;
    bool tripped_ = false;
};

struct FailCase {
    const char* file;
    std::size_t limit; // bytes written before the failure
    bool afterTag;     // ... counted from the end of the old tag
    bool failSync, failRename;
};

class FailedWrites : public testing::TestWithParam<FailCase> {};

TEST_P(FailedWrites, LeaveTheFileAsItWas) {
    const FailCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Copy(c.file);
    const Bytes before = twtest::ReadBytes(path);
    FailingOps ops(c.limit + (c.afterTag ? TagSize(before) : 0));
    ops.failSync = c.failSync;
    ops.failRename = c.failRename;
    id3::WriteOptions options;
    options.ops = &ops;
    EXPECT_EQ(id3::Write(path, kEveryField, nullptr, options), Result::WriteFailed);
    EXPECT_EQ(twtest::ReadBytes(path), before);
    // Only the file itself is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    InPlaceAndGrowing, FailedWrites,
    testing::Values(FailCase{"ape.mp3", 0, false, false, false},   // in place: the tag
                    FailCase{"ape.mp3", 200, false, false, false}, // in place: part of it
                    FailCase{"ape.mp3", 0, true, false, false},    // in place: the ID3v1 patch
                    FailCase{"ape.mp3", 60, true, false, false},   // in place: part of it
                    FailCase{"v24-nopadding.mp3", 0, false, false, false}, // growing
                    FailCase{"v24-nopadding.mp3", 3000, false, false, false},
                    FailCase{"v1-only.mp3", 6000, false, false, false},
                    FailCase{"v24-nopadding.mp3", 1u << 30, false, true, false},
                    FailCase{"v24-nopadding.mp3", 1u << 30, false, false, true}));

// A child writes growing and in-place changes in turn and is killed at a random moment: the
// file is then the old one or a new one, with its audio bytes as they were.
TEST(KilledWrites, LeaveTheOldFileOrTheNew) {
    ScratchDir dir;
    const std::string path = dir.Copy("v24-nopadding.mp3");
    const Bytes audio = Between(twtest::ReadBytes(path));
    std::mt19937 random(12345);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                const std::string title(static_cast<std::size_t>(i % 7 == 0 ? 6000 : 10 + i % 50),
                                        static_cast<char>('a' + i % 26));
                id3::Write(path, {{Field::Title, title}, {Field::Track, std::to_string(i)}});
            }
        }
        ::usleep(static_cast<useconds_t>(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        id3::Fields fields;
        ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok) << "round " << round;
        const Bytes now = twtest::ReadBytes(path);
        ASSERT_EQ(Between(now), audio) << "round " << round;
        EXPECT_EQ(Get(MutagenId3(path), "TPE1"), "Aurora Lane");
        // A kill may leave the replacing writer's new file beside; it never takes the name.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            if (e.path().string() != path)
                std::filesystem::remove(e.path());
        }
    }
}

} // namespace
