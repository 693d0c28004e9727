// Undo of tag commands: a snapshot taken before writes through the tag accessor, the file's
// stamp after them, and the restore, checked with the command-line tool's listing and mutagen.
#include "tags/tag_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs/safe_write.h"
#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using twtest::ShellQuote;

// `tagwright-tag list FILE`: every attribute with place, stream, name, type and value.
std::string List(const std::string& path) {
    int status = -1;
    const std::string out =
        twtest::Run(ShellQuote(TW_TAG_TOOL) + " list " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << path;
    return out;
}

FileStamp Stamp(const std::string& path) {
    FileStamp stamp;
    EXPECT_TRUE(StampFile(path, &stamp)) << path;
    return stamp;
}

// Writes every tag field as Write Tags does, one accessor call per field; values of `length`
// characters (0: empty), the year of four digits (an ID3v2.3 tag holds no other).
void WriteAllFields(const std::string& path, std::size_t length) {
    CMediaTagAccess access;
    for (const TagField& field : kTagFields) {
        if (!field.setter)
            continue;
        const bool year = std::string(field.field) == "Year";
        ASSERT_EQ((access.*field.setter)(path, length == 0 ? ""
                                               : year      ? "1999"
                                                           : std::string(length, 'w'))
                      .Error(),
                  "")
            << field.field;
    }
}

enum class Command { ShortValues, LongValues, EmptyValues, Remove };

struct UndoCase {
    std::string file; // a fixture, or a sample when it starts with "sample:"
    Command command;
};

class UndoCommand : public testing::TestWithParam<UndoCase> {};

TEST_P(UndoCommand, GivesTheListingAndMutagenTheOriginalBack) {
    ScratchDir dir;
    const std::string& file = GetParam().file;
    const std::string path = file.rfind("sample:", 0) == 0 ? dir.Sample("file.wma", file.substr(7))
                                                           : dir.Copy(file, "file.wma");
    const std::string listed = List(path);
    const auto tags = twtest::MutagenTags(path);
    const Bytes original = twtest::ReadBytes(path);

    TagSnapshot snapshot;
    ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
    EXPECT_EQ(snapshot.FormatName(), "ASF");
    switch (GetParam().command) {
    case Command::ShortValues:
        WriteAllFields(path, 5);
        break;
    case Command::LongValues:
        WriteAllFields(path, 400);
        break;
    case Command::EmptyValues:
        WriteAllFields(path, 0);
        break;
    case Command::Remove:
        ASSERT_TRUE(RemoveTags(path).Ok());
        break;
    }
    const FileStamp stamp = Stamp(path);

    const TagResult r = RestoreTags(path, snapshot, stamp);
    ASSERT_TRUE(r.Ok()) << r.Error();
    EXPECT_EQ(List(path), listed);
    EXPECT_EQ(twtest::MutagenTags(path), tags);
    EXPECT_EQ(twtest::FromDataObject(twtest::ReadBytes(path)), twtest::FromDataObject(original));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UndoCommand, testing::ValuesIn([] {
        std::vector<UndoCase> cases;
        for (const char* file :
             {"plain.wma", "typed.wma", "mutagen-tagged.wma", "ffmpeg-tagged.wma", "track-both.wma",
              "track-number-dword.wma", "unknown-objects.wma",
              "sample:Aurora Lane - Morning Light.wma", "sample:track07.wma"}) {
            for (Command c :
                 {Command::ShortValues, Command::LongValues, Command::EmptyValues, Command::Remove})
                cases.push_back({file, c});
        }
        return cases;
    }()),
    [](const testing::TestParamInfo<UndoCase>& param) { return std::to_string(param.index); });

// Remove Tags takes the window's attributes at every place and nothing else.
TEST(RemoveTags, RemovesTheFieldsAttributesOnly) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma");
    CMediaTagAccess access;
    for (const char* name : {"WM/AlbumArtist", "WM/TrackNumber", "WM/Year"})
        access.SetAttributeText(path, name, "x");
    // A second WM/Genre in the Metadata Library, where large values go.
    access.SetAttributeText(path, "WM/Genre", std::string(40000, 'g'));
    const std::string before = List(path);
    ASSERT_NE(before.find("MetadataLibrary\t0\tWM/Genre\t"), std::string::npos);
    const ino_t inode = twtest::Stat(path).st_ino;

    ASSERT_TRUE(RemoveTags(path).Ok());
    std::string expected;
    for (std::size_t pos = 0; pos < before.size();) {
        const std::size_t end = before.find('\n', pos) + 1;
        const std::string line = before.substr(pos, end - pos);
        bool tag = false;
        for (const char* name : {"Title", "Author", "WM/AlbumTitle", "WM/Year", "Description",
                                 "WM/Track", "WM/TrackNumber", "WM/Genre"})
            tag = tag || line.find(std::string("\t0\t") + name + "\t") != std::string::npos;
        if (!tag)
            expected += line;
        pos = end;
    }
    EXPECT_EQ(List(path), expected);
    EXPECT_NE(expected.find("WM/AlbumArtist"), std::string::npos);
    EXPECT_NE(expected.find("Test/Stream1"), std::string::npos);
    EXPECT_EQ(twtest::Stat(path).st_ino, inode); // shrunk in place

    // Nothing left to remove: the file is not written at all.
    const FileStamp stamp = Stamp(path);
    ASSERT_TRUE(RemoveTags(path).Ok());
    EXPECT_TRUE(Stamp(path) == stamp);
}

