// Monkey's Audio, WavPack, Musepack and TrueAudio files through the tag layer, checked against
// mutagen (through the system Python) and ffmpeg: the reads of every fixture and peer file, the
// writes of every field (growing and in place) with every other item and the decoded audio
// kept, undo and Remove Tags, the MP3 format's refusal of these files, and tagwright-tag.
#include <gtest/gtest.h>

#include <map>

#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using twtest::ShellQuote;

// mutagen's reading: "f.0" ... "f.6" the seven fields (the items of their keys in any case,
// several values joined by "; "; without an APE tag the ID3v1 tag's, the genre by name),
// "item.N" every APE item as key, kind and hex value, "length", "sample_rate", "channels",
// "bits". The codec's class is chosen by the file's extension (mutagen.File would take an ID3v2
// tag in front for an MP3).
std::map<std::string, std::string> Mutagen(const std::string& path) {
    const std::string script = R"(
import sys, os
from mutagen.apev2 import APEv2, APENoHeaderError
from mutagen.id3 import ParseID3v1
from mutagen.monkeysaudio import MonkeysAudio
from mutagen.wavpack import WavPack
from mutagen.musepack import Musepack
from mutagen.trueaudio import TrueAudio
path = sys.argv[1]
kind = {'.ape': MonkeysAudio, '.wv': WavPack, '.mpc': Musepack, '.tta': TrueAudio}
out = {}
info = kind[os.path.splitext(path)[1]](path).info
out['length'] = '%.4f' % info.length
out['sample_rate'] = str(info.sample_rate)
if hasattr(info, 'channels'):
    out['channels'] = str(int(info.channels))
if hasattr(info, 'bits_per_sample'):
    out['bits'] = str(info.bits_per_sample)
keys = ['title', 'artist', 'album', 'year', 'comment', 'track', 'genre']
try:
    tags = APEv2(path)
    for i, (k, v) in enumerate(tags.items()):
        out['item.%d' % i] = '%s|%d|%s' % (k, v.kind, bytes(v).hex())
    for n, key in enumerate(keys):
        vals = [x for k, v in tags.items() if k.lower() == key and v.kind == 0 for x in v]
        vals = [x for x in vals if x]
        if vals:
            out['f.%d' % n] = '; '.join(vals)
except APENoHeaderError:
    with open(path, 'rb') as f:
        f.seek(-128, 2)
        v1 = ParseID3v1(f.read(128)) or {}
    frames = ['TIT2', 'TPE1', 'TALB', 'TDRC', 'COMM', 'TRCK', 'TCON']
    for n, fid in enumerate(frames):
        for k, fr in v1.items():
            if k.startswith(fid):
                text = fr.genres[0] if fid == 'TCON' else str(fr.text[0])
                if text:
                    out['f.%d' % n] = text
for k in sorted(out):
    sys.stdout.buffer.write((k + '\x1f' + out[k] + '\n').encode('utf-8'))
)";
    return twtest::RunMutagenScript(script, path);
}

std::string Field(const std::map<std::string, std::string>& m, int i) {
    const auto it = m.find("f." + std::to_string(i));
    return it == m.end() ? std::string() : it->second;
}

// The items mutagen lists whose keys are none of the seven fields'.
std::vector<std::string> OtherItems(const std::map<std::string, std::string>& m) {
    static const char* const kSeven[] = {"title",   "artist", "album", "year",
                                         "comment", "track",  "genre"};
    std::vector<std::string> out;
    for (const auto& [k, v] : m) {
        if (k.rfind("item.", 0) != 0)
            continue;
        std::string key = v.substr(0, v.find('|'));
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(std::begin(kSeven), std::end(kSeven), key) == std::end(kSeven))
            out.push_back(v);
    }
    std::sort(out.begin(), out.end()); // mutagen's order, not the file's, is not the point here
    return out;
}

