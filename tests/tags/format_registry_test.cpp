// The formats of the tag layer through its registry: a file's content picks its format, whatever
// its name says, and a format registered later is reached by every caller of the tag layer as
// the built-in ones are, without a change to any of them.
#include "tags/format_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filelist/folder_scanner.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/pictures.h"
#include "tags/row_reader.h"
#include "tags/tag_snapshot.h"
#include "tags/write_journal.h"

namespace {

using twtest::ScratchDir;

// The name of the format that answers for a file (reading its row), or "" for none.
std::string FormatOf(const std::string& path) {
    FileFormat* chosen = nullptr;
    TagRow row;
    ForFileFormat(
        path, [&](FileFormat& f) { return f.ReadRow(path, &row); }, &chosen);
    return chosen ? chosen->Name() : "";
}

TEST(FormatRegistry, PicksTheFormatByContentWhateverTheName) {
    ScratchDir dir;
    const struct {
        std::string path;
        const char* format;
    } cases[] = {
        {dir.Copy("plain.wma"), "ASF"},
        {dir.Copy("v23.mp3"), "MP3"},
        {dir.Copy("mutagen-tagged.wma", "wma named.mp3"), "ASF"},
        {dir.Copy("v24.mp3", "mp3 named.wma"), "MP3"},
        {dir.Copy("not-mpeg.mp3", "wav named.wma"), "WAV/AIFF"},
        {dir.Copy("not-asf.wma", "neither.mp3"), ""},
        {dir.Copy("ape/tagged.wv"), "APE"},
        {dir.Copy("ape/id3v2.tta", "tta behind id3v2 named.mp3"), "APE"},
        {dir.Copy("ape/id3v2.mpc", "musepack behind id3v2 named.mp3"), "APE"},
        {dir.Copy("ape/mpeg-inside.tta", "mpeg frames inside tta named.mp3"), "APE"},
        {dir.Copy("v23.mp3", "mp3 named.wv"), "MP3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FormatOf(c.path), c.format);
        TagSnapshot snapshot;
        const TagResult captured = CaptureTags(c.path, &snapshot);
        EXPECT_EQ(snapshot.FormatName(), c.format);
        if (*c.format == '\0') {
            EXPECT_EQ(captured.status, TagStatus::UnsupportedFormat);
            EXPECT_EQ(captured.Error(), "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, "
                                        "TrueAudio, AIFF or WAV file");
            std::string text = "stale";
            EXPECT_EQ(ReadAttributeText(c.path, "Title", &text).status,
                      TagStatus::UnsupportedFormat);
            EXPECT_EQ(text, "");
            EXPECT_EQ(CMediaTagAccess().SetTitle(c.path, "x").Error(),
                      "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or "
                      "WAV file");
        } else {
            EXPECT_TRUE(captured.Ok()) << captured.Error();
        }
    }
    // A misnamed file's tags are its format's: the .mp3-named WMA shows its ASF title.
    EXPECT_EQ(CMediaTagAccess().GetTitle(cases[2].path), "Harbour Lights");
}

// A format of the tests' own: a file that starts with "FAKETAGS\n", then a line "name=value" per
// attribute. It counts the files it was asked about, so that the order of the formats shows.
class FakeFormat final : public FileFormat {
public:
    static constexpr char kMagic[] = "FAKETAGS\n";
    static constexpr std::uint64_t kFileSize = 1234; // what it tells of every file

    const char* Name() const override { return "FAKE"; }
    bool NameSuggests(std::string_view path) const override { return path.ends_with(".fake"); }

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        const auto found = values.find(name);
        if (found == values.end())
            return TagFailure(TagStatus::NotFound);
        *text = found->second;
        return {};
    }
    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }
    TagResult ReadRow(const std::string& path, TagRow* row) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        for (int i = 0; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = values[kTagFields[i].attribute];
        row->audio = AudioInfo{};
        row->audio->fileSize = kFileSize;
        return {};
    }
    TagResult WriteTexts(const std::string& path, const TagTexts& texts,
                         safe_write::FileOps*) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        for (const auto& [name, value] : texts) {
            if (name == "Duration")
                return {TagStatus::ReadOnly, "a fake file's length is its own", 0};
            values[name] = value;
        }
        Store(path, values);
        return {};
    }
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        for (const auto& [name, value] : values) {
            ListedAttribute a;
            a.place = "FAKE";
            a.name = name;
            a.type = "STRING";
            a.text = value;
            attributes->push_back(a);
        }
        return {};
    }
    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        details->audio.fileSize = kFileSize;
        return {};
    }
    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        auto captured = std::make_shared<Captured>();
        if (!Load(path, &captured->values))
            return TagFailure(TagStatus::UnsupportedFormat);
        *capture = captured;
        return {};
    }
    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps*) override {
        FileStamp now;
        if (!StampFile(path, &now) || !(now == expected))
            return TagFailure(TagStatus::FileChanged);
        Store(path, static_cast<const Captured&>(capture).values);
        return {};
    }
    TagResult Remove(const std::string& path, safe_write::FileOps*) override {
        std::map<std::string, std::string> values;
        if (!Load(path, &values))
            return TagFailure(TagStatus::UnsupportedFormat);
        Store(path, {});
        return {};
    }

    int asked = 0; // calls, whether the file was of this format or not

