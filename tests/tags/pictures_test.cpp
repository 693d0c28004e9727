// The pictures of WMA, MP3, MP4, APE-tagged, WAV/AIFF, Ogg and FLAC files (made with two pictures
// by mutagen) through the tag layer and tagwright-tag, checked against mutagen's reading, ffmpeg's
// decoding and the files' bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/files.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/pictures.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using twtest::ShellQuote;

// Every tag item as mutagen reads it: "pic<N>" -> "type|mime|bytes|description|md5" for each
// picture in order (an MP4 cover as a front cover without description; an APE picture's type
// by its key; a FLAC file's PICTURE blocks, then its comment's picture items), any other item
// by its key with its repr (an ID3v1 tag by its md5; a FLAC block other than the comment and
// padding as "block<N>" with its type and md5, in order).
std::map<std::string, std::string> MutagenItems(const std::string& path) {
    static const char kScript[] = R"PY(
import hashlib, struct, sys
import mutagen
from mutagen.asf import ASF
from mutagen.mp4 import MP4
from mutagen.apev2 import APEv2
from mutagen._vorbis import VComment
from mutagen.flac import FLAC, Picture
import base64
path = sys.argv[1]
ape = path.endswith(('.wv', '.tta'))
f = None if ape else mutagen.File(path)
out, pics = [], []
def s16(r):
    i = 0
    while r[i:i + 2] != b'\0\0':
        i += 2
    return r[:i].decode('utf-16-le'), r[i + 2:]
def comment(tags):
    for k, v in tags:
        if k.lower() == 'metadata_block_picture':
            p = Picture(base64.b64decode(v))
            pics.append((p.type, p.mime, p.desc, p.data))
        else:
            out.append(('%s#%d' % (k, len(out)), repr(v)))
if isinstance(f, ASF):
    for k, vals in f.tags.items():
        for i, v in enumerate(vals):
            if k == 'WM/Picture':
                t, n = struct.unpack('<bI', v.value[:5])
                mime, rest = s16(v.value[5:])
                desc, rest = s16(rest)
                pics.append((t, mime, desc, rest[:n]))
            else:
                out.append(('%s#%d' % (k, i), repr(v)))
elif ape:
    kinds = {'cover art (other)': 0, 'cover art (front)': 3, 'cover art (back)': 4,
             'cover art (leaflet)': 5, 'cover art (media)': 6}
    def mime(d):
        return 'image/jpeg' if d[:3] == b'\xff\xd8\xff' else 'image/png' if d[:4] == b'\x89PNG' else ''
    for k, v in APEv2(path).items():
        if k.lower() in kinds:
            name, data = v.value.split(b'\0', 1)
            pics.append((kinds[k.lower()], mime(data), name.decode('utf-8'), data))
        else:
            out.append((k, repr(v)))
    tail = open(path, 'rb').read()[-128:]
    if tail[:3] == b'TAG':
        out.append(('id3v1', hashlib.md5(tail).hexdigest()))
elif isinstance(f, FLAC):
    for b in f.metadata_blocks:
        if b.code == 6:
            pics.append((b.type, b.mime, b.desc, b.data))
        elif b.code not in (1, 4):
            out.append(('block%d' % len(out), '%d|%s' % (b.code, hashlib.md5(b.write()).hexdigest())))
    comment(f.tags or [])
elif isinstance(f.tags, VComment):
    comment(f.tags)
elif isinstance(f, MP4):
    for k, vals in f.tags.items():
        if k == 'covr':
            for c in vals:
                pics.append((3, {13: 'image/jpeg', 14: 'image/png'}[c.imageformat], '', bytes(c)))
        else:
            out.append((k, repr(vals)))
else:
    for fr in f.tags.values():
        if fr.FrameID == 'APIC':
            pics.append((int(fr.type), fr.mime, fr.desc, fr.data))
        else:
            out.append((fr.HashKey, repr(fr)))
for i, (t, m, d, data) in enumerate(pics):
    out.append(('pic%d' % i, '%d|%s|%d|%s|%s' % (t, m, len(data), d, hashlib.md5(data).hexdigest())))
for k, v in out:
    sys.stdout.buffer.write((k + '\x1f' + v.replace('\n', ' ') + '\n').encode('utf-8'))
)PY";
    return twtest::RunMutagenScript(kScript, path);
}

std::map<std::string, std::string> Pictures(const std::map<std::string, std::string>& items,
                                            bool pictures = true) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : items) {
        if ((k.rfind("pic", 0) == 0) == pictures)
            out[k] = v;
    }
    return out;
}

std::string Md5(const std::string& path) {
    return twtest::Run("md5sum < " + ShellQuote(path) + " | cut -c1-32").substr(0, 32);
}

