// platform/riff on the fixtures (ffmpeg's and mutagen's files, the peer files): the audio
// details against ffprobe, RIFF INFO's edit, the refusals, where a write goes (in place or a new
// file with every other chunk kept) and the tag region put back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/fs/safe_write.h"
#include "platform/riff/riff.h"
#include "platform/riff/riff_chunks.h"
#include "platform/riff/riff_info.h"
#include "riff/riff_chunk_walk.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

const char* const kFiles[] = {
    "riff/plain.wav",       "riff/info.wav",       "riff/id3.wav",    "riff/both.wav",
    "riff/float.wav",       "riff/plain.aiff",     "riff/id3.aiff",   "riff/v23.aiff",
    "riff/sowt.aifc",       "riff/id3.aifc",       "peer/full.wav",   "peer/empty.wav",
    "peer/backup.wav",      "peer/full.aiff",      "peer/empty.aiff", "peer/unparseable.aiff",
    "peer/unparseable.wav", "peer/mpeglayer3.wav",
};

std::string Probe(const std::string& path, const std::string& entry) {
    std::string out = twtest::Run("ffprobe -v error -select_streams a:0 -show_entries " + entry +
                                  " -of default=nw=1:nk=1 " + twtest::ShellQuote(path));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(RiffAudio, AgreesWithFfprobe) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::string path = twtest::Fixture(name);
        riff::AudioInfo info;
        ASSERT_EQ(riff::Read(path, nullptr, &info, nullptr), riff::Result::Ok);
        EXPECT_EQ(std::to_string(info.sampleRate), Probe(path, "stream=sample_rate"));
        EXPECT_EQ(std::to_string(info.channels), Probe(path, "stream=channels"));
        const std::string bits = Probe(path, "stream=bits_per_sample");
        EXPECT_EQ(std::to_string(info.bitsPerSample), bits == "N/A" ? "0" : bits);
        const double seconds = std::stod(Probe(path, "format=duration"));
        EXPECT_NEAR(static_cast<double>(info.duration100ns) / 1e7, seconds, 0.03);
        EXPECT_EQ(info.fileSize, twtest::ReadBytes(path).size());
        EXPECT_FALSE(info.codec.empty());
    }
    // The codec by name; a bit rate from the byte rate, or from fact for MP3 without one.
    const struct {
        const char* name;
        const char* codec;
        std::uint32_t bitrate;
    } named[] = {{"riff/plain.wav", "PCM", 128000},
                 {"riff/float.wav", "IEEE float", 512000},
                 {"riff/sowt.aifc", "PCM", 128000},
                 {"peer/full.aiff", "PCM", 705600},
                 {"peer/mpeglayer3.wav", "MP3", 64211}};
    for (const auto& n : named) {
        riff::AudioInfo info;
        ASSERT_EQ(riff::Read(twtest::Fixture(n.name), nullptr, &info, nullptr), riff::Result::Ok);
        EXPECT_EQ(info.codec, n.codec) << n.name;
        EXPECT_EQ(info.bitrate, n.bitrate) << n.name;
    }
}

TEST(RiffAudio, ReadsTheExtendedSampleRate) {
    const struct {
        std::uint8_t bytes[10];
        int rate;
    } cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
        {{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000},
        {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0}, // negative
        {{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0}, // out of range
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(riff::detail::ExtendedToInt(c.bytes), c.rate);
}

Bytes InfoData(const std::vector<std::pair<std::string, std::string>>& items) {
    Bytes out = {'I', 'N', 'F', 'O'};
    for (const auto& [id, text] : items) {
        out.insert(out.end(), id.begin(), id.end());
        const std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1);
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<std::uint8_t>(size >> s));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        if (size & 1)
            out.push_back(0);
    }
    return out;
}

TEST(RiffInfo, EditsTheFieldsItemsAndKeepsTheOthers) {
    const Bytes data = InfoData({{"ISFT", "Lavf"},
                                 {"INAM", "Old"},
                                 {"ITRK", "2"},
                                 {"INAM", "Second"},
                                 {"IART", "Caf\xE9"},
                                 {"ICMT", "note"}});
    const riff::detail::Info info = riff::detail::ParseInfo(data);
    ASSERT_TRUE(info.complete);
    EXPECT_EQ(info.fields.title, "Old; Second");
    EXPECT_EQ(info.fields.track, "2");
    EXPECT_EQ(info.fields.artist, "Caf\u00e9"); // ISO-8859-1 text as UTF-8
    const Bytes edited = riff::detail::BuildInfo(data, info,
                                                 {{id3::Field::Title, "New"},
                                                  {id3::Field::Track, "7/12"},
                                                  {id3::Field::Comment, ""},
                                                  {id3::Field::Genre, "Jazz"},
                                                  {id3::Field::Album, "\u00c5lbum"}});
    EXPECT_EQ(edited, InfoData({{"ISFT", "Lavf"},
                                {"INAM", "New"},
                                {"ITRK", "7/12"},
                                {"IART", "Caf\xE9"},
                                {"IPRD", "\u00c5lbum"},
                                {"IGNR", "Jazz"}}));
    // An item running past the chunk.
    Bytes cut = data;
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(riff::detail::ParseInfo(cut).complete);
}

