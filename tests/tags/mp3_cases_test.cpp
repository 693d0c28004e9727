// MP3 files with tags as other programs write them (byte-built by
// tests/fixtures/make-id3-cases.py) through the window's attribute names and the command-line
// tool: the genre shown, a row written back unchanged, refusals named with their file.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/id3_cases.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;
using twtest::ShellQuote;

// ID3v2.2/2.3 genres: a number in parentheses is the table's name, a refinement after it is
// shown instead, "((" starts a text that begins with "("; other texts as stored.
TEST(Mp3Genre, ParenthesisedGenresShowAsPlayersShowThem) {
    const std::pair<const char*, const char*> cases[] = {{"v23-genre-dance", "Dance"},
                                                         {"v23-genre-rock", "Rock"},
                                                         {"v23-genre-live", "(Live)"},
                                                         {"v23-genre-paren", "(Paren)"},
                                                         {"v23-genre-255", "(255)"},
                                                         {"v23-genre-custom", "(Custom)"},
                                                         {"v22", "Rock"}};
    ScratchDir dir;
    for (const auto& [name, shown] : cases) {
        std::string text;
        EXPECT_EQ(ReadAttributeText(twtest::CopyCase(dir, name), "WM/Genre", &text).status,
                  TagStatus::Ok)
            << name;
        EXPECT_EQ(text, shown) << name;
    }
}

// A row written back with no edit (every field as listed) changes no byte and not the mtime:
// several values, a numeric or refined genre, a comment beside described ones, ID3v1 values.
TEST(Mp3Rows, WrittenBackUnchangedWriteNothing) {
    ScratchDir dir;
    for (const char* name :
         {"v24-multi", "v23-genre-dance", "v23-genre-rock", "v23-genre-paren", "v23-genre-255",
          "v22", "v23-comm-described", "v23-comm-only-described", "v23-utf16-odd", "v23-junk-year",
          "v23-year95", "v24-v1", "v24-zero-size-first", "mid-frame"}) {
        const std::string path = twtest::CopyCase(dir, name);
        const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        const Bytes before = twtest::ReadBytes(path);
        std::vector<ListedAttribute> listed;
        ASSERT_EQ(ListAttributes(path, &listed).status, TagStatus::Ok) << name;
        std::vector<std::pair<std::string, std::string>> row;
        for (const TagField& field : kTagFields) {
            if (field.setter == nullptr)
                continue;
            std::string value;
            for (const ListedAttribute& a : listed)
                if (a.name == field.attribute)
                    value = a.text;
            row.emplace_back(field.attribute, value);
        }
        const TagResult r = WriteAttributeTexts(path, row);
        EXPECT_EQ(r.status, TagStatus::Ok) << name << ": " << r.Error();
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
        EXPECT_EQ(twtest::Stat(path).st_mtim.tv_sec, old[1].tv_sec) << name;
    }
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Tool(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::string command = ShellQuote(TW_TAG_TOOL);
    for (const std::string& a : args)
        command += " " + ShellQuote(a);
    const std::string errFile = dir.PathOf("stderr.txt");
    Outcome o;
    o.out = twtest::Run(command + " 2>" + ShellQuote(errFile), &o.status);
    const Bytes err = twtest::ReadBytes(errFile);
    o.err.assign(err.begin(), err.end());
    std::remove(errFile.c_str());
    return o;
}

// Files that players play are listed and written: junk or a second tag before the audio, a
// cut first frame, tags other libraries write.
TEST(Mp3Tool, ListsAndSetsFilesPlayersPlay) {
    ScratchDir dir;
    for (const char* name : {"junk-before-audio", "tag-after-junk", "two-tags", "mid-frame",
                             "v23-ext", "v24-zero-size-first", "v24-footer-tpos"}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Outcome list = Tool(dir, {"list", path});
        EXPECT_EQ(list.status, 0) << name << ": " << list.err;
        const Outcome set = Tool(dir, {"set", path, "Title", "Via Tool"});
        EXPECT_EQ(set.status, 0) << name << ": " << set.err;
        EXPECT_EQ(set.err, "") << name;
        EXPECT_NE(Tool(dir, {"list", path}).out.find("ID3\t0\tTitle\tSTRING\tVia Tool\n"),
                  std::string::npos)
            << name;
    }
    const std::string ext = twtest::CopyCase(dir, "v23-ext");
    ASSERT_EQ(Tool(dir, {"set", ext, "WM/Genre", "Jazz"}).status, 0);
    const auto m = twtest::MutagenFrames(ext);
    EXPECT_EQ(m.count("frame.APIC:") + m.count("frame.TPE1") + m.count("frame.TALB"), 3u);
    const Outcome info = Tool(dir, {"info", twtest::CopyCase(dir, "info-128")});
    EXPECT_NE(info.out.find("\nBitrate: 128000\n"), std::string::npos) << info.out;
}

// A refusal exits 1 with one line naming the file and the reason; the file stays as it was.
TEST(Mp3Tool, RefusalsNameTheFileAndTheReason) {
    ScratchDir dir;
    for (const auto& [name, version] : {std::pair{"v23-year95", "2.3"}, std::pair{"v22", "2.2"}}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Bytes before = twtest::ReadBytes(path);
        const Outcome o = Tool(dir, {"set", path, "WM/Year", "Spring 1999"});
        EXPECT_EQ(o.status, 1) << name;
        const std::string line = "tagwright-tag: " + path + ": the file's ID3v";
        const std::string reason = " tag holds a year of four digits only\n";
        EXPECT_TRUE(o.err == line + version + reason || o.err == line + "2.2/2.3" + reason)
            << o.err;
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
    }
}

// A tag header with no audio after it: list and set give the same reason.
TEST(Mp3Tool, ListAndSetAgreeOnATagWithoutAudio) {
    ScratchDir dir;
    for (const auto& [name, reason] :
         {std::pair{"damaged-no-audio", "the file's ID3v2 tag is damaged"},
          std::pair{"tag-no-audio", "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, "
                                    "TrueAudio, AIFF or WAV file"}}) {
        const std::string path = twtest::CopyCase(dir, name);
        const Bytes before = twtest::ReadBytes(path);
        const Outcome list = Tool(dir, {"list", path});
        const Outcome set = Tool(dir, {"set", path, "Title", "x"});
        EXPECT_EQ(list.status, 1) << name;
        EXPECT_EQ(set.status, 1) << name;
        EXPECT_EQ(list.err, set.err) << name;
        EXPECT_EQ(list.err, "tagwright-tag: " + path + ": " + reason + "\n");
        EXPECT_TRUE(twtest::ReadBytes(path) == before) << name;
    }
}

} // namespace

