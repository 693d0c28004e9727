// The FLAC and Ogg layer on the fixtures of make-xiph-fixtures.sh (ffmpeg's audio, mutagen's
// comments) and on byte-built comments: the fields over the items, where a write puts its bytes
// (one block in place, else a new file), the Ogg pages renumbered when the header pages change
// in number, the refusals, the tag region put back byte for byte, and FLAC PICTURE blocks that
// do not parse.
#include "platform/xiph/xiph.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_write_checks.h"
#include "platform/xiph/xiph_detail.h"
#include "platform/xiph/xiph_pictures.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using xiph::Field;

xiph::Comment Items(std::vector<std::string> items) {
    return {"vendor", std::move(items)};
}

std::string ShownOf(const xiph::Comment& c, Field f) {
    return xiph::Shown(c)[static_cast<std::size_t>(f)];
}

TEST(XiphComment, ShowsKeysCaseInsensitivelyWithSeveralValuesJoined) {
    const xiph::Comment c = Items({"title=a", "ARTIST=x", "Artist=y", "DESCRIPTION=d",
                                   "TRACKNUMBER=3", "TOTALTRACKS=12", "GENRE=Rock", "DATE=2001"});
    EXPECT_EQ(ShownOf(c, Field::Title), "a");
    EXPECT_EQ(ShownOf(c, Field::Artist), "x; y");
    EXPECT_EQ(ShownOf(c, Field::Comment), "d"); // no COMMENT: DESCRIPTION
    EXPECT_EQ(ShownOf(c, Field::Track), "3/12");
    EXPECT_EQ(ShownOf(c, Field::Year), "2001");
    EXPECT_EQ(ShownOf(c, Field::Genre), "Rock");
    EXPECT_EQ(ShownOf(Items({"COMMENT=c", "DESCRIPTION=d"}), Field::Comment), "c");
    EXPECT_EQ(ShownOf(Items({"TRACKNUMBER=3/9", "TRACKTOTAL=12"}), Field::Track), "3/9");
    EXPECT_EQ(ShownOf(Items({"TRACKTOTAL=12"}), Field::Track), "");
    EXPECT_EQ(ShownOf(Items({"TRACKNUMBER=3", "TRACKTOTAL=12", "TOTALTRACKS=10"}), Field::Track),
              "3/12");
}

struct SetCase {
    std::vector<std::string> before;
    Field field;
    std::string value;
    std::vector<std::string> after;
};

TEST(XiphComment, SetFieldReplacesTheKeysItemsInPlaceAndKeepsTheTotalWhereTheFileDoes) {
    const SetCase cases[] = {
        // The first item takes the value in its place (its key's case kept); the others go.
        {{"a=1", "Artist=x", "b=2", "ARTIST=y"}, Field::Artist, "z", {"a=1", "Artist=z", "b=2"}},
        {{"a=1"}, Field::Title, "t", {"a=1", "TITLE=t"}},
        {{"a=1", "TITLE=t", "title=u"}, Field::Title, "", {"a=1"}},
        {{"DESCRIPTION=d"}, Field::Comment, "e", {"DESCRIPTION=e"}},
        {{"x=1"}, Field::Comment, "e", {"x=1", "COMMENT=e"}},
        {{"COMMENT=c", "DESCRIPTION=d"}, Field::Comment, "e", {"COMMENT=e", "DESCRIPTION=d"}},
        {{"COMMENT=c", "x=1", "DESCRIPTION=d"}, Field::Comment, "", {"x=1"}},
        {{"TRACKNUMBER=1"}, Field::Track, "7/12", {"TRACKNUMBER=7", "TRACKTOTAL=12"}},
        {{"TRACKNUMBER=1", "TOTALTRACKS=5"},
         Field::Track,
         "7/12",
         {"TRACKNUMBER=7", "TOTALTRACKS=12"}},
        {{"TRACKNUMBER=1", "TRACKTOTAL=5", "TOTALTRACKS=5"},
         Field::Track,
         "7/12",
         {"TRACKNUMBER=7", "TRACKTOTAL=12"}},
        {{"TRACKNUMBER=1/5"}, Field::Track, "7/12", {"TRACKNUMBER=7/12"}},
        {{"TRACKNUMBER=1", "TRACKTOTAL=5"}, Field::Track, "7", {"TRACKNUMBER=7"}},
        {{"TRACKNUMBER=1", "TRACKTOTAL=5", "x=y"}, Field::Track, "", {"x=y"}},
        // No splitting on "; ": one item holds the text.
        {{"ARTIST=x"}, Field::Artist, "p; q", {"ARTIST=p; q"}},
    };
    for (const SetCase& c : cases) {
        xiph::Comment comment = Items(c.before);
        EXPECT_TRUE(xiph::SetField(comment, c.field, c.value)) << c.value;
        EXPECT_EQ(comment.items, c.after) << c.value;
        EXPECT_EQ(ShownOf(comment, c.field), c.value);
    }
    // The text it shows already changes nothing, though stored otherwise.
    xiph::Comment same = Items({"ARTIST=x", "artist=y", "TRACKNUMBER=3", "TRACKTOTAL=12"});
    EXPECT_FALSE(xiph::SetField(same, Field::Artist, "x; y"));
    EXPECT_FALSE(xiph::SetField(same, Field::Track, "3/12"));
    EXPECT_EQ(same.items.size(), 4u);
}

