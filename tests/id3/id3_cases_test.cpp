// The MP3 layer on tags as other programs write them (byte-built by
// tests/fixtures/make-id3-cases.py): every field read; a write of one field, a write of the
// values shown, Remove and an empty Comment keep every other frame byte for byte (our own frame
// walker and mutagen's frame list), and change the file in place only by one pwrite within an
// aligned 4 KiB block; refusals leave the file as it was; the audio found after junk, a second
// tag or a cut frame; the bit rate and length of Xing/Info files; a read skips a large picture.
// The committed mutagen-made fixtures and ffmpeg-tagged files get the same checks of writes.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>

#include "kill_sequence.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/id3_cases.h"
#include "support/id3_frames.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"

namespace {

using id3::Field;
using id3::Result;
using twtest::Bytes;
using twtest::Id3Frame;
using twtest::Id3Walk;
using twtest::ScratchDir;

using twtest::kAllId3Fields;

// ---- what a file's bytes say ----

bool HasV1(const Bytes& file) {
    return file.size() >= 128 && std::memcmp(file.data() + file.size() - 128, "TAG", 3) == 0;
}

// The bytes after the ID3v2 tag at the start (none: from 0) up to an ID3v1 tag: the audio with
// whatever lies before it (junk, a second tag), which no write may change.
Bytes AfterTag(const Bytes& file) {
    const Id3Walk w = twtest::WalkId3(file);
    std::size_t from = w.present ? w.end : 0, to = file.size();
    if (HasV1(file))
        to -= 128;
    return from <= to ? Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
                              file.begin() + static_cast<std::ptrdiff_t>(to))
                      : Bytes();
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// An extended header that tells the truth: in ID3v2.3 its padding size and its CRC of the
// frames, in ID3v2.4 its CRC of the frames and padding.
void ExpectExtendedHeaderMatches(const Id3Walk& w, const Bytes& file) {
    const std::size_t frameArea = w.end - (w.footer ? 10 : 0);
    const Bytes& x = w.extended;
    if (w.version == 3 && x.size() >= 10) {
        EXPECT_EQ(Be32(x.data() + 6), frameArea - w.framesEnd) << "padding size";
        if ((x[4] & 0x80) != 0 && x.size() >= 14) {
            EXPECT_EQ(Be32(x.data() + 10),
                      Crc32(file.data() + w.framesStart, w.framesEnd - w.framesStart))
                << "CRC of the frames";
        }
    }
    if (w.version == 4 && x.size() >= 6 && (x[5] & 0x20) != 0) {
        std::size_t at = 6 + ((x[5] & 0x40) != 0 ? 1 : 0); // an update flag's empty data
        ASSERT_GE(x.size(), at + 6);
        ASSERT_EQ(x[at], 5);
        std::uint64_t crc = 0;
        for (int i = 1; i <= 5; ++i)
            crc = crc << 7 | x[at + static_cast<std::size_t>(i)];
        EXPECT_EQ(crc, Crc32(file.data() + w.framesStart, frameArea - w.framesStart))
            << "CRC of the frames and padding";
    }
}

// Records a write's file operations, for the rule of in-place writes: either the file is
// replaced (a new file renamed over it) or one pwrite changes it, within one aligned 4 KiB block.
class RecordingOps : public safe_write::FileOps {
public:
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        writes.push_back({static_cast<std::uint64_t>(offset), size});
        return FileOps::PWrite(fd, data, size, offset);
    }
    int Rename(const char* from, const char* to) override {
        ++renames;
        return FileOps::Rename(from, to);
    }
    struct Span {
        std::uint64_t offset;
        std::size_t size;
    };
    std::vector<Span> writes;
    int renames = 0;
};

void ExpectOneBlockOrReplaced(const RecordingOps& ops, const Bytes& before, const Bytes& after) {
    if (ops.renames > 0)
        return;
    if (before == after) {
        EXPECT_TRUE(ops.writes.empty()) << "nothing changed, yet it wrote";
        return;
    }
    ASSERT_EQ(ops.writes.size(), 1u) << "an in-place write is one pwrite";
    const RecordingOps::Span w = ops.writes[0];
    EXPECT_EQ(w.offset / 4096, (w.offset + w.size - 1) / 4096)
        << "an in-place write of " << w.size << " bytes at " << w.offset
        << " crosses a 4 KiB block";
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            ASSERT_TRUE(i >= w.offset && i < w.offset + w.size) << "byte " << i << " changed";
        }
    }
}

