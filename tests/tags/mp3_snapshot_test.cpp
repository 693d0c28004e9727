// Undo of tag commands on MP3 files: the snapshot keeps the tag bytes, so a restore after writes
// through the tag accessor (in place or growing) or Remove Tags gives the original file back byte
// for byte; Remove Tags checked with mutagen.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using twtest::ShellQuote;

FileStamp Stamp(const std::string& path) {
    FileStamp stamp;
    EXPECT_TRUE(StampFile(path, &stamp)) << path;
    return stamp;
}

// Every tag field written as Write Tags does, one accessor call per field; the year as four
// digits (an ID3v2.3 tag holds no other).
void WriteAllFields(const std::string& path, const std::string& value) {
    CMediaTagAccess access;
    for (const TagField& field : kTagFields) {
        if (!field.setter)
            continue;
        const bool year = std::string(field.field) == "Year" && !value.empty();
        ASSERT_EQ((access.*field.setter)(path, year ? "1999" : value).Error(), "") << field.field;
    }
}

// Runs a Python script on the file with mutagen; its output.
std::string Mutagen(const std::string& script, const std::string& path) {
    int status = -1;
    const std::string out =
        twtest::Run("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << script;
    return out;
}

// The ID3v2 frames as mutagen reads them: one line per frame, its key and a digest of its
// contents.
std::map<std::string, std::string> Frames(const std::string& path) {
    const std::string out = Mutagen(R"(
import sys, hashlib
from mutagen.id3 import ID3
try:
    t = ID3(sys.argv[1], load_v1=False)
except Exception:
    sys.exit(0)
for k in sorted(t.keys()):
    print(k + '\t' + hashlib.sha1(repr(t[k]).encode()).hexdigest())
)",
                                    path);
    std::map<std::string, std::string> frames;
    for (std::size_t pos = 0; pos < out.size();) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        frames[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
        pos = end + 1;
    }
    return frames;
}

// Adds a picture, a user text frame and an album artist to the file's ID3v2 tag (its version
// kept, an ID3v1 tag updated).
void AddOtherFrames(const std::string& path) {
    Mutagen(R"(
import sys
from mutagen.id3 import ID3, APIC, TXXX, TPE2
t = ID3(sys.argv[1])
t.add(APIC(encoding=0, mime='image/png', type=3, desc='cover', data=bytes(range(256)) * 8))
t.add(TXXX(encoding=1, desc='Label', text='Own'))
t.add(TPE2(encoding=1, text='Band'))
if t.version[1] == 3:
    t.update_to_v23()
t.save(sys.argv[1], v2_version=t.version[1], v1=1)
)",
            path);
}

enum class Command { ShortValues, LongValues, EmptyValues, Remove };

struct UndoCase {
    const char* file;
    bool inPlace; // "short" in every field fits into its ID3v2 tag (with its padding)
};

void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.file;
}

class Mp3Undo : public testing::TestWithParam<UndoCase> {};

