// WAV and AIFF files through the tag layer, checked by independent readers: mutagen for the ID3
// chunk, ffprobe for RIFF INFO, ffmpeg's MD5 of the decoded audio. Fixtures of ffmpeg and
// mutagen, and the peer files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "riff/riff_chunk_walk.h"
#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

// The decoded audio's MD5 as ffmpeg computes it.
std::string AudioMd5(const std::string& path) {
    return twtest::Run("ffmpeg -v quiet -i " + twtest::ShellQuote(path) +
                       " -map 0:a -f md5 - 2>/dev/null");
}

// Every frame of the file's ID3 chunk as mutagen reads it, by its key ("TIT2", "COMM::eng",
// "APIC:cover"): a text frame's values joined by "/", any other its repr.
std::map<std::string, std::string> MutagenFrames(const std::string& path) {
    return twtest::RunMutagenScript(
        "import sys, mutagen\n"
        "from mutagen.id3 import TextFrame\n"
        "f = mutagen.File(sys.argv[1])\n"
        "for key, frame in sorted((f.tags or {}).items()):\n"
        "    v = '/'.join(str(t) for t in frame.text) if isinstance(frame, TextFrame) else "
        "repr(frame)\n"
        "    print(key + '\\x1f' + v.replace('\\n', ' '))\n",
        path);
}

// The format tags ffprobe reads (RIFF INFO, or the ID3 chunk), by its names.
std::map<std::string, std::string> Probed(const std::string& path) {
    const std::string out = twtest::Run(
        "ffprobe -v error -show_entries format_tags -of default=nw=1 " + twtest::ShellQuote(path));
    std::map<std::string, std::string> tags;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    return tags;
}

// The seven fields by the window's names, as the tag layer reads them.
std::vector<std::string> Fields(const std::string& path) {
    std::vector<std::string> texts;
    for (int i = 0; i < 7; ++i)
        texts.push_back((CMediaTagAccess().*kTagFields[i].getter)(path));
    return texts;
}

// The frames of the seven fields, as mutagen keys them.
bool IsFieldFrame(const std::string& key) {
    for (const char* id : {"TIT2", "TPE1", "TALB", "TDRC", "TYER", "TRCK", "TCON"})
        if (key == id)
            return true;
    return key.rfind("COMM::", 0) == 0;
}

std::map<std::string, std::string> OtherFrames(const std::string& path) {
    std::map<std::string, std::string> others;
    for (const auto& [key, value] : MutagenFrames(path))
        if (!IsFieldFrame(key))
            others[key] = value;
    return others;
}

std::string CommentOf(const std::map<std::string, std::string>& frames) {
    for (const auto& [key, value] : frames)
        if (key.rfind("COMM::", 0) == 0)
            return value;
    return "";
}

TEST(RiffReads, AgreeWithMutagenForTheId3ChunkAndFfprobeForRiffInfo) {
    for (const char* name :
         {"riff/id3.wav", "riff/both.wav", "riff/id3.aiff", "riff/v23.aiff", "riff/id3.aifc",
          "peer/full.wav", "peer/full.aiff", "peer/empty.aiff", "peer/unparseable.aiff"}) {
        SCOPED_TRACE(name);
        const std::string path = twtest::Fixture(name);
        const std::map<std::string, std::string> m = MutagenFrames(path);
        const auto get = [&](const char* key) {
            const auto it = m.find(key);
            return it == m.end() ? std::string() : it->second;
        };
        const std::string year = get("TDRC").empty() ? get("TYER") : get("TDRC");
        EXPECT_EQ(Fields(path),
                  (std::vector<std::string>{get("TIT2"), get("TPE1"), get("TALB"), year,
                                            CommentOf(m), get("TRCK"), get("TCON")}));
    }
    // Without an ID3 chunk, RIFF INFO (IPRT or ITRK the track).
    for (const char* name : {"riff/info.wav", "peer/backup.wav", "peer/empty.wav",
                             "peer/mpeglayer3.wav", "riff/plain.wav"}) {
        SCOPED_TRACE(name);
        const std::string path = twtest::Fixture(name);
        std::map<std::string, std::string> p = Probed(path);
        EXPECT_EQ(Fields(path),
                  (std::vector<std::string>{p["title"], p["artist"], p["album"], p["date"],
                                            p["comment"], p["track"], p["genre"]}));
    }
}

const char* const kLong = "A title long enough to make every tag chunk grow well past its room";