// mutagen's frame keys of the fields (Comment: those without a description).
bool MutagenKeyOf(const std::string& key, const std::vector<Field>& fields) {
    static const std::pair<Field, const char*> keys[] = {
        {Field::Title, "frame.TIT2"}, {Field::Artist, "frame.TPE1"},
        {Field::Album, "frame.TALB"}, {Field::Year, "frame.TDRC"},
        {Field::Year, "frame.TYER"},  {Field::Comment, "frame.COMM::"},
        {Field::Track, "frame.TRCK"}, {Field::Genre, "frame.TCON"}};
    for (const auto& [field, prefix] : keys) {
        if (std::find(fields.begin(), fields.end(), field) == fields.end())
            continue;
        if (field == Field::Comment ? key.rfind(prefix, 0) == 0 : key == prefix)
            return true;
    }
    return false;
}

std::map<std::string, std::string> MutagenOthers(const std::string& path,
                                                 const std::vector<Field>& fields) {
    std::map<std::string, std::string> m = twtest::MutagenFrames(path);
    for (auto it = m.begin(); it != m.end();)
        it = MutagenKeyOf(it->first, fields) ? m.erase(it) : std::next(it);
    m.erase("version");
    return m;
}

// What a change must keep: every frame not of `fields` byte for byte and in order (our walker),
// the same in mutagen's eyes, the version, a footer, and every byte after the tag.
struct Kept {
    Bytes file;
    Id3Walk walk;
    std::map<std::string, std::string> mutagen;
    std::vector<Field> fields;

    Kept(const std::string& path, std::vector<Field> edited)
        : file(twtest::ReadBytes(path)), walk(twtest::WalkId3(file)), fields(std::move(edited)) {
        if (walk.present)
            mutagen = MutagenOthers(path, fields);
    }

    void ExpectKeptIn(const std::string& path) const {
        const Bytes now = twtest::ReadBytes(path);
        const Id3Walk after = twtest::WalkId3(now);
        EXPECT_TRUE(AfterTag(now) == AfterTag(file)) << "the bytes after the tag changed";
        ASSERT_TRUE(after.ok) << after.why;
        if (!walk.present) {
            EXPECT_EQ(after.version, 4) << "a new tag is ID3v2.4";
            return;
        }
        ASSERT_TRUE(walk.ok) << walk.why;
        EXPECT_EQ(after.version, walk.version);
        EXPECT_EQ(after.footer, walk.footer);
        if (after.footer) {
            EXPECT_EQ(after.framesEnd + 10, after.end) << "a tag with a footer has no padding";
        }
        const auto edited = twtest::FramesOf(fields);
        EXPECT_TRUE(twtest::KeptFrames(after, edited) == twtest::KeptFrames(walk, edited))
            << "a frame not edited changed; before:\n"
            << twtest::DescribeFrames(walk) << "after:\n"
            << twtest::DescribeFrames(after);
        ExpectExtendedHeaderMatches(after, now);
        EXPECT_EQ(MutagenOthers(path, fields), mutagen);
        EXPECT_EQ(twtest::MutagenFrames(path)["version"], "2." + std::to_string(walk.version));
    }
};

// ---- the cases ----

constexpr char kSkip[] = "\x01"; // a field whose reading this table does not fix

struct Case {
    const char* name;
    id3::Fields fields; // as id3::Read gives them (kSkip: not checked here)
};