std::string AudioMd5(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                                            " -map 0:a -f md5 - 2>/dev/null",
                                        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

const char* const kFiles[] = {
    "ape/tagged.wv",        "ape/ape-v1.tta", "ape/v1-only.wv",       "ape/untagged.tta",
    "ape/id3v2.tta",        "ape/id3v2.mpc",  "ape/sv8.mpc",          "ape/apev1.wv",
    "peer/full.ape",        "peer/image.ape", "peer/empty.ape",       "peer/oldape.ape",
    "peer/unparseable.ape", "peer/full.wv",   "peer/empty.wv",        "peer/unparseable.wv",
    "peer/full.mpc",        "peer/empty.mpc", "peer/unparseable.mpc", "ape/mpeg-inside.tta",
};

const char* CodecOf(const std::string& path) {
    const std::string ext = path.substr(path.rfind('.'));
    return ext == ".ape"   ? "Monkey's Audio"
           : ext == ".wv"  ? "WavPack"
           : ext == ".mpc" ? "Musepack"
                           : "TTA";
}

TEST(ApeFormat, ReadsWhatMutagenReads) {
    for (const char* name : kFiles) {
        const std::string path = twtest::Fixture(name);
        const auto m = Mutagen(path);
        TagRow row;
        ASSERT_TRUE(ReadTagRow(path, &row).Ok()) << name;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(row.texts[static_cast<std::size_t>(i)], Field(m, i)) << name << " " << i;
        ASSERT_TRUE(row.audio.has_value());
        const AudioInfo& a = *row.audio;
        EXPECT_EQ(a.codec, CodecOf(path)) << name;
        EXPECT_EQ(std::to_string(a.frequency), m.at("sample_rate")) << name;
        if (m.count("channels") && m.at("channels") != "0") {
            EXPECT_EQ(std::to_string(a.channels), m.at("channels")) << name;
        }
        if (m.count("bits") && m.at("bits") != "0") {
            EXPECT_EQ(std::to_string(a.bitsPerSample), m.at("bits")) << name;
        }
        EXPECT_NEAR(static_cast<double>(a.duration100ns) / 1e7, std::stod(m.at("length")), 1e-3)
            << name;

        // List: every APE item in the file's order, binary ones as their bytes.
        std::vector<ListedAttribute> listed;
        ASSERT_TRUE(ListAttributes(path, &listed).Ok()) << name;
        std::size_t n = 0;
        for (const ListedAttribute& l : listed) {
            if (l.place != "APE")
                continue;
            const std::string& item = m.at("item." + std::to_string(n++));
            EXPECT_EQ(item.substr(0, item.find('|')), l.name) << name;
        }
        EXPECT_EQ(m.count("item." + std::to_string(n)), 0u) << name;
    }
}

// More than two channels (mutagen reads only WavPack's mono flag): ffprobe's count, and the
// window's mode names it.
TEST(ApeFormat, ReadsTheChannelsOfAMultichannelWavPack) {
    const std::string path = twtest::Fixture("ape/six-channels.wv");
    int status = -1;
    const std::string probed = twtest::Run(
        "ffprobe -v error -show_entries stream=channels -of csv=p=0 " + ShellQuote(path), &status);
    ASSERT_EQ(status, 0);
    TagRow row;
    ASSERT_TRUE(ReadTagRow(path, &row).Ok());
    EXPECT_EQ(std::to_string(row.audio->channels) + "\n", probed);
    EXPECT_EQ(row.audio->mode, "6 channels");
    EXPECT_EQ(row.texts[0], "Six Channels");
}

// Files a write can change, each checked against mutagen and ffmpeg.
const char* const kWritable[] = {
    "ape/tagged.wv",  "ape/ape-v1.tta", "ape/v1-only.wv", "ape/untagged.tta",
    "ape/id3v2.tta",  "ape/id3v2.mpc",  "peer/full.ape",  "peer/image.ape",
    "peer/empty.ape", "peer/full.wv",   "peer/empty.wv",  "peer/full.mpc",
};

void ExpectFields(const std::string& path, const std::vector<std::string>& values, const char* name,
                  const char* step) {
    const auto m = Mutagen(path);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Field(m, i), values[static_cast<std::size_t>(i)]) << name << " " << step;
    TagRow row;
    ASSERT_TRUE(ReadTagRow(path, &row).Ok());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row.texts[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)])
            << name << " " << step;
}