std::string AudioMd5(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run(
        "ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:a -f md5 - 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // ffmpeg also decodes an APE tag's pictures, guessing their format by the file name in
    // them, and may say it cannot: only the audio's md5 counts.
    const std::size_t md5 = out.find("MD5=");
    return md5 == std::string::npos ? out : out.substr(md5);
}

Bytes Image(const char* name) {
    return twtest::ReadBytes(twtest::Fixture(std::string("pictures/") + name));
}

Picture Made(int type, const std::string& description, Bytes bytes) {
    Picture p;
    p.type = type;
    p.description = description;
    p.bytes = std::move(bytes);
    return p;
}

// The expected mutagen line of a picture.
std::string Line(int type, const char* mime, const Bytes& bytes, const std::string& description,
                 const ScratchDir& dir) {
    const std::string file = dir.PathOf("expected.bin");
    twtest::WriteBytes(file, bytes);
    const std::string md5 = Md5(file);
    std::remove(file.c_str());
    return std::to_string(type) + "|" + mime + "|" + std::to_string(bytes.size()) + "|" +
           description + "|" + md5;
}

class PictureFiles : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Mutagen, PictureFiles,
                         ::testing::Values("two.wma", "two-v24.mp3", "two-v23.mp3", "two-v22.mp3",
                                           "two.m4a", "two.wv", "two.tta", "two.wav", "two.aiff",
                                           "two.ogg", "two.opus", "two.flac", "ordered.flac"));

// An MP4 file keeps no picture type or description: its covers show as front covers without one.
bool Typeless(const std::string& name) {
    return name.find(".m4a") != std::string::npos;
}

TEST_P(PictureFiles, ListAndExtractAgreeWithMutagen) {
    ScratchDir dir;
    const std::string path = dir.Copy(std::string("pictures/") + GetParam(), GetParam());
    const auto expected = Pictures(MutagenItems(path));
    std::vector<PictureInfo> pictures;
    ASSERT_TRUE(ListPictures(path, &pictures).Ok());
    ASSERT_EQ(pictures.size(), expected.size());
    ASSERT_EQ(pictures.size(), 2u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureInfo& p = pictures[i];
        const std::string out = dir.PathOf("out" + std::to_string(i));
        ASSERT_TRUE(ExtractPicture(path, i, out).Ok());
        EXPECT_EQ(std::to_string(p.type) + "|" + p.mime + "|" + std::to_string(p.size) + "|" +
                      p.description + "|" + Md5(out),
                  expected.at("pic" + std::to_string(i)))
            << i;
    }
    Picture none;
    EXPECT_EQ(ReadPicture(path, 2, &none).status, TagStatus::NotFound);
}

// Add keeps the others, the same type and description replaces, remove one and all: every other
// item mutagen lists and the decoded audio stay as they were.
TEST_P(PictureFiles, EditsKeepEverythingElse) {
    ScratchDir dir;
    const std::string path = dir.Copy(std::string("pictures/") + GetParam(), GetParam());
    const auto before = MutagenItems(path);
    const auto others = Pictures(before, false);
    const std::string audio = AudioMd5(path);
    std::vector<PictureInfo> listed;
    ASSERT_TRUE(ListPictures(path, &listed).Ok());
    // MP4: the first cover is the front one, added pictures show as front covers without
    // description, and a front cover without description replaces the first.
    const bool typeless = Typeless(GetParam());
    const std::size_t front = listed[0].type == kPictureFrontCover ? 0 : 1;
    const std::string frontDescription = listed[front].description;
    const std::string backLine = before.at("pic" + std::to_string(1 - front));
    const int leaflet = typeless ? kPictureFrontCover : 5;
    const std::string leafletText = typeless ? "" : "Leaflet";
    auto expectKept = [&](const char* step) {
        EXPECT_EQ(Pictures(MutagenItems(path), false), others) << step;
        EXPECT_EQ(AudioMd5(path), audio) << step;
    };
    auto lines = [&] {
        std::vector<std::string> out;
        for (const auto& [k, v] : Pictures(MutagenItems(path)))
            out.push_back(v);
        std::sort(out.begin(), out.end());
        return out;
    };

    const Bytes jpeg = Image("front.jpg"), png = Image("back.png");
    ASSERT_TRUE(AddPicture(path, Made(5, "Leaflet", jpeg)).Ok());
    expectKept("add");
    std::vector<std::string> want = {Pictures(before).at("pic0"), Pictures(before).at("pic1"),
                                     Line(leaflet, "image/jpeg", jpeg, leafletText, dir)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines(), want);

    // The front cover (same type and description) becomes the PNG; the back stays.
    ASSERT_TRUE(AddPicture(path, Made(kPictureFrontCover, frontDescription, png)).Ok());
    expectKept("replace");
    want = {backLine, Line(leaflet, "image/jpeg", jpeg, leafletText, dir),
            Line(3, "image/png", png, frontDescription, dir)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines(), want);

    ASSERT_TRUE(ListPictures(path, &listed).Ok());
    std::size_t back = typeless ? 1 : 0;
    while (!typeless && back < listed.size() && listed[back].type != kPictureBackCover)
        ++back;
    ASSERT_TRUE(RemovePicture(path, back).Ok());
    expectKept("remove one");
    want = {Line(leaflet, "image/jpeg", jpeg, leafletText, dir),
            Line(3, "image/png", png, frontDescription, dir)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(RemovePicture(path, 2).status, TagStatus::NotFound);

    ASSERT_TRUE(RemovePicture(path, kAllPictures).Ok());
    expectKept("remove all");
    EXPECT_TRUE(lines().empty());
    // Nothing left to remove: nothing written.
    const Bytes empty = twtest::ReadBytes(path);
    EXPECT_TRUE(RemovePicture(path, kAllPictures).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), empty);
}