// Every case file that holds MPEG audio, with what it reads.
const Case kCases[] = {
    {"v23-ext", {"Ext Title", "Ext Artist", "Ext Album", "2001", "", "", ""}},
    {"v23-ext-crc", {"Ext Title", "Ext Artist", "Ext Album", "2001", "", "", ""}},
    {"v24-zero-size-first", {"", "Zero Artist", "Zero Album", "2012", "Zero comment", "4", "Rock"}},
    {"v22", {"Old Style", "Artist22", "Album22", "2010", "Comment22", "2/9", "(17)"}},
    {"v23-genre-dance", {"Genre", "", "", "", "", "", kSkip}},
    {"v23-genre-rock", {"Genre", "", "", "", "", "", kSkip}},
    {"v23-genre-live", {"Genre", "", "", "", "", "", "(Live)"}},
    {"v23-genre-paren", {"Genre", "", "", "", "", "", kSkip}},
    {"v23-genre-255", {"Genre", "", "", "", "", "", "(255)"}},
    {"v23-genre-custom", {"Genre", "", "", "", "", "", "(Custom)"}},
    {"v23-year95", {"Year 95", "Artist", "Album", "95", "", "", ""}},
    {"v23-junk-year", {"Junk Year", "Artist", "Album", kSkip, "", "", ""}},
    {"v24-footer-tpos", {"Footer", "Footer Artist", "", "", "", "", ""}},
    {"v24-footer-txxx", {"Footer", "Footer Artist", "", "", "", "", ""}},
    {"v24-grouping", {"Grouped", "", "", "", "", "", ""}},
    {"v23-grouping", {"Grouped", "", "", "", "", "", ""}},
    {"v24-encrypted", {"Secret", "", "", "", "", "", ""}},
    {"v23-encrypted", {"Secret", "", "", "", "", "", ""}},
    {"v23-utf16-odd", {"Odd Texts", "AB", kSkip, "", "", "", ""}},
    {"v24-multi", {"Multi", "A / B / C", "", "", "", "", kSkip}},
    {"v23-comm-described", {"Comments", "", "", "", "Plain comment", "", ""}},
    {"v23-comm-only-described", {"Gapless", "", "", "", "", "", ""}},
    {"junk-before-audio", {"Junk Before", "Artist", "Album", "", "", "", ""}},
    {"tag-after-junk", {}},
    {"two-tags", {"First", "One", "", "", "", "", ""}},
    {"two-tags-gap", {"First", "One", "", "", "", "", ""}},
    {"mid-frame", {}},
    {"v23-mid-frame", {"Mid Frame", "Artist", "Album", "", "", "", ""}},
    {"info-128", {"Info 128", "", "", "", "", "", ""}},
    {"info-192", {"Info 192", "", "", "", "", "", ""}},
    {"xing-zero-frames", {}},
    {"v24-frame-flags", {"Flags", "Art\u00ff\u00e0", "DLI Album", "", "", "", ""}},
    {"v24-ext-crc", {"Ext 2.4", "Ext Artist", "", "", "", "", ""}},
    {"v23-compressed", {kSkip, kSkip, "Plain Album", "", "", "", ""}},
    {"v24-v1", {"With V1", "Artist", "V1 Album", "1999", "V1 comment", "5", "17"}},
};