struct WriteCase {
    const char* fixture;
    bool id3; // the fields land in an ID3 chunk (else in RIFF INFO)
};

const WriteCase kWriteCases[] = {
    {"riff/plain.wav", true},   {"riff/id3.wav", true},         {"riff/both.wav", true},
    {"riff/info.wav", false},   {"riff/float.wav", true},       {"riff/plain.aiff", true},
    {"riff/id3.aiff", true},    {"riff/v23.aiff", true},        {"riff/id3.aifc", true},
    {"peer/full.wav", true},    {"peer/full.aiff", true},       {"peer/empty.wav", false},
    {"peer/backup.wav", false}, {"peer/mpeglayer3.wav", false}, {"peer/unparseable.aiff", true},
};

// Every field written (growing, then shorter), read back by mutagen or ffprobe; every other
// frame or chunk, and the decoded audio, as they were.
TEST(RiffWrites, EveryFieldReadsBackElsewhereAndEverythingElseIsKept) {
    ScratchDir dir;
    int n = 0;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.fixture);
        const std::string path =
            dir.Copy(c.fixture, std::to_string(n++) + "-" + std::string(c.fixture).substr(5));
        const std::string md5 = AudioMd5(path);
        const auto others = OtherFrames(path);
        const auto chunks = twtest::OtherChunks(twtest::ReadBytes(path));
        const std::map<std::string, std::string> probedBefore = Probed(path);
        for (const std::vector<std::string>& values :
             {std::vector<std::string>{kLong, "Artist \u00e9\u4e2d", "Album", "2021", "A comment",
                                       "7/12", "Jazz"},
              std::vector<std::string>{"T", "A", "B", "1999", "C", "3", "Rock"}}) {
            for (int i = 0; i < 7; ++i)
                ASSERT_TRUE((CMediaTagAccess().*kTagFields[i].setter)(path, values[i]).Ok());
            EXPECT_EQ(Fields(path), values);
            if (c.id3) {
                const auto m = MutagenFrames(path);
                EXPECT_EQ(m.at("TIT2"), values[0]);
                EXPECT_EQ(m.at("TPE1"), values[1]);
                EXPECT_EQ(m.at("TALB"), values[2]);
                EXPECT_EQ(m.count("TDRC") ? m.at("TDRC") : m.at("TYER"), values[3]);
                EXPECT_EQ(CommentOf(m), values[4]);
                EXPECT_EQ(m.at("TRCK"), values[5]);
                EXPECT_EQ(m.at("TCON"), values[6]);
                EXPECT_EQ(OtherFrames(path), others);
            } else {
                std::map<std::string, std::string> p = Probed(path);
                EXPECT_EQ((std::vector<std::string>{p["title"], p["artist"], p["album"], p["date"],
                                                    p["comment"], p["track"], p["genre"]}),
                          values);
                for (const char* kept : {"encoder", "encoded_by"})
                    EXPECT_EQ(p[kept], probedBefore.count(kept) ? probedBefore.at(kept) : "");
            }
            EXPECT_EQ(AudioMd5(path), md5);
            EXPECT_TRUE(twtest::OtherChunks(twtest::ReadBytes(path)) == chunks);
        }
    }
}

// A tag chunk inside one aligned block whose new tag fits its padding is written in place: the
// same file, every field read back by mutagen, the other frames as they were.
TEST(RiffWrites, EveryFieldWrittenInPlaceReadsBackInMutagen) {
    ScratchDir dir;
    for (const char* fixture : {"peer/full.wav", "peer/full.aiff"}) {
        SCOPED_TRACE(fixture);
        const std::string path = dir.Copy(fixture, std::string(fixture).substr(5));
        const ino_t inode = twtest::Stat(path).st_ino;
        const std::size_t size = twtest::ReadBytes(path).size();
        const auto others = OtherFrames(path);
        const std::vector<std::string> values = {"T", "A", "B", "1999", "C", "3/4", "Rock"};
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE((CMediaTagAccess().*kTagFields[i].setter)(path, values[i]).Ok());
        EXPECT_EQ(twtest::Stat(path).st_ino, inode);
        EXPECT_EQ(twtest::ReadBytes(path).size(), size);
        const auto m = MutagenFrames(path);
        EXPECT_EQ((std::vector<std::string>{m.at("TIT2"), m.at("TPE1"), m.at("TALB"),
                                            m.count("TDRC") ? m.at("TDRC") : m.at("TYER"),
                                            CommentOf(m), m.at("TRCK"), m.at("TCON")}),
                  values);
        EXPECT_EQ(OtherFrames(path), others);
    }
}