// A 5 MB picture: read back by mutagen exactly; in a WMA it lies in the Metadata Library (the
// Extended Content Description holds values under 64 KiB only).
TEST_P(PictureFiles, LargePicture) {
    ScratchDir dir;
    const std::string path = dir.Copy(std::string("pictures/") + GetParam(), GetParam());
    const std::string audio = AudioMd5(path);
    Bytes large = Image("front.jpg");
    large.resize(5 << 20);
    for (std::size_t i = 310; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // A media picture: added beside the two in every format.
    ASSERT_TRUE(AddPicture(path, Made(6, "Large", large)).Ok());
    const auto pictures = Pictures(MutagenItems(path));
    EXPECT_EQ(pictures.size(), 3u);
    const bool typeless = Typeless(GetParam());
    bool found = false;
    for (const auto& [k, v] : pictures)
        found =
            found || v == Line(typeless ? 3 : 6, "image/jpeg", large, typeless ? "" : "Large", dir);
    EXPECT_TRUE(found);
    // The listing knows its size and type, and reads no picture's bytes (but in an Ogg file,
    // whose comment holds the pictures in base64).
    std::vector<PictureInfo> listed;
    const std::uint64_t before = twtest::BytesReadSoFar();
    ASSERT_TRUE(ListPictures(path, &listed).Ok());
    const std::string name = GetParam();
    if (!name.ends_with(".ogg") && !name.ends_with(".opus")) {
        EXPECT_LT(twtest::BytesReadSoFar() - before, std::uint64_t{1} << 20);
    }
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const PictureInfo& p) {
        return p.size == large.size() && p.mime == "image/jpeg";
    }));
    EXPECT_EQ(AudioMd5(path), audio);
    // The row, read without the pictures, shows what the getters show.
    TagRow row;
    ASSERT_TRUE(ReadTagRow(path, &row).Ok());
    CMediaTagAccess access;
    for (int i = 0; i < kTagFieldCount; ++i)
        EXPECT_EQ(row.texts[static_cast<std::size_t>(i)], (access.*kTagFields[i].getter)(path))
            << kTagFields[i].field;
    EXPECT_EQ(row.texts[0], "Two Pictures");
    if (std::string(GetParam()).find(".wma") != std::string::npos) {
        const std::string places =
            twtest::Run("/usr/bin/python3 -c " +
                        ShellQuote("import sys\n"
                                   "d = open(sys.argv[1], 'rb').read()\n"
                                   "lib = bytes.fromhex('941c23449894d149a1411d134e457054')\n"
                                   "i = d.find(lib)\n"
                                   "n = int.from_bytes(d[i + 16:i + 24], 'little')\n"
                                   "print(i >= 0 and n > 5 * 2**20)\n") +
                        " " + ShellQuote(path));
        EXPECT_EQ(places, "True\n");
    }
}

TEST_P(PictureFiles, NonImageRefusedFileUnchanged) {
    ScratchDir dir;
    const std::string path = dir.Copy(std::string("pictures/") + GetParam(), GetParam());
    const Bytes old = twtest::ReadBytes(path);
    const std::string text = "not an image at all";
    const TagResult r = AddPicture(path, Made(3, "", Bytes(text.begin(), text.end())));
    EXPECT_EQ(r.status, TagStatus::Unsupported);
    EXPECT_NE(std::string(r.text).find("JPEG, PNG, GIF, WebP or BMP"), std::string::npos);
    EXPECT_EQ(twtest::ReadBytes(path), old);
}

// Undo of a picture command: the captured pictures put back (MP3, Ogg and FLAC byte for byte).
TEST_P(PictureFiles, CaptureRestoresPictures) {
    ScratchDir dir;
    const std::string path = dir.Copy(std::string("pictures/") + GetParam(), GetParam());
    const Bytes old = twtest::ReadBytes(path);
    const auto before = MutagenItems(path);
    TagSnapshot snapshot;
    ASSERT_TRUE(CapturePictureTags(path, &snapshot).Ok());
    ASSERT_TRUE(AddPicture(path, Made(kPictureFrontCover, "Other", Image("back.png"))).Ok());
    ASSERT_TRUE(RemovePicture(path, 0).Ok());
    FileStamp stamp;
    ASSERT_TRUE(StampFile(path, &stamp));
    ASSERT_TRUE(RestoreTags(path, snapshot, stamp).Ok());
    EXPECT_EQ(MutagenItems(path), before);
    const std::string name = GetParam();
    if (name.ends_with(".mp3") || name.ends_with(".ogg") || name.ends_with(".opus") ||
        name.ends_with(".flac")) {
        EXPECT_EQ(twtest::ReadBytes(path), old);
    }
}