// The committed fixtures of tests/fixtures (made by mutagen; their reads are tested in
// id3_test), for the checks of what a write keeps.
const Case kFixtures[] = {
    {"v23.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"v24.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"v24-nopadding.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"genre-paren.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"genre-number.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"vbr.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"untagged.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"v1-only.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"ape.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
    {"junk.mp3", {kSkip, kSkip, kSkip, kSkip, kSkip, kSkip, kSkip}},
};

bool IsCommitted(const Case& c) {
    return std::string_view(c.name).ends_with(".mp3");
}

std::string CopyOf(const ScratchDir& dir, const Case& c) {
    return IsCommitted(c) ? dir.Copy(c.name) : twtest::CopyCase(dir, c.name);
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string TestName(const testing::TestParamInfo<Case>& p) {
    std::string name = p.param.name;
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

class Cases : public testing::TestWithParam<Case> {};

TEST_P(Cases, ReadTheStoredFields) {
    const Case& c = GetParam();
    ScratchDir dir;
    id3::Fields fields;
    id3::AudioInfo info;
    ASSERT_EQ(id3::Read(CopyOf(dir, c), &fields, &info), Result::Ok);
    for (Field f : kAllId3Fields) {
        if (c.fields[f] != kSkip) {
            EXPECT_EQ(fields[f], c.fields[f]) << id3::FrameId(f);
        }
    }
    if (IsCommitted(c))
        return;
    EXPECT_EQ(info.mpegVersion, "MPEG-1");
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GT(info.duration100ns, 0u);
}

// A Title write replaces the title frame only: every other frame keeps its bytes, flags and
// place, the tag its version and footer, the audio and what lies before it its bytes.
TEST_P(Cases, TitleWriteKeepsEveryOtherFrame) {
    ScratchDir dir;
    const std::string path = CopyOf(dir, GetParam());
    const Kept kept(path, {Field::Title});
    RecordingOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    ASSERT_EQ(id3::Write(path, {{Field::Title, "A New Title"}}, nullptr, options), Result::Ok);
    kept.ExpectKeptIn(path);
    ExpectOneBlockOrReplaced(ops, kept.file, twtest::ReadBytes(path));
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "A New Title");
    const Case& c = GetParam();
    for (Field f : kAllId3Fields) {
        if (f != Field::Title && c.fields[f] != kSkip) {
            EXPECT_EQ(fields[f], c.fields[f]) << id3::FrameId(f);
        }
    }
}

// Writing back every value a read gives changes nothing: not a byte, not the mtime.
TEST_P(Cases, WriteOfTheShownValuesWritesNothing) {
    ScratchDir dir;
    const std::string path = CopyOf(dir, GetParam());
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const Bytes before = twtest::ReadBytes(path);
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    id3::Changes same;
    for (Field f : kAllId3Fields)
        same.emplace_back(f, fields[f]);
    RecordingOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    ASSERT_EQ(id3::Write(path, same, nullptr, options), Result::Ok);
    EXPECT_TRUE(ops.writes.empty() && ops.renames == 0) << "nothing to do, yet it wrote";
    EXPECT_TRUE(twtest::ReadBytes(path) == before);
    EXPECT_EQ(twtest::Stat(path).st_mtim.tv_sec, old[1].tv_sec);
}

// Remove Tags takes the field frames away (for Comment only those without a description) and
// keeps every other frame.
TEST_P(Cases, RemoveKeepsEveryOtherFrame) {
    ScratchDir dir;
    const std::string path = CopyOf(dir, GetParam());
    const std::vector<Field> all(std::begin(kAllId3Fields), std::end(kAllId3Fields));
    const Kept kept(path, all);
    RecordingOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    ASSERT_EQ(id3::Remove(path, all, nullptr, options), Result::Ok);
    ExpectOneBlockOrReplaced(ops, kept.file, twtest::ReadBytes(path));
    const Id3Walk after = twtest::WalkId3(twtest::ReadBytes(path));
    if (kept.walk.present) {
        kept.ExpectKeptIn(path);
        for (const Id3Frame& f : after.frames)
            EXPECT_FALSE(twtest::FramesOf(all)(after, f)) << f.id << " left";
    } else {
        EXPECT_FALSE(after.present) << "a file without a tag gets none";
        EXPECT_TRUE(AfterTag(twtest::ReadBytes(path)) == AfterTag(kept.file));
    }
}

// An empty Comment removes the comment without a description, and no other frame.
TEST_P(Cases, EmptyCommentKeepsEveryOtherFrame) {
    ScratchDir dir;
    const std::string path = CopyOf(dir, GetParam());
    const Kept kept(path, {Field::Comment});
    RecordingOps ops;
    id3::WriteOptions options;
    options.ops = &ops;
    ASSERT_EQ(id3::Write(path, {{Field::Comment, ""}}, nullptr, options), Result::Ok);
    ExpectOneBlockOrReplaced(ops, kept.file, twtest::ReadBytes(path));
    if (!kept.walk.present) {
        EXPECT_TRUE(AfterTag(twtest::ReadBytes(path)) == AfterTag(kept.file));
        if (!HasV1(kept.file)) {
            EXPECT_TRUE(twtest::ReadBytes(path) == kept.file)
                << "no comment to remove: nothing written";
        }
        return;
    }
    kept.ExpectKeptIn(path);
    const Id3Walk after = twtest::WalkId3(twtest::ReadBytes(path));
    for (const Id3Frame& f : after.frames)
        EXPECT_FALSE(twtest::IsPlainComment(after, f)) << "a COMM without description left";
}

INSTANTIATE_TEST_SUITE_P(ByteBuilt, Cases, testing::ValuesIn(kCases), TestName);
INSTANTIATE_TEST_SUITE_P(Committed, Cases, testing::ValuesIn(kFixtures), TestName);

// ---- single cases ----

TEST(Versions, AnID3v22TagStaysID3v22AndGetsUtf16WithABom) {
    ScratchDir dir;
    const std::string path = twtest::CopyCase(dir, "v22");
    const Kept kept(path, {Field::Title, Field::Artist});
    ASSERT_EQ(id3::Write(path, {{Field::Title, "Caf\u00e9"}, {Field::Artist, "Plain"}}),
              Result::Ok);
    kept.ExpectKeptIn(path);
    const Id3Walk w = twtest::WalkId3(twtest::ReadBytes(path));
    ASSERT_EQ(w.version, 2);
    std::map<std::string, Bytes> bodies;
    for (const Id3Frame& f : w.frames)
        bodies[f.id] = Bytes(f.bytes.begin() + 6, f.bytes.end());
    ASSERT_EQ(bodies.count("TT2"), 1u);
    const Bytes title = bodies["TT2"];
    ASSERT_GE(title.size(), 3u);
    EXPECT_EQ(title[0], 1) << "UTF-16";
    EXPECT_TRUE((title[1] == 0xFF && title[2] == 0xFE) || (title[1] == 0xFE && title[2] == 0xFF))
        << "with its byte order mark";
    EXPECT_EQ(bodies["TP1"], (Bytes{0, 'P', 'l', 'a', 'i', 'n'})) << "ASCII as ISO-8859-1";
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "Caf\u00e9");
    EXPECT_EQ(fields.year, "2010");
}

// A year that is not four digits does not fit TYER/TYE: the write is refused, nothing written.
TEST(Year, NotFourDigitsIsRefusedForID3v23AndID3v22AndNeverShortened) {
    ScratchDir dir;
    for (const char* name : {"v23-year95", "v22", "v23-ext"}) {
        for (const char* year : {"Spring 1999", "12345", "99"}) {
            const std::string path = twtest::CopyCase(dir, name);
            const Bytes before = twtest::ReadBytes(path);
            const Result r = id3::Write(path, {{Field::Title, "Other"}, {Field::Year, year}});
            EXPECT_EQ(r, Result::YearNotStorable) << name << " " << year;
            EXPECT_NE(std::string(id3::ResultText(r)).find("year of four digits only"),
                      std::string::npos)
                << name << " " << year << ": " << id3::ResultText(r);
            EXPECT_TRUE(twtest::ReadBytes(path) == before) << name << " " << year;
        }
    }
    // ID3v2.4's TDRC: stored as given, or refused with nothing written; never shortened.
    for (const char* year : {"Spring 1999", "12345"}) {
        const std::string path = twtest::CopyCase(dir, "v24-multi");
        const Bytes before = twtest::ReadBytes(path);
        if (id3::Write(path, {{Field::Year, year}}) != Result::Ok) {
            EXPECT_TRUE(twtest::ReadBytes(path) == before) << year;
            continue;
        }
        id3::Fields fields;
        ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
        EXPECT_EQ(fields.year, year);
        // As stored (mutagen reads only timestamps from TDRC): ISO-8859-1, the whole text.
        const Id3Walk w = twtest::WalkId3(twtest::ReadBytes(path));
        std::string stored;
        for (const Id3Frame& f : w.frames)
            if (f.id == "TDRC")
                stored.assign(f.bytes.begin() + 10, f.bytes.end());
        EXPECT_EQ(stored.substr(0, stored.find_last_not_of('\0') + 1), std::string(1, '\0') + year);
    }
    // Four digits are stored as given.
    const std::string path = twtest::CopyCase(dir, "v23-year95");
    const Kept kept(path, {Field::Year});
    ASSERT_EQ(id3::Write(path, {{Field::Year, "1995"}}), Result::Ok);
    kept.ExpectKeptIn(path);
    EXPECT_NE(twtest::MutagenFrames(path)["frame.TYER"].find("['1995']"), std::string::npos);
}

// The Comment is the COMM without a description; described ones (gapless data) are other
// frames: never read as the Comment, written over or removed.
TEST(Comment, IsTheCommWithoutADescription) {
    ScratchDir dir;
    const std::string path = twtest::CopyCase(dir, "v23-comm-only-described");
    const Bytes before = twtest::ReadBytes(path);
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment, "") << "iTunNORM is not the Comment";
    // Nothing to remove: nothing written.
    EXPECT_EQ(id3::Remove(path, {Field::Comment}), Result::Ok);
    EXPECT_TRUE(twtest::ReadBytes(path) == before);
    // A comment set is a new frame beside the described ones.
    const Kept kept(path, {Field::Comment});
    ASSERT_EQ(id3::Write(path, {{Field::Comment, "Mine"}}), Result::Ok);
    kept.ExpectKeptIn(path);
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment, "Mine");
    const auto m = twtest::MutagenFrames(path);
    EXPECT_EQ(m.count("frame.COMM:iTunNORM:eng") + m.count("frame.COMM:iTunSMPB:eng"), 2u);

    // A plain comment among described ones: that one is read, replaced and removed.
    const std::string three = twtest::CopyCase(dir, "v23-comm-described");
    const Kept both(three, {Field::Comment});
    ASSERT_EQ(id3::Write(three, {{Field::Comment, "Changed"}}), Result::Ok);
    both.ExpectKeptIn(three);
    ASSERT_EQ(id3::Read(three, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment, "Changed");
    ASSERT_EQ(id3::Remove(three, {Field::Comment}), Result::Ok);
    both.ExpectKeptIn(three);
    ASSERT_EQ(id3::Read(three, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.comment, "");
}

// The bit rate of a Xing/Info file leaves the Info frame out; a frame count of 0 is counted as a
// constant bit rate would be.
TEST(AudioInfo, XingAndInfoHeaders) {
    struct Expect {
        const char* name;
        std::uint32_t bitrate;
        double seconds, tolerance;
    };
    const Expect cases[] = {{"info-128", 128000, 1.28, 1e-6},
                            {"info-192", 192000, 1.28, 1e-6},
                            {"xing-zero-frames", 128000, 5 * 1152 / 44100.0, 0.002}};
    ScratchDir dir;
    for (const Expect& e : cases) {
        id3::AudioInfo info;
        ASSERT_EQ(id3::Read(twtest::CopyCase(dir, e.name), nullptr, &info), Result::Ok) << e.name;
        EXPECT_EQ(info.bitrate, e.bitrate) << e.name;
        EXPECT_NEAR(static_cast<double>(info.duration100ns) / 1e7, e.seconds, e.tolerance)
            << e.name;
    }
}

// Junk, a second tag or a cut frame before the audio: the first frame is found as players find
// it; the length is that of the frames from there (as mutagen counts them).
TEST(AudioInfo, FoundAfterJunkASecondTagAndACutFrame) {
    ScratchDir dir;
    for (const char* name : {"junk-before-audio", "tag-after-junk", "two-tags", "two-tags-gap",
                             "mid-frame", "v23-mid-frame"}) {
        const std::string path = twtest::CopyCase(dir, name);
        id3::AudioInfo info;
        ASSERT_EQ(id3::Read(path, nullptr, &info), Result::Ok) << name;
        EXPECT_EQ(info.bitrate, 128000u) << name;
        const auto m = twtest::MutagenId3(path);
        ASSERT_EQ(m.count("length"), 1u) << name;
        EXPECT_NEAR(static_cast<double>(info.duration100ns) / 1e7, std::stod(m.at("length")), 1e-4)
            << name;
    }
}

// A tag later in the file (after junk, or a second one after the first) is not read and not
// written: a write puts its tag at the start and keeps those bytes.
TEST(Layout, ALaterTagIsKeptAsItIs) {
    ScratchDir dir;
    const std::string later = twtest::CopyCase(dir, "tag-after-junk");
    const Bytes before = twtest::ReadBytes(later);
    ASSERT_EQ(id3::Write(later, {{Field::Album, "New"}}), Result::Ok);
    const Bytes after = twtest::ReadBytes(later);
    const Id3Walk w = twtest::WalkId3(after);
    ASSERT_TRUE(w.ok) << w.why;
    EXPECT_TRUE(Bytes(after.begin() + static_cast<std::ptrdiff_t>(w.end), after.end()) == before);

    const std::string two = twtest::CopyCase(dir, "two-tags");
    const Bytes first = twtest::ReadBytes(two);
    const std::size_t firstEnd = twtest::WalkId3(first).end;
    ASSERT_EQ(id3::Write(two, {{Field::Album, "Album Of The First"}}), Result::Ok);
    const Bytes now = twtest::ReadBytes(two);
    const Id3Walk w2 = twtest::WalkId3(now);
    ASSERT_TRUE(w2.ok) << w2.why;
    EXPECT_TRUE(Bytes(now.begin() + static_cast<std::ptrdiff_t>(w2.end), now.end()) ==
                Bytes(first.begin() + static_cast<std::ptrdiff_t>(firstEnd), first.end()));
    id3::Fields fields;
    ASSERT_EQ(id3::Read(two, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "First");
    EXPECT_EQ(fields.album, "Album Of The First");
}

// A tag header with no audio after it: NotMpeg when its frames walk, Malformed when they do
// not; a write says the same as a read and changes nothing.
TEST(Layout, ATagWithoutAudioReadsAndWritesAlike) {
    ScratchDir dir;
    for (const auto& [name, result] : {std::pair{"tag-no-audio", Result::NotMpeg},
                                       std::pair{"damaged-no-audio", Result::Malformed}}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Bytes before = twtest::ReadBytes(path);
        id3::Fields fields;
        EXPECT_EQ(id3::Read(path, &fields, nullptr), result) << name;
        EXPECT_EQ(id3::Write(path, {{Field::Title, "x"}}), result) << name;
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
    }
}

// A tag whose frames cannot be walked to the end is not written; what comes before the fault
// reads.
TEST(Refusals, ATagThatDoesNotWalkIsNotWritten) {
    ScratchDir dir;
    for (const char* name : {"v23-padding-junk", "v23-bad-id"}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Bytes before = twtest::ReadBytes(path);
        EXPECT_EQ(id3::Write(path, {{Field::Title, "x"}}), Result::Malformed) << name;
        EXPECT_EQ(id3::Remove(path, {Field::Artist}), Result::Malformed) << name;
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
        id3::Fields fields;
        ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok) << name;
        EXPECT_EQ(fields.artist, "Artist") << name;
    }
}

// A whole ID3v2.3 tag unsynchronised reads as its frames say; a write either stores it right
// (every other frame as mutagen read it before) or is refused with the file unchanged.
TEST(Unsynchronisation, AnID3v23TagReadsAndIsWrittenRightOrNotAtAll) {
    ScratchDir dir;
    const std::string path = twtest::CopyCase(dir, "v23-unsync");
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "Unsync");
    EXPECT_EQ(fields.artist, "\u00ff\u00e0");
    EXPECT_EQ(fields.album, "Album \u00ff");
    const Bytes before = twtest::ReadBytes(path);
    const auto others = MutagenOthers(path, {Field::Title});
    const Result r = id3::Write(path, {{Field::Title, "New Unsync"}});
    if (r == Result::Unsupported) {
        EXPECT_TRUE(twtest::ReadBytes(path) == before);
        return;
    }
    ASSERT_EQ(r, Result::Ok) << id3::ResultText(r);
    EXPECT_EQ(MutagenOthers(path, {Field::Title}), others);
    EXPECT_NE(twtest::MutagenFrames(path)["frame.TIT2"].find("['New Unsync']"), std::string::npos);
    EXPECT_TRUE(AfterTag(twtest::ReadBytes(path)) == AfterTag(before));
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "New Unsync");
    EXPECT_EQ(fields.artist, "\u00ff\u00e0");
}