// The picture frames are listed after the fields as binary items, each with its body as stored
// (in the resynchronised bytes of an unsynchronised tag), as a WAV file's ID3 chunk lists them.
TEST(Mp3Tool, ListsThePictureFramesWithTheirBodiesAsAWavFileDoes) {
    ScratchDir dir;
    const Bytes front = twtest::ReadBytes(twtest::Fixture("pictures/front.jpg"));
    const Bytes back = twtest::ReadBytes(twtest::Fixture("pictures/back.png"));
    const auto body = [](const std::string& head, const Bytes& data) {
        std::string hex;
        for (const unsigned char b : head + std::string(data.begin(), data.end()))
            hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 0xF];
        return hex;
    };
    using namespace std::string_literals;
    struct Case {
        const char* file;
        const char* id;
        std::vector<std::string> bodies; // in the tag's order, hex
    };
    const Case cases[] = {
        {"two-v24.mp3",
         "APIC",
         {body("\x03image/png\0\x04"
               "Back\0"s,
               back),
          body("\x03image/jpeg\0\x03"
               "Front\0"s,
               front)}},
        {"two-v22.mp3",
         "PIC",
         {body("\0JPG\x03"
               "Front\0"s,
               front),
          body("\0PNG\x04"
               "Back\0"s,
               back)}},
        {"unsync-v23.mp3",
         "APIC",
         {body("\0image/jpeg\0\x03"
               "Front\0"s,
               front)}},
    };
    // The listed frames of that name, each as "place|type|value" (hex in JSON).
    const auto listed = [&](const std::string& path, const std::string& id) {
        const Outcome o = Tool(dir, {"list", "--json", path});
        EXPECT_EQ(o.status, 0) << o.err;
        std::vector<std::string> items;
        const std::string key = "\"name\": \"" + id + "\", \"type\": ";
        for (std::size_t at = o.out.find(key); at != std::string::npos;
             at = o.out.find(key, at + 1)) {
            const std::size_t place = o.out.rfind("{\"place\": \"", at) + 11;
            const std::size_t end = o.out.find('}', at);
            items.push_back(o.out.substr(place, o.out.find('"', place) - place) + "|" +
                            o.out.substr(at + key.size(), end - at - key.size()));
        }
        return items;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> expected;
        for (const std::string& hex : c.bodies)
            expected.push_back("ID3|\"BINARY\", \"value\": \"" + hex + "\"");
        const std::string path = twtest::Fixture("pictures/"s + c.file);
        EXPECT_EQ(listed(path, c.id), expected);
        // The text listing gives each one's size, after the fields.
        const std::string text = Tool(dir, {"list", path}).out;
        std::size_t last = text.find("ID3\t0\tTitle\tSTRING\t");
        for (const std::string& hex : c.bodies) {
            const std::string line =
                "ID3\t0\t"s + c.id + "\tBINARY\t(" + std::to_string(hex.size() / 2) + " bytes)\n";
            const std::size_t at = text.find(line, last + 1);
            EXPECT_NE(at, std::string::npos) << line << text;
            last = at;
        }
    }
    // Two WAV and MP3 files tagged alike list their pictures alike.
    EXPECT_EQ(listed(twtest::Fixture("pictures/two.wav"), "APIC"),
              listed(twtest::Fixture("pictures/two-v24.mp3"), "APIC"));
}