TEST(XiphComment, RemoveFieldTakesEveryKeyOfTheField) {
    xiph::Comment c = Items({"COMMENT=c", "DESCRIPTION=d", "TRACKNUMBER=1", "TOTALTRACKS=2",
                             "TRACKTOTAL=2", "OTHER=o"});
    EXPECT_TRUE(xiph::RemoveField(c, Field::Comment));
    EXPECT_TRUE(xiph::RemoveField(c, Field::Track));
    EXPECT_FALSE(xiph::RemoveField(c, Field::Title));
    EXPECT_EQ(c.items, std::vector<std::string>{"OTHER=o"});
}

TEST(XiphComment, APictureItemGivesItsBytesFromBase64) {
    const std::pair<const char*, const char*> good[] = {
        {"METADATA_BLOCK_PICTURE=TWFu", "Man"},
        {"metadata_block_picture=TWE=", "Ma"},
        {"METADATA_BLOCK_PICTURE=TQ==", "M"},
        {"METADATA_BLOCK_PICTURE=", ""},
    };
    std::vector<std::uint8_t> bytes;
    for (const auto& [item, decoded] : good) {
        ASSERT_TRUE(xiph::PictureOfItem(item, &bytes)) << item;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), decoded) << item;
    }
    for (const char* bad : {"METADATA_BLOCK_PICTURE=TWF", "METADATA_BLOCK_PICTURE=T=Fu",
                            "METADATA_BLOCK_PICTURE=TW!u", "COVERART=TWFu", "TITLE=TWFu"})
        EXPECT_FALSE(xiph::PictureOfItem(bad, &bytes)) << bad;
}

TEST(XiphComment, BytesThatDoNotWalkAreRefused) {
    std::vector<std::uint8_t> good;
    xiph::detail::AppendComment(Items({"A=1", "B=2"}), &good);
    xiph::Comment parsed;
    std::size_t used = 0;
    ASSERT_TRUE(xiph::detail::ParseComment(good.data(), good.size(), &parsed, &used));
    EXPECT_EQ(used, good.size());
    EXPECT_EQ(parsed.items, (std::vector<std::string>{"A=1", "B=2"}));
    // Cut anywhere, or an item without '=', or a count past the end.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(xiph::detail::ParseComment(good.data(), cut, &parsed, &used)) << cut;
    std::vector<std::uint8_t> noEquals;
    xiph::detail::AppendComment(Items({"A1"}), &noEquals);
    EXPECT_FALSE(xiph::detail::ParseComment(noEquals.data(), noEquals.size(), &parsed, &used));
}

// The pages' CRC: CRC-32/POSIX without its final inversion (check value 0x765E7680 inverted),
// the same in one piece as in pieces of any length.
TEST(XiphOgg, TheChecksumIsThePagesCrc) {
    const std::string check = "123456789";
    const auto* digits = reinterpret_cast<const std::uint8_t*>(check.data());
    EXPECT_EQ(xiph::detail::OggCrc(digits, check.size()), 0x765E7680u ^ 0xFFFFFFFFu);
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::uint32_t whole = xiph::detail::OggCrc(data.data(), data.size());
    for (std::size_t cut = 0; cut <= data.size(); ++cut)
        EXPECT_EQ(xiph::detail::OggCrc(data.data() + cut, data.size() - cut,
                                       xiph::detail::OggCrc(data.data(), cut)),
                  whole)
            << cut;
}

// Counts the writes and renames a write makes.
using CountingOps = fuzz_checks::ScratchOps;

xiph::Container ContainerOf(const std::string& name) {
    return name.size() > 5 && name.substr(name.size() - 5) == ".flac" ? xiph::Container::Flac
                                                                      : xiph::Container::Ogg;
}

xiph::Outcome SetTitle(const std::string& path, const std::string& title,
                       safe_write::FileOps* ops = nullptr) {
    return xiph::Edit(
        path, ContainerOf(path),
        [&](xiph::Comment& c) { return xiph::SetField(c, Field::Title, title); }, ops);
}

std::string TitleOf(const std::string& path) {
    xiph::Comment c;
    EXPECT_TRUE(xiph::Read(path, ContainerOf(path), &c, nullptr).ok()) << path;
    return ShownOf(c, Field::Title);
}