// A character beyond U+FFFF becomes one "?" in an ID3v1 tag.
TEST(ID3v1, ACharacterBeyondTheBmpIsOneQuestionMark) {
    ScratchDir dir;
    const std::string path = twtest::CopyCase(dir, "v24-v1");
    ASSERT_EQ(id3::Write(path, {{Field::Title, "Smile \U0001F600 end"}}), Result::Ok);
    const Bytes file = twtest::ReadBytes(path);
    ASSERT_GE(file.size(), 128u);
    const std::string v1title(reinterpret_cast<const char*>(file.data() + file.size() - 125), 30);
    EXPECT_EQ(v1title.substr(0, v1title.find('\0')), "Smile ? end");
    id3::Fields fields;
    ASSERT_EQ(id3::Read(path, &fields, nullptr), Result::Ok);
    EXPECT_EQ(fields.title, "Smile \U0001F600 end");
}

// With a large picture before or after the title, each write of the kill loop's sequence (in
// place, growing, shrinking) changes one aligned 4 KiB block with one pwrite or replaces the
// file; so does putting a captured region back.
TEST(InPlaceWrites, ChangeOneAlignedBlockOrReplaceTheFile) {
    ScratchDir dir;
    for (const bool titleLast : {false, true}) {
        const std::string path =
            twtest::PictureFile(dir.PathOf("picture.mp3"), std::size_t{1} << 20, titleLast);
        id3::TagRegion region;
        ASSERT_EQ(id3::CaptureTagRegion(path, &region), Result::TooLarge) << "over 1 MiB";
        for (int i = 0; i < killtest::kTitles; ++i) {
            const Bytes before = twtest::ReadBytes(path);
            RecordingOps ops;
            id3::WriteOptions options;
            options.ops = &ops;
            ASSERT_EQ(id3::Write(path, {{Field::Title, killtest::Title(i)}}, nullptr, options),
                      Result::Ok);
            ExpectOneBlockOrReplaced(ops, before, twtest::ReadBytes(path));
            if (HasFailure())
                FAIL() << "title " << i << (titleLast ? ", after the picture" : "");
        }
    }
    // A region put back: the same rule.
    const std::string small = twtest::CopyCase(dir, "v24-v1");
    id3::TagRegion region;
    ASSERT_EQ(id3::CaptureTagRegion(small, &region), Result::Ok);
    ASSERT_EQ(id3::Write(small, {{Field::Title, "With V2"}}), Result::Ok);
    const Bytes written = twtest::ReadBytes(small);
    RecordingOps ops;
    ASSERT_EQ(id3::RestoreTagRegion(
                  small, region, [](const struct stat&) { return true; }, nullptr, &ops),
              Result::Ok);
    ExpectOneBlockOrReplaced(ops, written, twtest::ReadBytes(small));
}