// Where a WAV file's fields go: its ID3 chunk, and RIFF INFO kept in step when it has both; RIFF
// INFO alone when it has only that; a new ID3 chunk when it has neither.
TEST(RiffWrites, AWavFileKeepsItsKindOfTagAndBothInStep) {
    ScratchDir dir;
    const struct {
        const char* fixture;
        std::vector<std::string> places; // of the Title after the write
    } cases[] = {
        {"riff/plain.wav", {"ID3"}},
        {"riff/info.wav", {"RIFF INFO"}},
        {"riff/both.wav", {"RIFF INFO", "ID3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = dir.Copy(c.fixture, std::string(c.fixture).substr(5));
        ASSERT_TRUE(CMediaTagAccess().SetTitle(path, "Written").Ok());
        ASSERT_TRUE(CMediaTagAccess().SetComment(path, "").Ok());
        std::vector<ListedAttribute> listed;
        ASSERT_TRUE(ListAttributes(path, &listed).Ok());
        std::vector<std::string> places;
        for (const ListedAttribute& a : listed) {
            if (a.name == "Title") {
                places.push_back(a.place);
                EXPECT_EQ(a.text, "Written");
            }
            EXPECT_NE(a.name, "Description");
        }
        EXPECT_EQ(places, c.places);
    }
}

// Remove Tags takes the seven fields only; Undo puts the tag chunks back byte for byte.
TEST(RiffWrites, RemoveKeepsTheOtherItemsAndUndoPutsTheBytesBack) {
    ScratchDir dir;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = dir.Copy(c.fixture, std::string(c.fixture).substr(5));
        const Bytes before = twtest::ReadBytes(path);
        const auto others = OtherFrames(path);
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
        EXPECT_EQ(snapshot.FormatName(), "WAV/AIFF");
        ASSERT_TRUE(RemoveTags(path).Ok());
        EXPECT_EQ(Fields(path), std::vector<std::string>(7));
        EXPECT_EQ(OtherFrames(path), others);
        std::vector<ListedAttribute> listed;
        ASSERT_TRUE(ListAttributes(path, &listed).Ok());
        for (const ListedAttribute& a : listed)
            EXPECT_TRUE(a.name.find('/') == std::string::npos && a.name != "Title" &&
                        a.name != "Author" && a.name != "Description")
                << a.name;
        FileStamp stamp;
        ASSERT_TRUE(StampFile(path, &stamp));
        ASSERT_TRUE(RestoreTags(path, snapshot, stamp).Ok());
        EXPECT_EQ(twtest::ReadBytes(path), before);
    }
}

TEST(RiffWrites, DamagedFilesAreRefusedSayingWhatIsWrong) {
    ScratchDir dir;
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {dir.Copy("riff/truncated.wav"), "a chunk runs past the end of the file"},
        {dir.Copy("riff/damaged-id3.aiff"), "does not parse completely"},
        {dir.Copy("riff/v23.aiff"), "a year of four digits only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Bytes before = twtest::ReadBytes(c.path);
        const std::string error = CMediaTagAccess().SetYear(c.path, "May 2020").Error();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(twtest::ReadBytes(c.path), before);
    }
}

// A WAV file holding MP3 audio is a WAV, whose codec is MP3; the MP3 format does not claim it.
TEST(RiffReads, AWavOfMp3AudioIsAWav) {
    ScratchDir dir;
    for (const std::string& name : {std::string("mpeglayer3.wav"), std::string("named.mp3")}) {
        const std::string path = dir.Copy("peer/mpeglayer3.wav", name);
        TagRow row;
        ASSERT_TRUE(ReadTagRow(path, &row).Ok());
        ASSERT_TRUE(row.audio.has_value());
        EXPECT_EQ(row.audio->codec, "MP3");
        EXPECT_FALSE(row.audio->mpeg);
        EXPECT_EQ(row.audio->frequency, 44100);
        EXPECT_EQ(row.texts[7], "50250566"); // from the fact chunk's sample count
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok());
        EXPECT_EQ(snapshot.FormatName(), "WAV/AIFF");
        const std::string md5 = AudioMd5(path);
        ASSERT_TRUE(CMediaTagAccess().SetAlbum(path, "Album").Ok());
        EXPECT_EQ(AudioMd5(path), md5);
        EXPECT_EQ(Probed(path)["album"], "Album");
    }
}

} // namespace