// The length of the Ogg page at `at` in file: its header, lacing values and body.
std::size_t PageSizeAt(const Bytes& file, std::size_t at) {
    std::size_t size = 27 + file[at + 26];
    for (std::size_t i = 0; i < file[at + 26]; ++i)
        size += file[at + 27 + i];
    return size;
}

// The page's checksum made right for its bytes.
void SetPageCrc(Bytes& page) {
    twtest::SetLe(page, 22, 4, 0);
    twtest::SetLe(page, 22, 4, xiph::detail::OggCrc(page.data(), page.size()));
}

// The Ogg pages of a file walked by the test itself: each page's checksum right, and the
// stream's sequence numbers counting up from 0 without a gap.
void ExpectPagesWalk(const Bytes& file) {
    std::size_t at = 0;
    std::uint32_t expected = 0;
    while (at < file.size()) {
        ASSERT_GE(file.size() - at, 27u);
        ASSERT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                  "OggS");
        const std::size_t size = PageSizeAt(file, at);
        ASSERT_LE(at + size, file.size());
        Bytes page(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + size));
        const std::uint32_t stored = static_cast<std::uint32_t>(twtest::Le(page, 22, 4));
        twtest::SetLe(page, 22, 4, 0);
        EXPECT_EQ(xiph::detail::OggCrc(page.data(), page.size()), stored) << "page at " << at;
        EXPECT_EQ(twtest::Le(page, 18, 4), expected++) << "page at " << at;
        at += size;
    }
}

TEST(XiphWrite, AChangeOfTheSameSizeIsOneWriteInOneBlockAndAGrowingOneANewFile) {
    for (const char* name : {"tagged.flac", "no-padding.flac", "tagged.ogg", "tagged.opus",
                             "tagged.spx", "tagged.oga", "id3-front.flac"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("xiph/") + name, name);
        CountingOps same;
        ASSERT_TRUE(SetTitle(path, "B Title", &same).ok()); // "A Title" before
        EXPECT_EQ(same.renames, 0);
        EXPECT_EQ(same.writes, 1);
        EXPECT_EQ(same.first / 4096, (same.last - 1) / 4096);
        EXPECT_EQ(TitleOf(path), "B Title");

        const Bytes before = twtest::ReadBytes(path);
        CountingOps grow;
        ASSERT_TRUE(SetTitle(path, std::string(5000, 't'), &grow).ok());
        EXPECT_EQ(grow.renames, 1);
        EXPECT_EQ(TitleOf(path), std::string(5000, 't'));
        const Bytes after = twtest::ReadBytes(path);
        // The audio at the end is kept byte for byte (Ogg: but for the pages' numbers).
        const std::size_t tail = 1000;
        if (ContainerOf(path) == xiph::Container::Flac) {
            EXPECT_TRUE(std::equal(before.end() - tail, before.end(), after.end() - tail));
        } else {
            ExpectPagesWalk(after);
        }

        // Nothing to change: no byte written.
        CountingOps none;
        ASSERT_TRUE(SetTitle(path, std::string(5000, 't'), &none).ok());
        EXPECT_EQ(none.writes + none.renames, 0);
    }
}

// A FLAC comment that had to grow gets padding: the next growth by a little fits in place.
TEST(XiphWrite, AFlacCommentThatGrewHasRoomForTheNextGrowth) {
    ScratchDir dir;
    const std::string path = dir.Copy("xiph/no-padding.flac", "f.flac");
    CountingOps grow, again;
    ASSERT_TRUE(SetTitle(path, "A Title, longer", &grow).ok());
    EXPECT_EQ(grow.renames, 1);
    EXPECT_GE(twtest::ReadBytes(path).size(),
              twtest::ReadBytes(twtest::Fixture("xiph/no-padding.flac")).size() + 8 +
                  xiph::kGrowthPadding);
    ASSERT_TRUE(SetTitle(path, "A Title, longer still", &again).ok());
    EXPECT_EQ(again.renames, 0);
    EXPECT_EQ(again.writes, 1);
    EXPECT_EQ(TitleOf(path), "A Title, longer still");
}

// The Ogg comment packet of a file, and where its comment ends in it.
struct CommentPacket {
    Bytes packet;
    std::size_t commentEnd = 0;
    Bytes Tail() const {
        return Bytes(packet.begin() + static_cast<std::ptrdiff_t>(commentEnd), packet.end());
    }
};

CommentPacket CommentPacketOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    xiph::detail::Reader reader;
    xiph::detail::OggLayout layout;
    xiph::Comment comment;
    CommentPacket out;
    if (reader.Load(fd, twtest::ReadBytes(path).size()) &&
        xiph::detail::ParseOgg(reader, &layout, &comment).ok()) {
        out.packet = layout.packets[layout.commentPacket];
        out.commentEnd = layout.commentEnd;
    }
    ::close(fd);
    EXPECT_FALSE(out.packet.empty()) << path;
    return out;
}