TEST(RiffWrites, DamagedFilesAreRefusedAndLeftAsTheyWere) {
    ScratchDir dir;
    const struct {
        std::string path;
        riff::Result result;
        const char* what;
    } cases[] = {
        {dir.Copy("riff/truncated.wav"), riff::Result::Malformed,
         "a chunk runs past the end of the file"},
        {dir.Copy("riff/damaged-id3.aiff"), riff::Result::Malformed,
         "the ID3v2 tag of the ID3 chunk does not parse completely"},
        {dir.Copy("not-asf.wma", "x.wav"), riff::Result::NotRiff, nullptr},
        {dir.Copy("v23.mp3", "y.aiff"), riff::Result::NotRiff, nullptr},
        {dir.Write("junk.wav", std::string("RIFF\x10\0\0\0WAVE\x01\x02\x03\x04\0\0\0\0", 20)),
         riff::Result::Malformed, "a chunk has an invalid identifier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Bytes before = twtest::ReadBytes(c.path);
        riff::Problem problem;
        EXPECT_EQ(riff::Write(c.path, {{id3::Field::Title, "x"}}, &problem), c.result);
        if (c.what != nullptr) {
            EXPECT_STREQ(problem.what, c.what);
        }
        EXPECT_EQ(riff::Remove(c.path), c.result);
        EXPECT_EQ(twtest::ReadBytes(c.path), before);
    }
}

ino_t Inode(const std::string& path) {
    return twtest::Stat(path).st_ino;
}

// Where a write goes, and what it keeps: every chunk but the tag chunks byte for byte, in order.
TEST(RiffWrites, FitInPlaceOrMakeANewFileKeepingEveryOtherChunk) {
    ScratchDir dir;
    const struct {
        const char* fixture;
        std::string title;
        bool inPlace;
        std::vector<std::string> chunks; // the identifiers after the write
    } cases[] = {
        // The tag crosses a block boundary: the frames after the title move across it.
        {"riff/id3.wav", "Short", false, {"fmt ", "data", "id3 "}},
        {"riff/id3.wav", std::string(3000, 'g'), false, {"fmt ", "data", "id3 "}},
        {"riff/id3.aiff", "Id3 Xitle", false, {"COMM", "SSND", "ID3 "}},
        {"peer/full.aiff", "Short", true, {"COMM", "SSND", "ID3 "}},
        {"riff/id3.aifc", "A longer title", false, {"FVER", "COMM", "SSND", "ID3 "}},
        {"riff/plain.wav", "New", false, {"fmt ", "data", "id3 "}},
        {"riff/plain.aiff", "New", false, {"COMM", "SSND", "ID3 "}},
        {"riff/info.wav", "Info Xitle", true, {"fmt ", "LIST", "data"}},
        {"riff/info.wav", "Info Title grown", false, {"fmt ", "LIST", "data"}},
        {"riff/both.wav", "Both", false, {"fmt ", "LIST", "data", "id3 "}},
        {"peer/full.wav", "Full", true, {"fmt ", "data", "id3 "}},
        {"peer/backup.wav", "A full title", false, {"fmt ", "LIST", "data"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.title.substr(0, 20));
        const std::string path =
            dir.Copy(c.fixture, std::to_string(n++) + "-" + std::string(c.fixture).substr(5));
        const Bytes before = twtest::ReadBytes(path);
        const ino_t inode = Inode(path);
        ASSERT_EQ(riff::Write(path, {{id3::Field::Title, c.title}}), riff::Result::Ok);
        const Bytes after = twtest::ReadBytes(path);
        EXPECT_EQ(Inode(path) == inode, c.inPlace);
        std::vector<std::string> ids;
        for (const twtest::WalkedChunk& chunk : twtest::WalkChunks(after))
            ids.push_back(chunk.id);
        EXPECT_EQ(ids, c.chunks);
        EXPECT_TRUE(twtest::OtherChunks(after) == twtest::OtherChunks(before));
        id3::Fields fields;
        ASSERT_EQ(riff::Read(path, &fields, nullptr, nullptr), riff::Result::Ok);
        EXPECT_EQ(fields.title, c.title);
        // The form's size is the file's.
        const std::uint64_t stored =
            std::string(after.begin(), after.begin() + 4) == "FORM"
                ? (std::uint64_t{after[4]} << 24 | std::uint64_t{after[5]} << 16 |
                   std::uint64_t{after[6]} << 8 | after[7])
                : twtest::Le(after, 4, 4);
        EXPECT_EQ(stored + 8, after.size());
    }
}

TEST(RiffWrites, TheTextAFieldShowsWritesNothing) {
    ScratchDir dir;
    for (const char* fixture :
         {"riff/id3.wav", "riff/info.wav", "riff/id3.aiff", "riff/plain.wav"}) {
        const std::string path = dir.Copy(fixture, std::string(fixture).substr(5));
        id3::Fields shown;
        ASSERT_EQ(riff::Read(path, &shown, nullptr, nullptr), riff::Result::Ok);
        const struct stat before = twtest::Stat(path);
        ASSERT_EQ(riff::Write(path, {{id3::Field::Title, shown.title},
                                     {id3::Field::Track, shown.track},
                                     {id3::Field::Genre, shown.genre}}),
                  riff::Result::Ok);
        const struct stat after = twtest::Stat(path);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << fixture;
        EXPECT_EQ(after.st_ino, before.st_ino) << fixture;
    }
}

// The region captured before writes puts the file back byte for byte, in place or not.
TEST(RiffRegion, RestoresTheCapturedBytes) {
    ScratchDir dir;
    for (const char* fixture :
         {"riff/id3.wav", "riff/both.wav", "riff/plain.aiff", "peer/backup.wav", "riff/id3.aifc"}) {
        SCOPED_TRACE(fixture);
        const std::string path = dir.Copy(fixture, std::string(fixture).substr(5));
        const Bytes before = twtest::ReadBytes(path);
        riff::TagRegion region;
        ASSERT_EQ(riff::CaptureTagRegion(path, &region), riff::Result::Ok);
        const auto any = [](const struct stat&) { return true; };
        for (const std::string& title :
             {std::string("Tiny"), std::string(5000, 'x'), std::string()}) {
            ASSERT_EQ(riff::Write(path, {{id3::Field::Title, title}, {id3::Field::Year, "2020"}}),
                      riff::Result::Ok);
            ASSERT_EQ(riff::RestoreTagRegion(path, region, any), riff::Result::Ok);
            EXPECT_EQ(twtest::ReadBytes(path), before);
        }
        // Not when the file is not as expected, nor when its other chunks changed.
        ASSERT_EQ(riff::Write(path, {{id3::Field::Title, "Later"}}), riff::Result::Ok);
        const Bytes written = twtest::ReadBytes(path);
        EXPECT_EQ(riff::RestoreTagRegion(path, region, [](const struct stat&) { return false; }),
                  riff::Result::FileChanged);
        riff::TagRegion other;
        ASSERT_EQ(riff::CaptureTagRegion(twtest::Fixture("riff/float.wav"), &other),
                  riff::Result::Ok);
        EXPECT_EQ(riff::RestoreTagRegion(path, other, any), riff::Result::FileChanged);
        EXPECT_EQ(twtest::ReadBytes(path), written);
    }
}

// The replacing writer's tail may end before the old file does, with bytes after it.
TEST(SafeReplace, CopiesAStretchOfTheOldFileBetweenPrefixAndSuffix) {
    ScratchDir dir;
    const std::string path = dir.Write("f.bin", "0123456789");
    safe_write::File f;
    ASSERT_TRUE(f.Open(path, safe_write::Mode::Write).ok());
    const std::uint8_t prefix[] = {'<'}, suffix[] = {'>', '>'};
    safe_write::Replacement r;
    r.prefix = prefix;
    r.tailFrom = 2;
    r.tailTo = 6;
    r.suffix = suffix;
    safe_write::Patch p;
    p.offset = 3;
    p.bytes = {'x'};
    r.tailPatches.push_back(p);
    ASSERT_TRUE(f.Replace(r).ok());
    EXPECT_EQ(twtest::ReadAll(path), "<2x45>>");
    ASSERT_TRUE(f.Refresh().ok());
    // A patch beyond the tail's end is refused, nothing written.
    r.tailPatches[0].offset = 6;
    EXPECT_EQ(f.Replace(r).error, safe_write::Error::WriteFailed);
    r.tailPatches.clear();
    r.tailTo = 99;
    EXPECT_EQ(f.Replace(r).error, safe_write::Error::WriteFailed);
    EXPECT_EQ(twtest::ReadAll(path), "<2x45>>");
}

} // namespace