// A file changed by anything else after the command is left alone.
TEST(RestoreTags, LeavesAFileChangedSinceTheCommandAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, ScratchDir& dir)> change;
    };
    const Case cases[] = {
        {"another tag written",
         [](const std::string& path, ScratchDir&) { CMediaTagAccess().SetComment(path, "Else"); }},
        {"times set",
         [](const std::string& path, ScratchDir&) {
             twtest::Run("touch -d '2001-01-01' " + ShellQuote(path));
         }},
        {"mode changed", [](const std::string& path, ScratchDir&) { ::chmod(path.c_str(), 0600); }},
        {"replaced by a copy",
         [](const std::string& path, ScratchDir& dir) {
             const std::string copy = dir.PathOf("copy");
             twtest::WriteBytes(copy, twtest::ReadBytes(path));
             ::rename(copy.c_str(), path.c_str());
         }},
        {"removed", [](const std::string& path, ScratchDir&) { ::unlink(path.c_str()); }},
    };
    for (const Case& c : cases) {
        for (const char* file : {"mutagen-tagged.wma", "v24.mp3"}) {
            SCOPED_TRACE(file);
            ScratchDir dir;
            const std::string path = dir.Copy(file);
            TagSnapshot snapshot;
            ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
            CMediaTagAccess().SetTitle(path, "Written");
            const FileStamp stamp = Stamp(path);
            c.change(path, dir);
            const bool exists = twtest::Exists(path);
            const Bytes changed = exists ? twtest::ReadBytes(path) : Bytes();
            const FileStamp after = exists ? Stamp(path) : FileStamp{};

            const TagResult r = RestoreTags(path, snapshot, stamp);
            EXPECT_EQ(r.status, TagStatus::FileChanged) << c.what;
            EXPECT_EQ(r.Error(), "the file was changed since the command; it was left as it is");
            if (exists) {
                EXPECT_EQ(twtest::ReadBytes(path), changed) << c.what;
                EXPECT_TRUE(Stamp(path) == after) << c.what;
            }
        }
    }
}

// Fails the first write (no space), lets the ones after it through.
class FailingIo : public safe_write::FileOps {
public:
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (!failed_) {
            failed_ = true;
            errno = ENOSPC;
            return -1;
        }
        return safe_write::FileOps::PWrite(fd, data, size, offset);
    }

private:
    bool failed_ = false;
};