bool AllZero(const Bytes& b, std::size_t from) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(),
                       [](std::uint8_t x) { return x == 0; });
}

// A comment packet ending in zero bytes (mutagen's padding after Vorbis's framing bit, Opus's
// and Speex's zero padding) keeps its size while the new comment fits: the pages keep their
// layout, one write in one block, the same inode. Non-zero bytes after Opus comments are kept
// as they are and are no room; a comment that outgrows the room grows the packet, which ends in
// kOggGrowthRoom zero bytes, so the next small growth is in place again.
TEST(XiphWrite, AnOggCommentTakesFromOrGivesBackToTheZeroTailOfItsPacket) {
    const std::string longer = "A Title, a good deal longer than before";
    const struct Case {
        const char* file;
        std::string title;
        bool inPlace;
    } cases[] = {
        {"tagged.ogg", longer, true},
        {"tagged.ogg", "T", true},
        {"tagged.opus", longer, true},
        {"tagged.opus", "T", true},
        {"tagged.spx", longer, true},
        {"binary-tail.opus", longer, false},
        {"binary-tail.opus", "T", false},
        {"tagged.ogg", std::string(2000, 'g'), false}, // more than the room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.title.substr(0, 20));
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("xiph/") + c.file, c.file);
        const Bytes before = twtest::ReadBytes(path);
        const CommentPacket old = CommentPacketOf(path);
        const ino_t inode = twtest::Stat(path).st_ino;
        CountingOps ops;
        ASSERT_TRUE(SetTitle(path, c.title, &ops).ok());
        EXPECT_EQ(TitleOf(path), c.title);
        const Bytes after = twtest::ReadBytes(path);
        ExpectPagesWalk(after);
        const CommentPacket now = CommentPacketOf(path);
        const bool vorbis = std::string(c.file).ends_with(".ogg");
        if (c.inPlace) {
            EXPECT_EQ(ops.renames, 0);
            EXPECT_EQ(ops.writes, 1);
            EXPECT_EQ(ops.first / 4096, (ops.last - 1) / 4096);
            EXPECT_EQ(twtest::Stat(path).st_ino, inode);
            EXPECT_EQ(after.size(), before.size());
            EXPECT_EQ(now.packet.size(), old.packet.size());
        } else {
            EXPECT_EQ(ops.renames, 1);
        }
        // Vorbis's framing bit stays; the rest of the tail is zero, or the binary data as it was.
        if (vorbis) {
            EXPECT_EQ(now.Tail().at(0), 1);
        }
        if (std::string(c.file) == "binary-tail.opus") {
            EXPECT_EQ(now.Tail(), old.Tail());
        } else {
            EXPECT_TRUE(AllZero(now.packet, now.commentEnd + (vorbis ? 1 : 0)));
        }
        if (!c.inPlace && vorbis) {
            EXPECT_EQ(now.Tail().size(), 1 + xiph::kOggGrowthRoom);
            CountingOps again;
            ASSERT_TRUE(SetTitle(path, c.title + " and more", &again).ok());
            EXPECT_EQ(again.renames, 0);
            EXPECT_EQ(again.writes, 1);
            EXPECT_EQ(TitleOf(path), c.title + " and more");
        }
    }
}

TEST(XiphWrite, OggHeaderPagesThatChangeInNumberRenumberTheLaterPages) {
    ScratchDir dir;
    const std::string path = dir.Copy("xiph/large-comment.ogg", "large.ogg");
    const Bytes original = twtest::ReadBytes(path);
    ExpectPagesWalk(original);
    // Without the long lyrics the comment fits in fewer pages; with more it takes more.
    for (const std::string& lyrics : {std::string(), std::string(200000, 'l')}) {
        ASSERT_TRUE(xiph::Edit(path, xiph::Container::Ogg, [&](xiph::Comment& c) {
                        for (std::string& item : c.items)
                            if (xiph::KeyOf(item) == "LYRICS")
                                item = "LYRICS=" + lyrics;
                        return true;
                    }).ok());
        ExpectPagesWalk(twtest::ReadBytes(path));
        xiph::Audio audio;
        xiph::Comment c;
        ASSERT_TRUE(xiph::Read(path, xiph::Container::Ogg, &c, &audio).ok());
        EXPECT_EQ(audio.duration100ns, 5000000u);
        EXPECT_EQ(ShownOf(c, Field::Title), "A Title");
    }
}