// Files tagged by another program's writer (ffmpeg's, ID3v2.3 and 2.4, with a picture and user
// texts, after an Info header): the fields read, the bit rate exact, a Title write keeps every
// other frame and ffprobe reads the other tags as before.
TEST(OtherWriters, FfmpegTagsReadAndKeepEveryOtherFrame) {
    ScratchDir dir;
    const std::string picture = dir.PathOf("cover.png");
    int status = -1;
    twtest::Run("ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=red:s=16x16:d=1 "
                "-frames:v 1 " +
                    twtest::ShellQuote(picture),
                &status);
    ASSERT_EQ(status, 0);
    const auto probe = [](const std::string& path) {
        return twtest::Run("ffprobe -v error -show_entries format_tags:format=duration -of "
                           "default=nw=1 " +
                           twtest::ShellQuote(path));
    };
    for (const char* version : {"3", "4"}) {
        const std::string path = dir.PathOf(std::string("ffmpeg-v2") + version + ".mp3");
        twtest::Run("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                    "sine=frequency=440:duration=1:sample_rate=44100 -i " +
                        twtest::ShellQuote(picture) +
                        " -map 0 -map 1 -c:a libmp3lame -b:a 128k -c:v copy -fflags +bitexact "
                        "-id3v2_version " +
                        version +
                        " -metadata title='FF Title' -metadata artist='FF Artist' -metadata "
                        "album='FF Album' -metadata date=2003 -metadata track=5/9 -metadata "
                        "genre=Jazz -metadata mood=Calm -metadata:s:v title='Album cover' "
                        "-metadata:s:v comment='Cover (front)' " +
                        twtest::ShellQuote(path),
                    &status);
        ASSERT_EQ(status, 0) << version;
        id3::Fields fields;
        id3::AudioInfo info;
        ASSERT_EQ(id3::Read(path, &fields, &info), Result::Ok) << version;
        const id3::Fields expected{"FF Title", "FF Artist", "FF Album", "2003", "", "5/9", "Jazz"};
        for (Field f : kAllId3Fields)
            EXPECT_EQ(fields[f], expected[f]) << version << " " << id3::FrameId(f);
        EXPECT_EQ(info.bitrate, 128000u) << version;
        std::string before = probe(path);
        const Kept kept(path, {Field::Title});
        ASSERT_EQ(id3::Write(path, {{Field::Title, "Ours"}}), Result::Ok) << version;
        kept.ExpectKeptIn(path);
        const std::size_t at = before.find("TAG:title=FF Title");
        ASSERT_NE(at, std::string::npos) << before;
        before.replace(at, 18, "TAG:title=Ours");
        EXPECT_EQ(probe(path), before) << version;
    }
}