// Unsynchronised tags and frames: read as mutagen reads them; written without harm to them.
TEST(Pictures, UnsynchronisedAndCompressedFrames) {
    ScratchDir dir;
    const std::string compressedFront = Line(3, "image/jpeg", Image("front.jpg"), "Front", dir);
    const struct {
        const char* name;
        std::size_t listed; // a compressed picture is not listed, and kept as stored
    } kCases[] = {{"unsync-v23.mp3", 1}, {"unsync-frame-v24.mp3", 1}, {"compressed-v23.mp3", 1}};
    for (const auto& c : kCases) {
        const std::string path = dir.Copy(std::string("pictures/") + c.name, c.name);
        const auto before = MutagenItems(path);
        const std::string audio = AudioMd5(path);
        std::vector<PictureInfo> pictures;
        ASSERT_TRUE(ListPictures(path, &pictures).Ok()) << c.name;
        ASSERT_EQ(pictures.size(), c.listed) << c.name;
        const std::string out = dir.PathOf(std::string(c.name) + ".out");
        ASSERT_TRUE(ExtractPicture(path, 0, out).Ok()) << c.name;
        const std::string shown = std::to_string(pictures[0].type) + "|" + pictures[0].mime + "|" +
                                  std::to_string(pictures[0].size) + "|" + pictures[0].description +
                                  "|" + Md5(out);
        const auto expected = Pictures(before);
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](const auto& kv) { return kv.second == shown; }))
            << c.name << ": " << shown;

        const Bytes png = Image("back.png");
        ASSERT_TRUE(AddPicture(path, Made(5, "Leaf", png)).Ok()) << c.name;
        auto after = MutagenItems(path);
        EXPECT_EQ(Pictures(after, false), Pictures(before, false)) << c.name;
        EXPECT_EQ(Pictures(after).size(), expected.size() + 1) << c.name;
        EXPECT_EQ(AudioMd5(path), audio) << c.name;
        ASSERT_TRUE(RemovePicture(path, kAllPictures).Ok()) << c.name;
        after = MutagenItems(path);
        EXPECT_EQ(Pictures(after, false), Pictures(before, false)) << c.name;
        const bool compressed = std::string(c.name).find("compressed") == 0;
        EXPECT_EQ(Pictures(after).size(), compressed ? 1u : 0u) << c.name;
        if (compressed) {
            EXPECT_EQ(after.at("pic0"), compressedFront);
        }
        EXPECT_EQ(AudioMd5(path), audio) << c.name;
    }
}

TEST(Pictures, ImageTypesByContent) {
    const struct {
        std::string bytes;
        const char* mime;
    } kCases[] = {
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "image/png"},
        {"GIF87a..", "image/gif"},
        {"GIF89a..", "image/gif"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"BM\x36", "image/bmp"},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), nullptr},
        {"GIF88a", nullptr},
        {"\xFF\xD8", nullptr},
        {"", nullptr},
    };
    for (const auto& c : kCases) {
        const char* mime =
            ImageMimeType(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_STREQ(mime, c.mime) << c.bytes;
    }
}

// A picture the format cannot hold is refused, naming why, the file unchanged: ID3v2.2 names a
// picture's format in three letters (no WebP), MP4's covr has no type for GIF or WebP, an APE
// key names the types 0 to 20 only.
TEST(Pictures, PictureTheFormatCannotHoldRefused) {
    const std::string webp("RIFF\x10\0\0\0WEBPVP8 \0\0\0\0", 20);
    const std::string gif("GIF89a\x01\0\x01\0\0\0\0;", 14);
    const struct {
        const char* file;
        int type;
        std::string bytes;
        const char* why;
    } kCases[] = {
        {"two-v22.mp3", 3, webp, "ID3v2.2"},
        {"two.m4a", 3, gif, "GIF or WebP"},
        {"two.m4a", 4, webp, "GIF or WebP"},
        {"two.wv", 21, "\xFF\xD8\xFF\xE0", "0 to 20"},
    };
    for (const auto& c : kCases) {
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("pictures/") + c.file, c.file);
        const Bytes old = twtest::ReadBytes(path);
        const TagResult r =
            AddPicture(path, Made(c.type, "", Bytes(c.bytes.begin(), c.bytes.end())));
        EXPECT_EQ(r.status, TagStatus::Unsupported) << c.file;
        EXPECT_NE(std::string(r.text).find(c.why), std::string::npos) << c.file << ": " << r.text;
        EXPECT_EQ(twtest::ReadBytes(path), old) << c.file;
    }
}