TEST(XiphWrite, DamagedFilesAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* file;
        xiph::Result result;
    };
    const Case cases[] = {
        {"bad-comment.flac", xiph::Result::Malformed},
        {"bad-crc.ogg", xiph::Result::Malformed},
        {"truncated.flac", xiph::Result::Malformed},
        {"truncated.ogg", xiph::Result::Malformed},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("xiph/") + c.file, c.file);
        const Bytes before = twtest::ReadBytes(path);
        const xiph::Outcome o = SetTitle(path, "new");
        EXPECT_EQ(o.result, c.result) << c.file;
        EXPECT_STRNE(o.why, "") << c.file;
        xiph::Comment comment;
        EXPECT_EQ(xiph::Read(path, ContainerOf(path), &comment, nullptr).result, c.result);
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << c.file;
    }
    // The other container's files, and neither, are not this container's: nothing changed.
    ScratchDir dir;
    const std::string flac = dir.Copy("xiph/tagged.flac", "f.flac");
    const std::string ogg = dir.Copy("xiph/tagged.ogg", "o.ogg");
    const std::string mp3 = dir.Copy("untagged.mp3", "u.mp3");
    EXPECT_EQ(xiph::Edit(flac, xiph::Container::Ogg, [](xiph::Comment&) { return true; }).result,
              xiph::Result::NotThisContainer);
    EXPECT_EQ(xiph::Edit(ogg, xiph::Container::Flac, [](xiph::Comment&) { return true; }).result,
              xiph::Result::NotThisContainer);
    for (const auto container : {xiph::Container::Flac, xiph::Container::Ogg})
        EXPECT_EQ(xiph::Read(mp3, container, nullptr, nullptr).result,
                  xiph::Result::NotThisContainer);
}

// A page of another stream among the header pages (a multiplexed file) is read past but not
// written: refused, the file unchanged.
TEST(XiphWrite, AnotherStreamsPageAmongTheHeadersIsReadButNotWritten) {
    ScratchDir dir;
    Bytes file = twtest::ReadBytes(twtest::Fixture("xiph/tagged.ogg"));
    const std::size_t firstEnd = 27 + file[26] + std::size_t{file[27]}; // one segment: the id
    ASSERT_EQ(file[26], 1);
    Bytes other(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(firstEnd));
    twtest::SetLe(other, 14, 4, twtest::Le(other, 14, 4) + 1);
    SetPageCrc(other);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(firstEnd), other.begin(), other.end());
    const std::string path = dir.PathOf("muxed.ogg");
    twtest::WriteBytes(path, file);
    EXPECT_EQ(TitleOf(path), "A Title");
    const xiph::Outcome o = SetTitle(path, "B Title");
    EXPECT_EQ(o.result, xiph::Result::Unsupported);
    EXPECT_NE(std::string(o.why).find("another stream"), std::string::npos) << o.why;
    EXPECT_TRUE(twtest::ReadBytes(path) == file);
}

// A row's read of an Ogg file against the full read: the same result and reason; when it reads,
// the same vendor, fields and audio, and the items without the picture items. The row's comment.
xiph::Comment ExpectRowAsFullRead(const std::string& path) {
    xiph::Comment full, row;
    xiph::Audio fullAudio, rowAudio;
    const xiph::Outcome a = xiph::Read(path, xiph::Container::Ogg, &full, &fullAudio);
    const xiph::Outcome b = xiph::ReadForRow(path, xiph::Container::Ogg, &row, &rowAudio);
    EXPECT_EQ(b.result, a.result);
    EXPECT_STREQ(b.why, a.why);
    if (!a.ok() || !b.ok())
        return row;
    std::vector<std::string> kept;
    std::copy_if(full.items.begin(), full.items.end(), std::back_inserter(kept),
                 [](const std::string& item) { return !xiph::IsPictureItem(item); });
    EXPECT_NE(kept.size(), full.items.size()) << "no picture in " << path;
    EXPECT_EQ(row.vendor, full.vendor);
    EXPECT_EQ(row.items, kept);
    EXPECT_EQ(xiph::Shown(row), xiph::Shown(full));
    EXPECT_STREQ(rowAudio.codec, fullAudio.codec);
    EXPECT_EQ(rowAudio.duration100ns, fullAudio.duration100ns);
    EXPECT_GT(rowAudio.duration100ns, 0u);
    EXPECT_EQ(rowAudio.bitrate, fullAudio.bitrate);
    EXPECT_EQ(rowAudio.sampleRate, fullAudio.sampleRate);
    EXPECT_EQ(rowAudio.channels, fullAudio.channels);
    EXPECT_EQ(rowAudio.fileSize, fullAudio.fileSize);
    return row;
}

// Where the picture item's length starts in bytes, found by its key (in either letter case).
std::size_t PictureLengthAt(const Bytes& file) {
    const std::string key = "METADATA_BLOCK_PICTURE=";
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end(),
                                [](std::uint8_t a, char b) { return std::toupper(a) == b; });
    EXPECT_TRUE(at != file.end());
    return static_cast<std::size_t>(at - file.begin()) - 4;
}