// A read skips a picture's body: the fields after a 5 MB picture cost the tag's frame headers
// (and the first 64 KiB), not the picture.
TEST(Reading, SkipsALargePictureBody) {
    ScratchDir dir;
    for (const bool titleLast : {false, true}) {
        const std::string path =
            twtest::PictureFile(dir.PathOf("picture.mp3"), std::size_t{5} << 20, titleLast);
        id3::Fields fields;
        id3::AudioInfo info;
        const std::uint64_t before = twtest::BytesReadSoFar();
        ASSERT_EQ(id3::Read(path, &fields, &info), Result::Ok);
        const std::uint64_t read = twtest::BytesReadSoFar() - before;
        EXPECT_EQ(fields.title, "Start");
        EXPECT_EQ(fields.album, "Kept");
        EXPECT_EQ(info.bitrate, 128000u);
        EXPECT_LT(read, std::uint64_t{256} << 10)
            << "bytes read, title after the picture: " << titleLast;
    }
}

// A region captured before a write puts every byte back, for a tag of any layout.
TEST(CaptureAndRestore, PutBackEveryLayout) {
    ScratchDir dir;
    for (const char* name :
         {"v23-ext-crc", "v24-footer-txxx", "v22", "v24-zero-size-first", "two-tags"}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Bytes before = twtest::ReadBytes(path);
        id3::TagRegion region;
        ASSERT_EQ(id3::CaptureTagRegion(path, &region), Result::Ok) << name;
        ASSERT_EQ(id3::Write(path, {{Field::Title, std::string(5000, 'g')}}), Result::Ok) << name;
        ASSERT_EQ(id3::RestoreTagRegion(path, region, [](const struct stat&) { return true; }),
                  Result::Ok)
            << name;
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
    }
}

} // namespace