private:
    struct Captured : FormatCapture {
        std::map<std::string, std::string> values;
        std::size_t Bytes() const override {
            std::size_t bytes = 0;
            for (const auto& [name, value] : values)
                bytes += name.size() + value.size();
            return bytes;
        }
    };

    bool Load(const std::string& path, std::map<std::string, std::string>* values) {
        ++asked;
        const std::string bytes = twtest::ReadAll(path);
        if (!bytes.starts_with(kMagic))
            return false;
        std::istringstream lines(bytes.substr(sizeof kMagic - 1));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            (*values)[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return true;
    }
    static void Store(const std::string& path, const std::map<std::string, std::string>& values) {
        std::string bytes = kMagic;
        for (const auto& [name, value] : values)
            bytes += name + "=" + value + "\n";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST(FormatRegistry, AFormatRegisteredLaterIsReachedByEveryCaller) {
    ScratchDir dir;
    const std::string fake = dir.Write("song.fake", "FAKETAGS\nTitle=Fake Title\nWM/Genre=Jazz\n");
    // Listed by the scan by its name, read by its content.
    const std::string listed = dir.Write("named.wma", "FAKETAGS\nAuthor=Someone\n");
    FakeFormat format;
    {
        FormatRegistration registration(format);
        CMediaTagAccess access;
        EXPECT_EQ(access.GetTitle(fake), "Fake Title");
        EXPECT_EQ(access.GetGenre(fake), "Jazz");
        EXPECT_EQ(access.GetArtist(fake), "");

        // A write through a setter, noted in the thread's journal like any other.
        {
            WriteJournal journal;
            EXPECT_TRUE(access.SetArtist(fake, "New Artist").Ok());
            EXPECT_TRUE(access.SetTrack(fake, "7").Ok());
        }
        EXPECT_EQ(access.GetArtist(fake), "New Artist");
        EXPECT_EQ(access.GetTrack(fake), "7");
        // The format's own words for a refusal reach the message.
        EXPECT_EQ(WriteAttributeText(fake, "Duration", "1").Error(),
                  "a fake file's length is its own");

        TagRow row;
        ASSERT_TRUE(ReadTagRow(fake, &row).Ok());
        EXPECT_EQ(row.texts[0], "Fake Title");
        ASSERT_TRUE(row.audio.has_value());
        EXPECT_EQ(row.audio->fileSize, FakeFormat::kFileSize);
        FileDetails details;
        ASSERT_TRUE(ReadFileDetails(fake, &details).Ok());
        EXPECT_EQ(details.audio.fileSize, FakeFormat::kFileSize);
        EXPECT_FALSE(details.header.has_value());

        std::vector<ListedAttribute> attributes;
        ASSERT_TRUE(ListAttributes(fake, &attributes).Ok());
        EXPECT_EQ(attributes.size(), 5u); // Author, Title, WM/Genre, WM/Track, WM/TrackNumber

        // Undo: capture, change, put back; Remove Tags.
        TagSnapshot snapshot;
        ASSERT_TRUE(CaptureTags(fake, &snapshot).Ok());
        EXPECT_EQ(snapshot.FormatName(), "FAKE");
        EXPECT_TRUE(access.SetTitle(fake, "Changed").Ok());
        FileStamp stamp;
        ASSERT_TRUE(StampFile(fake, &stamp));
        EXPECT_TRUE(RestoreTags(fake, snapshot, stamp).Ok());
        EXPECT_EQ(access.GetTitle(fake), "Fake Title");
        EXPECT_TRUE(RemoveTags(fake).Ok());
        EXPECT_EQ(access.GetTitle(fake), "");

        // A format that keeps no pictures answers for its own files: not of pictures.
        std::vector<PictureInfo> pictures;
        EXPECT_EQ(ListPictures(fake, &pictures).status, TagStatus::Unsupported);
        const std::string jpeg = "\xFF\xD8\xFF\xE0";
        Picture cover;
        cover.bytes.assign(jpeg.begin(), jpeg.end());
        const std::string before = twtest::ReadAll(fake);
        EXPECT_EQ(AddPicture(fake, cover).status, TagStatus::Unsupported);
        EXPECT_EQ(twtest::ReadAll(fake), before);

        // The scan of the window's file list reads its rows through the registry too.
        CFolderScanner scanner(1);
        scanner.m_strFolder = dir.Path();
        scanner.BeginReadPass();
        std::vector<ScanRow> rows;
        for (ScanRow r; scanner.NextStep(&r) != ScanStep::Done;) {
            if (!r.path.empty())
                rows.push_back(r);
            r = ScanRow();
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].path, listed);
        EXPECT_EQ(rows[0].tags.texts[1], "Someone");

        // A name the fake suggests is asked of it first: one question. Any other file is asked
        // of it only after the built-in formats, and a WMA or MP3 never reaches it.
        format.asked = 0;
        access.GetTitle(fake);
        EXPECT_EQ(format.asked, 1);
        EXPECT_EQ(access.GetTitle(dir.Copy("plain.wma", "plain.mp3")), "");
        EXPECT_EQ(format.asked, 1);
        EXPECT_EQ(access.GetTitle(dir.Copy("v23.mp3", "v23.fake")), "Morning Light \u00e9\u00e8");
        EXPECT_EQ(format.asked, 2); // the MP3 named .fake, first
        EXPECT_EQ(access.GetTitle(dir.Copy("not-asf.wma", "neither.wma")), "");
        EXPECT_EQ(format.asked, 3); // a file of no format: the fake is asked last
    }
    // Gone with its registration: a file of no known format again.
    TagRow row;
    EXPECT_EQ(ReadTagRow(fake, &row).status, TagStatus::UnsupportedFormat);
    EXPECT_EQ(format.asked, 3);
}

} // namespace