TEST(ApeFormat, WritesEveryFieldGrowingAndInPlaceKeepingAllElse) {
    for (const char* name : kWritable) {
        ScratchDir dir;
        const std::string original = twtest::Fixture(name);
        const std::string path = dir.PathOf(original.substr(original.rfind('/') + 1));
        twtest::WriteBytes(path, twtest::ReadBytes(original));
        const std::vector<std::string> others = OtherItems(Mutagen(path));
        const std::string md5 = AudioMd5(path);

        // Growing: every field longer than any fixture's.
        std::vector<std::string> values = {std::string(300, 'T') + " \xC3\xA9",
                                           "Grown Artist",
                                           "Grown Album",
                                           "2024",
                                           "A grown comment",
                                           "7/12",
                                           "Chillout"};
        std::vector<std::pair<std::string, std::string>> texts;
        for (int i = 0; i < 7; ++i)
            texts.emplace_back(kTagFields[i].attribute, values[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(WriteAttributeTexts(path, texts).Ok()) << name;
        ExpectFields(path, values, name, "growing");

        // In place: texts of the same lengths.
        const struct stat grown = twtest::Stat(path);
        values[1] = "Other Artist";
        values[6] = "Trip-Hop";
        ASSERT_TRUE(
            WriteAttributeTexts(path, {{"Author", values[1]}, {"WM/Genre", values[6]}}).Ok());
        EXPECT_EQ(twtest::Stat(path).st_ino, grown.st_ino) << name << ": not in place";
        ExpectFields(path, values, name, "in place");

        // The same texts again: no byte written, the time kept.
        const struct stat same = twtest::Stat(path);
        texts.clear();
        for (int i = 0; i < 7; ++i)
            texts.emplace_back(kTagFields[i].attribute, values[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(WriteAttributeTexts(path, texts).Ok());
        EXPECT_EQ(twtest::Stat(path).st_mtim.tv_nsec, same.st_mtim.tv_nsec);

        EXPECT_EQ(OtherItems(Mutagen(path)), others) << name;
        EXPECT_EQ(AudioMd5(path), md5) << name;
    }
}

TEST(ApeFormat, KeepsAnId3v1TagInStep) {
    ScratchDir dir;
    const std::string path = dir.PathOf("both.tta");
    twtest::WriteBytes(path, twtest::ReadBytes(twtest::Fixture("ape/ape-v1.tta")));
    ASSERT_TRUE(WriteAttributeTexts(path, {{"Title", "A title of more than thirty characters"},
                                           {"WM/Genre", "Jazz"}})
                    .Ok());
    const std::string script = R"(
import sys
from mutagen.id3 import ParseID3v1
with open(sys.argv[1], 'rb') as f:
    f.seek(-128, 2)
    v1 = ParseID3v1(f.read(128))
for k in ('TIT2', 'TPE1', 'TCON'):
    sys.stdout.write(k + '\x1f' + (v1[k].genres[0] if k == 'TCON' else str(v1[k])) + '\n')
)";
    const auto v1 = twtest::RunMutagenScript(script, path);
    EXPECT_EQ(v1.at("TIT2"), "A title of more than thirty ch");
    EXPECT_EQ(v1.at("TPE1"), "Loud Band");
    EXPECT_EQ(v1.at("TCON"), "Jazz");
}

// A TrueAudio or Musepack file with an ID3v2 tag in front is not an MP3, whatever its name.
TEST(ApeFormat, IsNotTakenForAnMp3BehindAnId3v2Tag) {
    for (const auto& [fixture, codec, title] :
         {std::tuple<const char*, const char*, const char*>{"ape/id3v2.tta", "TTA", "Behind ID3v2"},
          {"ape/id3v2.mpc", "Musepack", "Musepack Behind ID3v2"},
          // MPEG frames right behind the TrueAudio header: found, but inside another format.
          {"ape/mpeg-inside.tta", "TTA", "Frames Inside"}}) {
        ScratchDir dir;
        const std::string path = dir.PathOf("named.mp3");
        const Bytes bytes = twtest::ReadBytes(twtest::Fixture(fixture));
        twtest::WriteBytes(path, bytes);
        TagRow row;
        ASSERT_TRUE(ReadTagRow(path, &row).Ok()) << fixture;
        EXPECT_EQ(row.audio->codec, codec);
        EXPECT_EQ(row.texts[0], title);
        ASSERT_TRUE(WriteAttributeTexts(path, {{"Title", "Renamed"}}).Ok());
        // The ID3v2 tag and the audio stay as they were.
        const Bytes now = twtest::ReadBytes(path);
        const std::size_t id3v2 = 10 + (std::size_t{bytes[6]} << 21 | std::size_t{bytes[7]} << 14 |
                                        std::size_t{bytes[8]} << 7 | bytes[9]);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(id3v2),
                               now.begin()));
        EXPECT_EQ(ReadTagRow(path, &row).Ok() ? row.texts[0] : "", "Renamed");
    }
}

TEST(ApeFormat, UndoAndRemoveTags) {
    for (const char* name : {"ape/tagged.wv", "ape/v1-only.wv", "peer/image.ape"}) {
        ScratchDir dir;
        const std::string original = twtest::Fixture(name);
        const std::string path = dir.PathOf(original.substr(original.rfind('/') + 1));
        const Bytes bytes = twtest::ReadBytes(original);
        twtest::WriteBytes(path, bytes);
        const std::vector<std::string> others = OtherItems(Mutagen(path));

        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(path, &snapshot).Ok()) << name;
        EXPECT_EQ(snapshot.FormatName(), "APE");
        ASSERT_TRUE(RemoveTags(path).Ok()) << name;
        ExpectFields(path, {"", "", "", "", "", "", ""}, name, "removed");
        EXPECT_EQ(OtherItems(Mutagen(path)), others) << name;
        FileStamp stamp;
        ASSERT_TRUE(StampFile(path, &stamp));
        ASSERT_TRUE(RestoreTags(path, snapshot, stamp).Ok()) << name;
        EXPECT_EQ(twtest::ReadBytes(path), bytes) << name;
    }
}