// A WAV file with RIFF INFO only: a picture goes into a new ID3 chunk, which starts with the
// fields INFO shows (else it would hide them); the INFO chunk stays as it was.
TEST(Pictures, WavWithRiffInfoOnlyKeepsItsFields) {
    ScratchDir dir;
    const std::string path = dir.Copy("riff/info.wav", "info.wav");
    const auto infoChunk = [&] {
        const Bytes b = twtest::ReadBytes(path);
        const std::string s(b.begin(), b.end());
        const std::size_t at = s.find("LIST");
        return at == std::string::npos ? std::string() : s.substr(at, s.find("data") - at);
    };
    const std::string info = infoChunk();
    ASSERT_FALSE(info.empty());
    CMediaTagAccess access;
    std::vector<std::string> before;
    for (int i = 0; i < kTagFieldCount; ++i)
        before.push_back((access.*kTagFields[i].getter)(path));
    ASSERT_TRUE(AddPicture(path, Made(kPictureFrontCover, "Front", Image("front.jpg"))).Ok());
    for (int i = 0; i < kTagFieldCount; ++i)
        EXPECT_EQ((access.*kTagFields[i].getter)(path), before[static_cast<std::size_t>(i)])
            << kTagFields[i].field;
    EXPECT_EQ(infoChunk(), info);
    std::vector<PictureInfo> pictures;
    ASSERT_TRUE(ListPictures(path, &pictures).Ok());
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].description, "Front");
}

// --- FLAC PICTURE blocks -------------------------------------------------------------------

// The types of a FLAC file's metadata blocks in order (past an ID3v2 tag of id3 bytes), checking
// that exactly the last block is flagged as the last: the audio's first frame follows it.
std::vector<int> FlacBlockTypes(const std::string& path, std::size_t id3 = 0) {
    const Bytes b = twtest::ReadBytes(path);
    std::vector<int> types;
    EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(id3),
                          b.begin() + static_cast<std::ptrdiff_t>(id3 + 4)),
              "fLaC");
    std::size_t at = id3 + 4;
    for (bool last = false; !last && at + 4 <= b.size();) {
        types.push_back(b[at] & 0x7F);
        last = (b[at] & 0x80) != 0;
        at += 4 + (std::size_t{b[at + 1]} << 16 | std::size_t{b[at + 2]} << 8 | b[at + 3]);
    }
    EXPECT_TRUE(at + 2 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xFE) == 0xF8)
        << "no frame after the last block";
    return types;
}

// Blocks before and after the pictures, the front cover before the comment: the same picture
// again writes nothing; each write keeps every other block in its order, ends the metadata with one
// flagged block, and goes in place where the padding after the comment takes the change; a text
// write after a picture write fits that padding too.
TEST(FlacPictures, BlocksKeptInOrderAndWritesInPlaceIntoThePadding) {
    enum { Info = 0, Pad = 1, App = 2, Seek = 3, Com = 4, Pic = 6 };
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/ordered.flac", "ordered.flac");
    ASSERT_EQ(FlacBlockTypes(path), (std::vector<int>{Info, Seek, App, Pic, Com, Pic, App, Pad}));
    // The same picture again: nothing written, the padding left where it is.
    const Bytes original = twtest::ReadBytes(path);
    ASSERT_TRUE(AddPicture(path, Made(3, "Front", Image("front.jpg"))).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), original);
    const auto others = Pictures(MutagenItems(path), false);
    const std::string audio = AudioMd5(path);
    Bytes shorter = Image("front.jpg");
    shorter.resize(300);
    CMediaTagAccess access;
    const struct {
        const char* step;
        std::function<TagResult()> write;
        bool inPlace;
        std::vector<int> types;
        std::vector<std::string> pictures; // "type description bytes" in order
    } kSteps[] = {
        // The new one after the last picture; the padding moves after the comment.
        {"add",
         [&] { return AddPicture(path, Made(5, "Leaflet", Image("back.png"))); },
         false,
         {Info, Seek, App, Pic, Com, Pad, Pic, Pic, App},
         {"3 Front 310", "4 Back 83", "5 Leaflet 83"}},
        // The front cover, before the comment, 10 bytes shorter: the padding takes them.
        {"replace in place",
         [&] { return AddPicture(path, Made(3, "Front", shorter)); },
         true,
         {Info, Seek, App, Pic, Com, Pad, Pic, Pic, App},
         {"3 Front 300", "4 Back 83", "5 Leaflet 83"}},
        {"text write",
         [&] { return access.SetTitle(path, "A Longer Title Than Before"); },
         true,
         {Info, Seek, App, Pic, Com, Pad, Pic, Pic, App},
         {"3 Front 300", "4 Back 83", "5 Leaflet 83"}},
        {"remove one",
         [&] { return RemovePicture(path, 1); },
         false,
         {Info, Seek, App, Pic, Com, Pad, Pic, App},
         {"3 Front 300", "5 Leaflet 83"}},
        {"remove all",
         [&] { return RemovePicture(path, kAllPictures); },
         false,
         {Info, Seek, App, Com, Pad, App},
         {}},
    };
    bool titled = false;
    for (const auto& step : kSteps) {
        const ino_t before = twtest::Stat(path).st_ino;
        ASSERT_TRUE(step.write().Ok()) << step.step;
        EXPECT_EQ(twtest::Stat(path).st_ino == before, step.inPlace) << step.step;
        EXPECT_EQ(FlacBlockTypes(path), step.types) << step.step;
        std::vector<PictureInfo> listed;
        ASSERT_TRUE(ListPictures(path, &listed).Ok());
        std::vector<std::string> shown;
        for (const PictureInfo& p : listed)
            shown.push_back(std::to_string(p.type) + " " + p.description + " " +
                            std::to_string(p.size));
        EXPECT_EQ(shown, step.pictures) << step.step;
        // Every other item as it was, the title as the text write left it.
        titled = titled || std::string(step.step) == "text write";
        auto expected = others;
        for (auto& [key, value] : expected)
            if (titled && key.rfind("TITLE#", 0) == 0)
                value = "'A Longer Title Than Before'";
        EXPECT_EQ(Pictures(MutagenItems(path), false), expected) << step.step;
        EXPECT_EQ(AudioMd5(path), audio) << step.step;
    }
}