// The bodies of an Ogg file's pages after its first, one after another: its header packets from
// the second on, then the audio.
Bytes BodiesAfterTheFirstPage(const Bytes& file) {
    Bytes out;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t header = 27 + file[at + 26], size = PageSizeAt(file, at);
        if (at > 0)
            out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at + header),
                       file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return out;
}

// The checksum of the page holding offset made right again.
void FixPageCrcAround(Bytes& file, std::size_t offset) {
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t size = PageSizeAt(file, at);
        if (offset < at + size) {
            Bytes page(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + size));
            SetPageCrc(page);
            twtest::SetLe(file, at + 22, 4, twtest::Le(page, 22, 4));
            return;
        }
        at += size;
    }
}

// The row's read leaves out METADATA_BLOCK_PICTURE items and shows everything else as the full
// read does: mutagen's files (the pictures within one page; a cover over several of its 4 KiB
// pages with the title after it), and covers written here in Vorbis, Opus and Speex files so
// that the item's length and key fall across the boundary of our 255-segment pages at every
// offset, small and over several pages, in either letter case.
TEST(XiphRow, PictureItemsAreLeftOutAndEveryOtherItemShowsAsTheFullReadShowsIt) {
    ScratchDir dir;
    for (const char* name : {"two.ogg", "two.opus", "cover-pages.ogg", "cover-pages.opus"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Copy(std::string("pictures/") + name, name);
        const xiph::Comment row = ExpectRowAsFullRead(path);
        EXPECT_EQ(ShownOf(row, Field::Artist), "Aurora Lane");
        EXPECT_EQ(ShownOf(row, Field::Title),
                  std::string(name).starts_with("two") ? "Two Pictures" : "After The Cover");
    }
    constexpr std::size_t kPageBody = 255 * 255;
    for (const char* name : {"tagged.ogg", "tagged.opus", "tagged.spx"}) {
        for (const std::size_t pictureSize : {std::size_t{40}, std::size_t{200000}}) {
            for (std::size_t before = 0; before <= 30; before += pictureSize > 1000 ? 6 : 1) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(pictureSize) + " " +
                             std::to_string(before));
                const std::string path = dir.Copy(std::string("xiph/") + name, name);
                const std::string key =
                    before % 2 == 0 ? "METADATA_BLOCK_PICTURE=" : "Metadata_Block_Picture=";
                ASSERT_TRUE(
                    xiph::Edit(path, xiph::Container::Ogg, [&](xiph::Comment& c) {
                        // The picture's length starts `before` bytes before the end of
                        // the first header page after the id page.
                        const std::size_t magic = std::string(name).ends_with(".spx")    ? 0
                                                  : std::string(name).ends_with(".opus") ? 8
                                                                                         : 7;
                        const std::size_t start = magic + 4 + c.vendor.size() + 4 + 4;
                        const std::string filler = "COMMENT=";
                        c.items = {
                            filler + std::string(kPageBody - before - start - filler.size(), 'c'),
                            key + std::string(pictureSize, 'A'), "TITLE=After", "ARTIST=Last"};
                        return true;
                    }).ok());
                const Bytes file = twtest::ReadBytes(path);
                const std::size_t firstPage = 27 + std::size_t{file[26]} + file[27];
                ASSERT_EQ(file[firstPage + 26], 255);
                ASSERT_EQ(PictureLengthAt(BodiesAfterTheFirstPage(file)), kPageBody - before);
                const xiph::Comment row = ExpectRowAsFullRead(path);
                EXPECT_EQ(ShownOf(row, Field::Title), "After");
                EXPECT_EQ(ShownOf(row, Field::Artist), "Last");
            }
        }
    }
}

// A picture item whose length runs past the end of its packet (or lands elsewhere in it) reads
// as the full read reads it: Malformed, with the same reason.
TEST(XiphRow, APictureLengthThatDoesNotAddUpReadsAsTheFullRead) {
    for (const char* name : {"cover-pages.ogg", "cover-pages.opus"}) {
        const Bytes original = twtest::ReadBytes(twtest::Fixture(std::string("pictures/") + name));
        const std::size_t at = PictureLengthAt(original);
        const std::uint64_t length = twtest::Le(original, at, 4);
        const struct Case {
            std::uint64_t length;
            bool pastTheEnd;
        } cases[] = {{length + 100000, true},
                     {0xFFFFFFFF, true},
                     {length + 9000, true},
                     {length + 1, false},
                     {length - 1, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.length));
            ScratchDir dir;
            Bytes file = original;
            twtest::SetLe(file, at, 4, c.length);
            FixPageCrcAround(file, at);
            const std::string path = dir.PathOf(name);
            twtest::WriteBytes(path, file);
            xiph::Comment row;
            const xiph::Outcome o = xiph::ReadForRow(path, xiph::Container::Ogg, &row, nullptr);
            if (c.pastTheEnd) {
                EXPECT_EQ(o.result, xiph::Result::Malformed);
            }
            ExpectRowAsFullRead(path);
        }
    }
}

