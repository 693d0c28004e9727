// What the tool writes, read back by independent programs: mutagen (through the system Python)
// and ffprobe, and decoded whole by ffmpeg. These programs are part of the test set-up.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::Bytes;
using twtest::MutagenTags;
using twtest::ScratchDir;
using twtest::ShellQuote;

struct Values {
    std::string title, artist, album, year, comment, track, genre;
};

void WriteAll(const std::string& path, const Values& v) {
    CMediaTagAccess().SetTitle(path, v.title);
    CMediaTagAccess().SetArtist(path, v.artist);
    CMediaTagAccess().SetAlbum(path, v.album);
    CMediaTagAccess().SetYear(path, v.year);
    CMediaTagAccess().SetComment(path, v.comment);
    CMediaTagAccess().SetTrack(path, v.track);
    CMediaTagAccess().SetGenre(path, v.genre);
}

std::map<std::string, std::string> FfprobeTags(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run(
        "ffprobe -v error -show_entries format_tags -of default=nw=1 " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0) << "ffprobe could not read " << path;
    std::map<std::string, std::string> tags;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = out.find('\n', pos);
        const std::string line = out.substr(pos, end - pos);
        if (line.rfind("TAG:", 0) == 0) {
            const std::size_t eq = line.find('=');
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
        }
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    return tags;
}

// ffmpeg's messages while decoding the whole file (none expected).
std::string DecodeErrors(const std::string& path) {
    int status = -1;
    const std::string out =
        twtest::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f null - 2>&1", &status);
    return status == 0 ? out : out + "(exit status " + std::to_string(status) + ")";
}

void ExpectOthersRead(const std::string& path, const Values& v) {
    const auto m = MutagenTags(path);
    auto at = [](const std::map<std::string, std::string>& tags, const char* key) {
        const auto it = tags.find(key);
        return it == tags.end() ? std::string("(absent)") : it->second;
    };
    // One value per name: no older copy left anywhere in the header.
    EXPECT_EQ(at(m, "Title"), v.title);
    EXPECT_EQ(at(m, "Author"), v.artist);
    EXPECT_EQ(at(m, "WM/AlbumTitle"), v.album);
    EXPECT_EQ(at(m, "WM/Year"), v.year);
    EXPECT_EQ(at(m, "Description"), v.comment);
    EXPECT_EQ(at(m, "WM/Track"), v.track);
    EXPECT_EQ(at(m, "WM/Genre"), v.genre);

    // ffprobe leaves empty values out.
    const auto f = FfprobeTags(path);
    auto shown = [](const std::string& value) { return value.empty() ? "(absent)" : value; };
    EXPECT_EQ(at(f, "title"), shown(v.title));
    EXPECT_EQ(at(f, "artist"), shown(v.artist));
    EXPECT_EQ(at(f, "album"), shown(v.album));
    EXPECT_EQ(at(f, "WM/Year"), shown(v.year));
    EXPECT_EQ(at(f, "comment"), shown(v.comment));
    EXPECT_EQ(at(f, "WM/Track"), shown(v.track));
    EXPECT_EQ(at(f, "genre"), shown(v.genre));

    EXPECT_EQ(DecodeErrors(path), "");
}

class Interop : public testing::TestWithParam<const char*> {};

TEST_P(Interop, OtherProgramsReadWhatWasWritten) {
    ScratchDir dir;
    const std::string path = dir.Copy(GetParam());
    const Bytes original = twtest::ReadBytes(path);
    const std::string durationBefore = CMediaTagAccess().GetDuration(path);

    // Long, non-ASCII and invalid UTF-8 values: the header grows (or fills its padding).
    const Values first{"\xC3\x89lodie \xE2\x80\x93 Chanson d'\xC3\xA9t\xC3\xA9",
                       "\xE6\x9D\xB1\xE4\xBA\xAC Nights",
                       "Album \xFF with a byte that is not UTF-8",
                       "2024",
                       "A comment, with commas; and \xF0\x9F\x8E\xB5",
                       "12",
                       "Electronic"};
    WriteAll(path, first);
    Values expected = first;
    expected.album = "Album \xEF\xBF\xBD with a byte that is not UTF-8";
    {
        SCOPED_TRACE("first write");
        ExpectOthersRead(path, expected);
    }
    Bytes now = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::FromDataObject(now), twtest::FromDataObject(original));
    // File Properties' File Size: moved by as much as the file grew.
    EXPECT_EQ(twtest::Le(now, 30 + 40, 8),
              twtest::Le(original, 30 + 40, 8) + (now.size() - original.size()));

    // Shorter values: in place this time.
    const ino_t inode = twtest::Stat(path).st_ino;
    const Values second{"T", "A", "B", "1999", "", "1", "Pop"};
    WriteAll(path, second);
    EXPECT_EQ(twtest::Stat(path).st_ino, inode);
    EXPECT_EQ(twtest::ReadBytes(path).size(), now.size());
    {
        SCOPED_TRACE("second write");
        ExpectOthersRead(path, second);
    }
    now = twtest::ReadBytes(path);
    EXPECT_EQ(twtest::FromDataObject(now), twtest::FromDataObject(original));
    EXPECT_EQ(CMediaTagAccess().GetDuration(path), durationBefore);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Interop,
                         testing::Values("plain.wma", "ffmpeg-tagged.wma", "mutagen-tagged.wma",
                                         "typed.wma", "broadcast.wma", "simple-index.wma",
                                         "unknown-objects.wma"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(Interop, MutagenReadsTypedValuesKeptBesideOurWrite) {
    ScratchDir dir;
    const std::string path = dir.Copy("typed.wma");
    CMediaTagAccess().SetAlbum(path, "Beside");
    int status = -1;
    const std::string out = twtest::Run(
        "/usr/bin/python3 -c " +
            ShellQuote("import sys\nfrom mutagen.asf import ASF\nt = ASF(sys.argv[1]).tags\n"
                       "print(t['Test/Guid'][0].value.hex(), t['Test/Qword'][0].value, "
                       "t['Test/True'][0].value, len(t['Test/Big'][0].value), "
                       "t['Test/Stream1'][0].stream)") +
            " " + ShellQuote(path),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "000102030405060708090a0b0c0d0e0f 2080000000 True 40000 1\n");
}

} // namespace