// A picture block must stay under 16 MiB (its length has 24 bits): a larger one is refused and
// the file left as it was.
TEST(FlacPictures, PictureOfSixteenMebibytesRefused) {
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/two.flac", "two.flac");
    const Bytes old = twtest::ReadBytes(path);
    Bytes large = Image("front.jpg");
    large.resize(std::size_t{16} << 20);
    const TagResult r = AddPicture(path, Made(3, "Huge", large));
    EXPECT_EQ(r.status, TagStatus::TooLarge);
    EXPECT_NE(std::string(r.text).find("16 MiB"), std::string::npos) << r.text;
    EXPECT_EQ(twtest::ReadBytes(path), old);
}

// Undo of a picture command on FLAC keeps the whole metadata: put back byte for byte after a
// text write changed it too; a text write's own capture still puts back its comment only. A
// metadata over 16 MiB is not kept: the command names the file as not undoable.
TEST(FlacPictures, UndoKeepsTheWholeMetadata) {
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/ordered.flac", "ordered.flac");
    const Bytes old = twtest::ReadBytes(path);
    TagSnapshot pictures, texts;
    ASSERT_TRUE(CapturePictureTags(path, &pictures).Ok());
    ASSERT_TRUE(AddPicture(path, Made(5, "Leaflet", Image("back.png"))).Ok());
    const Bytes added = twtest::ReadBytes(path);
    ASSERT_TRUE(CaptureTags(path, &texts).Ok());
    CMediaTagAccess access;
    ASSERT_TRUE(access.SetTitle(path, "Changed").Ok());
    FileStamp stamp;
    ASSERT_TRUE(StampFile(path, &stamp));
    ASSERT_TRUE(RestoreTags(path, texts, stamp).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), added);
    ASSERT_TRUE(access.SetTitle(path, "Changed again").Ok());
    ASSERT_TRUE(StampFile(path, &stamp));
    ASSERT_TRUE(RestoreTags(path, pictures, stamp).Ok());
    EXPECT_EQ(twtest::ReadBytes(path), old);

    Bytes large = Image("front.jpg");
    large.resize(std::size_t{12} << 20);
    ASSERT_TRUE(AddPicture(path, Made(6, "Large", large)).Ok());
    ASSERT_TRUE(AddPicture(path, Made(7, "Large", large)).Ok());
    const Bytes big = twtest::ReadBytes(path);
    EXPECT_EQ(CapturePictureTags(path, &pictures).status, TagStatus::TooLarge);
    EXPECT_EQ(twtest::ReadBytes(path), big);
}

// A FLAC file with METADATA_BLOCK_PICTURE items in its comment as well: the blocks listed
// first, then the items; the same type and description replaces an item in its place, and
// removing takes items as well as blocks.
TEST(FlacPictures, CommentItemsBesideTheBlocks) {
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/two.flac", "two.flac");
    const std::string item = twtest::Run(
        "/usr/bin/python3 -c " +
        ShellQuote("import base64, sys\n"
                   "from mutagen.flac import FLAC, Picture\n"
                   "f = FLAC(sys.argv[1])\n"
                   "p = Picture()\n"
                   "p.type, p.mime, p.desc, p.data = 5, 'image/png', 'Leaflet', b'\\x89PNG'\n"
                   "f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(p.write()).decode()]\n"
                   "f.save()\n") +
        " " + ShellQuote(path));
    const auto others = Pictures(MutagenItems(path), false);
    const auto listing = [&] {
        std::vector<PictureInfo> listed;
        EXPECT_TRUE(ListPictures(path, &listed).Ok());
        std::string out;
        for (const PictureInfo& p : listed)
            out +=
                std::to_string(p.type) + " " + p.description + " " + std::to_string(p.size) + ";";
        return out;
    };
    EXPECT_EQ(listing(), "3 Front 310;4 Back 83;5 Leaflet 4;");
    Picture read;
    ASSERT_TRUE(ReadPicture(path, 2, &read).Ok());
    EXPECT_EQ(read.bytes, (Bytes{0x89, 'P', 'N', 'G'}));
    ASSERT_TRUE(AddPicture(path, Made(5, "Leaflet", Image("back.png"))).Ok());
    EXPECT_EQ(listing(), "3 Front 310;4 Back 83;5 Leaflet 83;");
    // mutagen sees it as an item still, the blocks and items in their order.
    const auto pictures = Pictures(MutagenItems(path));
    EXPECT_EQ(pictures.at("pic2"), Line(5, "image/png", Image("back.png"), "Leaflet", dir));
    EXPECT_EQ(Pictures(MutagenItems(path), false), others);
    ASSERT_TRUE(RemovePicture(path, 2).Ok());
    EXPECT_EQ(listing(), "3 Front 310;4 Back 83;");
    ASSERT_TRUE(AddPicture(path, Made(5, "Leaflet", Image("back.png"))).Ok());
    ASSERT_TRUE(RemovePicture(path, kAllPictures).Ok());
    EXPECT_EQ(listing(), "");
    EXPECT_EQ(Pictures(MutagenItems(path), false), others);
}