// Every command, then the restore: the file's bytes are the original's.
TEST_P(Mp3Undo, GivesTheOriginalBytesBack) {
    for (Command command :
         {Command::ShortValues, Command::LongValues, Command::EmptyValues, Command::Remove}) {
        SCOPED_TRACE(static_cast<int>(command));
        ScratchDir dir;
        const std::string path = dir.Copy(GetParam().file, "song.mp3");
        const Bytes original = twtest::ReadBytes(path);

        TagSnapshot snapshot;
        const TagResult captured = CaptureTags(path, &snapshot);
        ASSERT_TRUE(captured.Ok()) << captured.Error();
        EXPECT_EQ(snapshot.FormatName(), "MP3");
        switch (command) {
        case Command::ShortValues:
            WriteAllFields(path, "short");
            EXPECT_EQ(twtest::ReadBytes(path).size() == original.size(), GetParam().inPlace);
            break;
        case Command::LongValues:
            WriteAllFields(path, std::string(2000, 'w'));
            EXPECT_GT(twtest::ReadBytes(path).size(), original.size());
            break;
        case Command::EmptyValues:
            WriteAllFields(path, "");
            break;
        case Command::Remove:
            ASSERT_TRUE(RemoveTags(path).Ok());
            break;
        }
        const TagResult r = RestoreTags(path, snapshot, Stamp(path));
        ASSERT_TRUE(r.Ok()) << r.Error();
        EXPECT_EQ(twtest::ReadBytes(path), original);
        EXPECT_EQ(dir.Names().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3Undo,
                         testing::Values(UndoCase{"v23.mp3", true}, UndoCase{"v24.mp3", true},
                                         UndoCase{"v24-nopadding.mp3", true},
                                         UndoCase{"v1-only.mp3", false},
                                         UndoCase{"untagged.mp3", false}, UndoCase{"ape.mp3", true},
                                         UndoCase{"junk.mp3", true}, UndoCase{"vbr.mp3", true},
                                         UndoCase{"genre-paren.mp3", true}),
                         [](const testing::TestParamInfo<UndoCase>& param) {
                             std::string name = param.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// The window's frames by mutagen's key: a COMM only without a description ("COMM::eng").
bool IsFieldFrame(const std::string& key) {
    for (const char* id : {"TIT2", "TPE1", "TALB", "TDRC", "TYER", "COMM::", "TRCK", "TCON"})
        if (key.rfind(id, 0) == 0)
            return true;
    return false;
}

// Remove Tags takes the window's frames (a COMM only without a description) and ID3v1 values
// away in one write and keeps every other frame (a picture and a described COMM among them), the
// APE tag and the audio.
TEST(Mp3RemoveTags, TakesTheFieldsOnlyAndTheRestoreGivesThemBack) {
    for (const char* file : {"ape.mp3", "v24.mp3"}) {
        SCOPED_TRACE(file);
        ScratchDir dir;
        const std::string path = dir.Copy(file, "song.mp3");
        AddOtherFrames(path);
        const Bytes original = twtest::ReadBytes(path);
        const auto before = Frames(path);
        ASSERT_EQ(before.count("APIC:cover"), 1u);
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());

        ASSERT_TRUE(RemoveTags(path).Ok());
        std::map<std::string, std::string> expected;
        for (const auto& [key, digest] : before)
            if (!IsFieldFrame(key))
                expected[key] = digest;
        EXPECT_EQ(Frames(path), expected);
        EXPECT_GE(expected.size(), 3u);
        const auto m = twtest::MutagenId3(path);
        // (The described COMM that stays is in the frames compared above.)
        for (const char* key : {"TIT2", "TPE1", "TALB", "TDRC", "COMM", "TRCK", "TCON"}) {
            if (std::string(key) != "COMM") {
                EXPECT_EQ(m.count(key), 0u) << key;
            }
            EXPECT_EQ(m.count(std::string("v1.") + key), 0u) << key;
        }
        EXPECT_EQ(m.at("version"), std::string(file) == "ape.mp3" ? "2.3" : "2.4");
        EXPECT_EQ(twtest::ReadBytes(path).size(), original.size()); // the tag keeps its size

        // Nothing left to remove: the file is not written at all.
        const FileStamp stamp = Stamp(path);
        ASSERT_TRUE(RemoveTags(path).Ok());
        EXPECT_TRUE(Stamp(path) == stamp);

        ASSERT_TRUE(RestoreTags(path, snapshot, stamp).Ok());
        EXPECT_EQ(twtest::ReadBytes(path), original);
    }
}

// A file with only an ID3v1 tag gets no ID3v2 tag from Remove Tags; a file without tags is not
// written.
TEST(Mp3RemoveTags, AddsNoTagAndLeavesAnUntaggedFileAlone) {
    ScratchDir dir;
    const std::string v1 = dir.Copy("v1-only.mp3");
    const Bytes original = twtest::ReadBytes(v1);
    ASSERT_TRUE(RemoveTags(v1).Ok());
    const Bytes removed = twtest::ReadBytes(v1);
    ASSERT_EQ(removed.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end() - 125, removed.begin()));
    const auto m = twtest::MutagenId3(v1);
    EXPECT_EQ(m.at("version"), "");
    for (const char* key : {"v1.TIT2", "v1.TPE1", "v1.TALB", "v1.TDRC", "v1.COMM", "v1.TRCK"})
        EXPECT_EQ(m.count(key), 0u) << key;
    EXPECT_EQ(removed.back(), 255); // no genre

    const std::string untagged = dir.Copy("untagged.mp3");
    const FileStamp stamp = Stamp(untagged);
    ASSERT_TRUE(RemoveTags(untagged).Ok());
    EXPECT_TRUE(Stamp(untagged) == stamp);
    EXPECT_EQ(twtest::ReadBytes(untagged), twtest::ReadBytes(twtest::Fixture("untagged.mp3")));
}

// An ID3v2.4 tag of `size` bytes after its header (frames, then zero padding) before the audio
// of untagged.mp3.
std::string WithTagOfSize(const ScratchDir& dir, std::size_t size) {
    const Bytes audio = twtest::ReadBytes(twtest::Fixture("untagged.mp3"));
    std::string frame = std::string("TIT2\0\0\0\x06\0\0\0Large", 16);
    std::string file = std::string("ID3\x04\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        file += static_cast<char>((size >> shift) & 0x7F);
    file += frame + std::string(size - frame.size(), '\0');
    file.append(audio.begin(), audio.end());
    return dir.Write("large.mp3", file);
}

// A tag region up to 1 MiB is kept; a larger one is not, and the result says why.
TEST(Mp3Snapshot, KeepsATagRegionOfUpTo1MiB) {
    ScratchDir dir;
    const std::string kept = WithTagOfSize(dir, id3::kMaxKeptRegion - 10);
    const Bytes original = twtest::ReadBytes(kept);
    ASSERT_EQ(CMediaTagAccess().GetTitle(kept), "Large");
    TagSnapshot snapshot;
    ASSERT_TRUE(CaptureTags(kept, &snapshot).Ok());
    WriteAllFields(kept, "in place");
    ASSERT_TRUE(RestoreTags(kept, snapshot, Stamp(kept)).Ok());
    EXPECT_EQ(twtest::ReadBytes(kept), original);

    const std::string large = WithTagOfSize(dir, id3::kMaxKeptRegion - 9);
    const TagResult r = CaptureTags(large, &snapshot);
    EXPECT_EQ(r.status, TagStatus::TooLarge);
    EXPECT_EQ(r.Error(), "the tags are too large to keep for undo");
    EXPECT_EQ(snapshot.FormatName(), "");
}

// The format is the content's: an MP3 named .wma is captured and restored as MP3.
TEST(Mp3Snapshot, DecidesByContent) {
    ScratchDir dir;
    const std::string path = dir.Copy("v24.mp3", "misnamed.wma");
    const Bytes original = twtest::ReadBytes(path);
    TagSnapshot snapshot;
    ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
    EXPECT_EQ(snapshot.FormatName(), "MP3");
    ASSERT_TRUE(RemoveTags(path).Ok());
    EXPECT_EQ(CMediaTagAccess().GetTitle(path), "");
    ASSERT_TRUE(RestoreTags(path, snapshot, Stamp(path)).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), original);
}

} // namespace