// The pages wholly within a skipped picture are not read, so a damaged byte there (its page's
// checksum wrong) does not stop the row; the full read, a write and a capture still refuse the
// file, which stays as it was.
TEST(XiphRow, APageWithinAPictureIsNotCheckedByTheRowButAWriteStillRefusesIt) {
    for (const char* name : {"cover-pages.ogg", "cover-pages.opus"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        Bytes file = twtest::ReadBytes(twtest::Fixture(std::string("pictures/") + name));
        const std::size_t inPicture = PictureLengthAt(file) + 12000;
        file[inPicture] = static_cast<std::uint8_t>(file[inPicture] ^ 0x20);
        const std::string path = dir.PathOf(name);
        twtest::WriteBytes(path, file);
        xiph::Comment row;
        xiph::Audio audio;
        ASSERT_TRUE(xiph::ReadForRow(path, xiph::Container::Ogg, &row, &audio).ok());
        EXPECT_EQ(ShownOf(row, Field::Title), "After The Cover");
        xiph::Comment full;
        EXPECT_EQ(xiph::Read(path, xiph::Container::Ogg, &full, nullptr).result,
                  xiph::Result::Malformed);
        EXPECT_EQ(SetTitle(path, "New").result, xiph::Result::Malformed);
        xiph::TagRegion region;
        EXPECT_EQ(xiph::CaptureTagRegion(path, xiph::Container::Ogg, &region).result,
                  xiph::Result::Malformed);
        EXPECT_TRUE(twtest::ReadBytes(path) == file);
    }
}

// The file with its page at index (counted from 0, of every page) split in two: the first keeps
// segments lacing values (255 each, so that its packet goes on) and no granule, the second the
// rest; every later page's sequence number one more, each changed page's checksum made right.
Bytes SplitPage(const Bytes& file, std::size_t index, std::size_t segments) {
    Bytes out;
    const auto put = [&out](Bytes page) {
        SetPageCrc(page);
        out.insert(out.end(), page.begin(), page.end());
    };
    std::size_t page = 0;
    for (std::size_t at = 0; at < file.size(); ++page) {
        const std::size_t count = file[at + 26];
        Bytes old(file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + PageSizeAt(file, at)));
        at += old.size();
        if (page > index)
            twtest::SetLe(old, 18, 4, twtest::Le(old, 18, 4) + 1);
        if (page != index) {
            put(old);
            continue;
        }
        const auto lacing = old.begin() + 27;
        const auto data = lacing + static_cast<std::ptrdiff_t>(count);
        const auto split = data + static_cast<std::ptrdiff_t>(255 * segments);
        Bytes first(old.begin(), old.begin() + 27), second = first;
        first[26] = static_cast<std::uint8_t>(segments);
        twtest::SetLe(first, 6, 8, ~std::uint64_t{0});
        first.insert(first.end(), lacing, lacing + static_cast<std::ptrdiff_t>(segments));
        first.insert(first.end(), data, split);
        second[5] = static_cast<std::uint8_t>(second[5] | 1); // continues the packet
        second[26] = static_cast<std::uint8_t>(count - segments);
        twtest::SetLe(second, 18, 4, twtest::Le(old, 18, 4) + 1);
        second.insert(second.end(), lacing + static_cast<std::ptrdiff_t>(segments), data);
        second.insert(second.end(), split, old.end());
        put(first);
        put(second);
    }
    return out;
}

// Within a cover, pages alike to the first one within it are passed over unread (a cover of
// sixteen of our 255-segment pages takes a few reads, not one per page); where the pages are
// not alike (one split in two), the row walks them and still reads as the full read reads.
TEST(XiphRow, PagesAlikeWithinAPictureArePassedOverAndPagesUnlikeAreWalked) {
    ScratchDir dir;
    const std::string path = dir.Copy("xiph/tagged.ogg", "cover.ogg");
    ASSERT_TRUE(xiph::Edit(path, xiph::Container::Ogg, [](xiph::Comment& c) {
                    c.items = {"ARTIST=First",
                               "METADATA_BLOCK_PICTURE=" + std::string(1 << 20, 'A'),
                               "TITLE=After"};
                    return true;
                }).ok());
    const Bytes alike = twtest::ReadBytes(path);
    xiph::Comment row;
    const std::uint64_t before = twtest::ReadCallsSoFar();
    ASSERT_TRUE(xiph::ReadForRow(path, xiph::Container::Ogg, &row, nullptr).ok());
    EXPECT_LT(twtest::ReadCallsSoFar() - before, 12u);
    EXPECT_EQ(ShownOf(ExpectRowAsFullRead(path), Field::Title), "After");
    for (const std::size_t page : {3, 8, 15}) {
        SCOPED_TRACE(page);
        const Bytes unlike = SplitPage(alike, page, 100);
        ASSERT_EQ(unlike.size(), alike.size() + 27 + 0); // the lacing values move, none is added
        twtest::WriteBytes(path, unlike);
        const xiph::Comment split = ExpectRowAsFullRead(path);
        EXPECT_EQ(ShownOf(split, Field::Title), "After");
        EXPECT_EQ(ShownOf(split, Field::Artist), "First");
    }
}