// A file made by another program: pictures without a comment block, with their pixel sizes;
// and a file with an ID3v2 tag in front of "fLaC". Every block body not edited stays byte for
// byte, the tag in front too.
TEST(FlacPictures, PeerFileAndTagInFront) {
    ScratchDir dir;
    const std::string peer = dir.Copy("peer/image.flac", "image.flac");
    const auto before = MutagenItems(peer);
    std::vector<PictureInfo> listed;
    ASSERT_TRUE(ListPictures(peer, &listed).Ok());
    ASSERT_EQ(listed.size(), 2u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string out = dir.PathOf("out" + std::to_string(i));
        ASSERT_TRUE(ExtractPicture(peer, i, out).Ok());
        EXPECT_EQ(std::to_string(listed[i].type) + "|" + listed[i].mime + "|" +
                      std::to_string(listed[i].size) + "|" + listed[i].description + "|" + Md5(out),
                  before.at("pic" + std::to_string(i)));
    }
    const std::string audio = AudioMd5(peer);
    ASSERT_TRUE(AddPicture(peer, Made(5, "Leaflet", Image("front.jpg"))).Ok());
    ASSERT_TRUE(RemovePicture(peer, 0).Ok());
    const auto after = MutagenItems(peer);
    EXPECT_EQ(Pictures(after, false), Pictures(before, false));
    EXPECT_EQ(after.at("pic0"), before.at("pic1")); // its pixel sizes kept in the bytes
    EXPECT_EQ(after.at("pic1"), Line(5, "image/jpeg", Image("front.jpg"), "Leaflet", dir));
    EXPECT_EQ(FlacBlockTypes(peer), (std::vector<int>{0, 1, 6, 6}));
    const std::string width = twtest::Run(
        "/usr/bin/python3 -c " +
        ShellQuote("import sys\nfrom mutagen.flac import FLAC\n"
                   "print([(p.width, p.height) for p in FLAC(sys.argv[1]).pictures])\n") +
        " " + ShellQuote(peer));
    EXPECT_EQ(width, "[(2, 3), (0, 0)]\n");
    EXPECT_EQ(AudioMd5(peer), audio);

    const std::string tagged = dir.Copy("xiph/id3-front.flac", "id3-front.flac");
    const Bytes old = twtest::ReadBytes(tagged);
    const std::size_t id3 = 10 + (std::size_t{old[6]} << 21 | std::size_t{old[7]} << 14 |
                                  std::size_t{old[8]} << 7 | old[9]);
    ASSERT_TRUE(AddPicture(tagged, Made(3, "", Image("back.png"))).Ok());
    const Bytes now = twtest::ReadBytes(tagged);
    EXPECT_TRUE(
        std::equal(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(id3), now.begin()));
    EXPECT_FALSE(FlacBlockTypes(tagged, id3).empty());
    ASSERT_TRUE(ListPictures(tagged, &listed).Ok());
    EXPECT_EQ(listed.size(), 1u);
}

// A format that keeps no pictures answers for its own files only.
TEST(Pictures, FileOfNoFormat) {
    ScratchDir dir;
    const std::string path = dir.Write("text.mp3", "no audio here");
    std::vector<PictureInfo> pictures;
    EXPECT_EQ(ListPictures(path, &pictures).status, TagStatus::UnsupportedFormat);
    EXPECT_EQ(AddPicture(path, Made(3, "", Image("front.jpg"))).status,
              TagStatus::UnsupportedFormat);
}

// --- tagwright-tag picture -----------------------------------------------------------------

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Tool(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::string command = ShellQuote(TW_TAG_TOOL) + " picture";
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    const std::string errFile = dir.PathOf("stderr.txt");
    Outcome o;
    o.out = twtest::Run(command + " 2>" + ShellQuote(errFile), &o.status);
    o.err = twtest::ReadAll(errFile);
    std::remove(errFile.c_str());
    return o;
}