// ASF in place; MP3 in place (its padding takes the values) and by a new file (the values grew
// the tag, so the restore shrinks it).
TEST(RestoreTags, AFailedRestoreLeavesTheFileAsItWas) {
    for (const auto& [file, length] : {std::pair<const char*, std::size_t>{"mutagen-tagged.wma", 5},
                                       {"v23.mp3", 5},
                                       {"v23.mp3", 2000}}) {
        SCOPED_TRACE(std::string(file) + " " + std::to_string(length));
        ScratchDir dir;
        const std::string path = dir.Copy(file);
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
        WriteAllFields(path, length);
        const Bytes written = twtest::ReadBytes(path);
        const FileStamp stamp = Stamp(path);

        FailingIo io;
        const TagResult r = RestoreTags(path, snapshot, stamp, &io);
        EXPECT_EQ(r.status, TagStatus::WriteFailed);
        EXPECT_EQ(r.Error(), "the write failed; the file is unchanged (No space left on device)");
        EXPECT_EQ(twtest::ReadBytes(path), written);
        EXPECT_EQ(dir.Names().size(), 1u);
        // Putting the old bytes back was a write too: the file's times moved, and only a stamp
        // taken now lets the undo be made.
        EXPECT_TRUE(RestoreTags(path, snapshot, Stamp(path)).Ok());
        EXPECT_EQ(List(path), List(twtest::Fixture(file)));
        if (snapshot.FormatName() == "MP3") {
            EXPECT_EQ(twtest::ReadBytes(path), twtest::ReadBytes(twtest::Fixture(file)));
        }
    }
}

TEST(TagSnapshot, OtherFormatsAndFailuresSaySo) {
    ScratchDir dir;
    const std::string mp3 = dir.Write(
        "song.mp3", std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + std::string(200, '\0'));
    const std::string notAsf = dir.Copy("not-asf.wma");
    for (const std::string& path : {mp3, notAsf}) {
        TagSnapshot snapshot;
        EXPECT_EQ(CaptureTags(path, &snapshot).status, TagStatus::UnsupportedFormat) << path;
        EXPECT_EQ(snapshot.FormatName(), "");
        EXPECT_EQ(RemoveTags(path).status, TagStatus::UnsupportedFormat) << path;
        EXPECT_EQ(
            CaptureTags(path, &snapshot).Error(),
            "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV file");
        const TagResult r = RestoreTags(path, snapshot, Stamp(path));
        EXPECT_EQ(r.status, TagStatus::NotCaptured);
        EXPECT_EQ(r.Error(), "no tags were recorded for the file");
    }

    TagSnapshot snapshot;
    const TagResult missing = CaptureTags(dir.PathOf("missing.wma"), &snapshot);
    EXPECT_EQ(missing.status, TagStatus::OpenFailed);
    EXPECT_EQ(missing.Error(), "the file cannot be opened or read (No such file or directory)");
    const std::string signedFile = dir.Copy("signed.wma");
    EXPECT_EQ(RemoveTags(signedFile).Error(),
              "the header carries a digital signature and is not changed");
    EXPECT_EQ(twtest::ReadBytes(signedFile), twtest::ReadBytes(twtest::Fixture("signed.wma")));
}

// Captures run on worker threads: several at once give what one at a time gives.
TEST(TagSnapshot, CapturesOnSeveralThreadsAtOnce) {
    ScratchDir dir;
    std::vector<std::string> paths;
    const char* const files[] = {"typed.wma", "ffmpeg-tagged.wma", "v23.mp3", "ape.mp3"};
    for (int i = 0; i < 8; ++i)
        paths.push_back(dir.Copy(files[i % 4], "f" + std::to_string(i)));
    std::vector<TagSnapshot> snapshots(paths.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i)
        threads.emplace_back([&, i] { EXPECT_TRUE(CaptureTags(paths[i], &snapshots[i]).Ok()); });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string listed = List(paths[i]);
        const Bytes bytes = twtest::ReadBytes(paths[i]);
        ASSERT_TRUE(RemoveTags(paths[i]).Ok());
        ASSERT_TRUE(RestoreTags(paths[i], snapshots[i], Stamp(paths[i])).Ok());
        EXPECT_EQ(List(paths[i]), listed);
        if (snapshots[i].FormatName() == "MP3") {
            EXPECT_EQ(twtest::ReadBytes(paths[i]), bytes);
        }
    }
}

} // namespace