TEST(ApeFormat, RefusesDamagedTagsNamingWhatIsWrong) {
    for (const char* name : {"ape/item-past-end.wv", "ape/tag-past-start.wv", "ape/truncated.wv"}) {
        ScratchDir dir;
        const std::string path = dir.PathOf("damaged.wv");
        const Bytes bytes = twtest::ReadBytes(twtest::Fixture(name));
        twtest::WriteBytes(path, bytes);
        const TagResult r = WriteAttributeTexts(path, {{"Title", "x"}});
        EXPECT_EQ(r.status, TagStatus::Malformed) << name;
        EXPECT_NE(r.Error().find("APE tag"), std::string::npos) << r.Error();
        EXPECT_EQ(RemoveTags(path).status, TagStatus::Malformed) << name;
        EXPECT_EQ(twtest::ReadBytes(path), bytes) << name;
    }
    ScratchDir dir;
    const std::string path = dir.PathOf("v1.wv");
    twtest::WriteBytes(path, twtest::ReadBytes(twtest::Fixture("ape/apev1.wv")));
    const TagResult r = WriteAttributeTexts(path, {{"Title", "x"}});
    EXPECT_EQ(r.status, TagStatus::Unsupported);
    EXPECT_NE(r.Error().find("APEv1"), std::string::npos) << r.Error();
}

// tagwright-tag on these files, with the names it uses for MP3.
TEST(ApeFormat, TagToolGetsSetsListsAndInforms) {
    ScratchDir dir;
    const std::string path = dir.PathOf("tagged.wv");
    twtest::WriteBytes(path, twtest::ReadBytes(twtest::Fixture("ape/tagged.wv")));
    const auto tool = [&](const std::string& args, int* status) {
        return twtest::Run(ShellQuote(TW_TAG_TOOL) + " " + args + " 2>&1", status);
    };
    int status = -1;
    EXPECT_EQ(tool("get " + ShellQuote(path) + " Author", &status), "Aurora Lane; Second Voice\n");
    EXPECT_EQ(status, 0);
    tool("set " + ShellQuote(path) + " WM/AlbumTitle 'Set By Tool'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(Mutagen(path), 2), "Set By Tool");
    const std::string list = tool("list " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(list.find("APE\t0\tAlbum\tUTF-8\tSet By Tool\n"), std::string::npos) << list;
    EXPECT_NE(list.find("APE\t0\tCover Art (Front)\tBINARY\t(82 bytes)\n"), std::string::npos)
        << list;
    const std::string info = tool("info " + ShellQuote(path), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("Codec: WavPack\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Duration: 5000000\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample rate: 8000\n"), std::string::npos) << info;
    EXPECT_NE(tool("info --json " + ShellQuote(path), &status).find("\"codec\": \"WavPack\""),
              std::string::npos);
}

} // namespace