TEST(XiphRegion, PutBackGivesTheOldBytesExactly) {
    for (const char* name : {"tagged.flac", "untagged.flac", "tagged.ogg", "tagged.opus",
                             "tagged.oga", "large-comment.ogg"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string path = dir.Copy(std::string("xiph/") + name, name);
        const Bytes original = twtest::ReadBytes(path);
        xiph::TagRegion region;
        ASSERT_TRUE(xiph::CaptureTagRegion(path, ContainerOf(path), &region).ok());
        const auto any = [](const struct stat&) { return true; };
        for (const std::string& title : {std::string("B Title"), std::string(9000, 'g')}) {
            ASSERT_TRUE(SetTitle(path, title).ok());
            ASSERT_TRUE(xiph::RestoreTagRegion(path, ContainerOf(path), region, any).ok());
            EXPECT_TRUE(twtest::ReadBytes(path) == original) << title.size();
        }
        // Refused when the status is not the one expected.
        ASSERT_TRUE(SetTitle(path, "C Title").ok());
        EXPECT_EQ(xiph::RestoreTagRegion(path, ContainerOf(path), region,
                                         [](const struct stat&) { return false; })
                      .result,
                  xiph::Result::FileChanged);
    }
}

// The types of a FLAC file's blocks, through the layer's own parse.
std::vector<int> BlockTypes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    xiph::detail::Reader reader;
    xiph::detail::FlacLayout layout;
    std::vector<int> types;
    if (reader.Load(fd, static_cast<std::uint64_t>(st.st_size)) &&
        xiph::detail::ParseFlac(reader, &layout).ok())
        for (const xiph::detail::FlacBlock& b : layout.blocks)
            types.push_back(b.type);
    ::close(fd);
    return types;
}

// A PICTURE block whose fields do not parse (its MIME type's length runs past its end) is no
// picture: not listed, kept byte for byte by every picture write, and new pictures go after it.
TEST(XiphFlacPictures, ABlockThatDoesNotParseIsKeptAndNotListed) {
    ScratchDir dir;
    const std::string path = dir.Copy("xiph/no-padding.flac", "broken.flac");
    Bytes file = twtest::ReadBytes(path);
    const Bytes broken = {6, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0xFF, 0xFF, 'a', 'b', 'c', 'd'};
    file.insert(file.begin() + 42, broken.begin(), broken.end()); // after STREAMINFO
    twtest::WriteBytes(path, file);
    ASSERT_EQ(BlockTypes(path), (std::vector<int>{0, 6, 4, 1}));
    std::vector<xiph::PictureHead> heads;
    ASSERT_TRUE(xiph::ReadFlacPictures(path, &heads, nullptr).ok());
    EXPECT_TRUE(heads.empty());

    xiph::PictureBlock cover;
    cover.mime = "image/png";
    cover.data.assign(100, 7);
    ASSERT_TRUE(xiph::EditFlacPictures(path, [&](xiph::FlacPictures& p, xiph::Comment&) {
                    p.added.push_back(xiph::PictureBody(cover));
                    return true;
                }).ok());
    EXPECT_EQ(BlockTypes(path), (std::vector<int>{0, 6, 6, 4, 1}));
    const auto holdsBroken = [&] {
        const Bytes now = twtest::ReadBytes(path);
        return std::search(now.begin(), now.end(), broken.begin(), broken.end()) != now.end();
    };
    EXPECT_TRUE(holdsBroken());
    Bytes body;
    ASSERT_TRUE(xiph::ReadFlacPictures(path, &heads, nullptr, 0, &body).ok());
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].dataSize, 100u);
    EXPECT_EQ(body, xiph::PictureBody(cover));

    ASSERT_TRUE(xiph::EditFlacPictures(path, [&](xiph::FlacPictures& p, xiph::Comment&) {
                    for (Bytes& b : p.blocks)
                        b.clear();
                    return true;
                }).ok());
    EXPECT_EQ(BlockTypes(path), (std::vector<int>{0, 6, 4, 1}));
    EXPECT_TRUE(holdsBroken());
    ASSERT_TRUE(xiph::ReadFlacPictures(path, &heads, nullptr).ok());
    EXPECT_TRUE(heads.empty());
}

} // namespace