TEST(PictureTool, ListExtractAddRemove) {
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/two.wma", "two.wma");
    Outcome o = Tool(dir, {"list", path});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "0\t3\timage/jpeg\t310\tFront\n1\t4\timage/png\t83\tBack\n");
    o = Tool(dir, {"list", "--json", path});
    EXPECT_EQ(o.out, "{\"file\": \"" + path +
                         "\", \"pictures\": [\n"
                         "  {\"index\": 0, \"type\": 3, \"mime\": \"image/jpeg\", \"bytes\": 310, "
                         "\"description\": \"Front\"},\n"
                         "  {\"index\": 1, \"type\": 4, \"mime\": \"image/png\", \"bytes\": 83, "
                         "\"description\": \"Back\"}\n]}\n");

    const std::string out = dir.PathOf("cover.png");
    o = Tool(dir, {"extract", path, "1", out});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(twtest::ReadBytes(out), Image("back.png"));
    // An existing file is not replaced.
    o = Tool(dir, {"extract", path, "0", out});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("exists already"), std::string::npos) << o.err;
    EXPECT_EQ(twtest::ReadBytes(out), Image("back.png"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"cover.png", "two.wma"}));

    const std::string image = twtest::Fixture("pictures/front.jpg");
    o = Tool(dir, {"add", "--type", "6", "--description", "Disc", path, image});
    EXPECT_EQ(o.status, 0) << o.err;
    o = Tool(dir, {"remove", path, "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Tool(dir, {"list", path}).out,
              "0\t6\timage/jpeg\t310\tDisc\n1\t4\timage/png\t83\tBack\n");
    o = Tool(dir, {"remove", path, "all"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Tool(dir, {"list", path}).out, "");
}

// The listing of a typeless MP4, of an APE tag (in its order: mutagen put the back cover
// first), of a WAV file's ID3 chunk, of an Ogg comment and of FLAC PICTURE blocks; extract, add
// and remove through the tool.
TEST(PictureTool, FilesOfTheOtherFormats) {
    const char* const kTwo = "0\t3\timage/jpeg\t310\tFront\n1\t4\timage/png\t83\tBack\n";
    const char* const kTwoAdded =
        "0\t3\timage/jpeg\t310\tFront\n1\t4\timage/png\t83\tBack\n2\t4\timage/jpeg\t310\tDisc\n";
    const struct {
        const char* file;
        const char* listed;
        const char* second; // the image of picture 1
        const char* added;  // after "add --type 4 --description Disc FILE front.jpg"
    } kCases[] = {
        {"two.m4a", "0\t3\timage/jpeg\t310\t\n1\t3\timage/png\t83\t\n", "back.png",
         "0\t3\timage/jpeg\t310\t\n1\t3\timage/png\t83\t\n2\t3\timage/jpeg\t310\t\n"},
        {"two.wv", "0\t4\timage/png\t83\tBack.png\n1\t3\timage/jpeg\t310\tFront.jpg\n", "front.jpg",
         "0\t4\timage/jpeg\t310\tDisc\n1\t3\timage/jpeg\t310\tFront.jpg\n"},
        // mutagen writes the ID3 frames sorted: the back cover first.
        {"two.wav", "0\t4\timage/png\t83\tBack\n1\t3\timage/jpeg\t310\tFront\n", "front.jpg",
         "0\t4\timage/png\t83\tBack\n1\t3\timage/jpeg\t310\tFront\n2\t4\timage/jpeg\t310\tDisc\n"},
        {"two.opus", kTwo, "back.png", kTwoAdded},
        {"two.flac", kTwo, "back.png", kTwoAdded},
    };
    for (const auto& c : kCases) {
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("pictures/") + c.file, c.file);
        Outcome o = Tool(dir, {"list", path});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.listed);
        const std::string out = dir.PathOf("cover.png");
        o = Tool(dir, {"extract", path, "1", out});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(twtest::ReadBytes(out), Image(c.second)) << c.file;
        const std::string image = twtest::Fixture("pictures/front.jpg");
        o = Tool(dir, {"add", "--type", "4", "--description", "Disc", path, image});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Tool(dir, {"list", path}).out, c.added);
        o = Tool(dir, {"remove", path, "all"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(Tool(dir, {"list", path}).out, "") << c.file;
    }
}

TEST(PictureTool, FailuresAndUsage) {
    ScratchDir dir;
    const std::string path = dir.Copy("pictures/two-v24.mp3", "two.mp3");
    const Bytes old = twtest::ReadBytes(path);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } kCases[] = {
        {{"add", path, path}, 1, "not a JPEG, PNG, GIF, WebP or BMP image"},
        {{"add", path, dir.PathOf("absent.jpg")}, 1, "the image cannot be opened or read"},
        {{"remove", path, "7"}, 1, "no picture at that index"},
        {{"extract", path, "7", dir.PathOf("x.jpg")}, 1, "no picture at that index"},
        {{"list", dir.PathOf("absent.mp3")}, 1, "absent.mp3"},
        {{"remove", path, "first"}, 2, "INDEX is a number"},
        {{"add", "--type", "300", path, path}, 2, "--type takes a number"},
        {{"list", "--type", "3", path}, 2, "unknown option"},
        {{"show", path}, 2, "usage: tagwright-tag picture"},
        {{}, 2, "usage: tagwright-tag picture"},
    };
    for (const auto& c : kCases) {
        const Outcome o = Tool(dir, c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(twtest::ReadBytes(path), old);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"two.mp3"});
}

} // namespace
