// The picture commands of the Cover Art dialog on the fake host: what they ask, what they write,
// the files they name, and what Undo puts back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/file_jobs.h"
#include "fake_host.h"
#include "operations/picture_commands.h"
#include "operations/undo.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/pictures.h"
#include "tags/row_reader.h"

namespace {

using twtest::AddRows;
using twtest::Bytes;
using twtest::FakeHost;
using twtest::ScratchDir;
using Strings = std::vector<std::string>;

// Every picture of the file with its bytes, as "type|mime|description" and the bytes.
struct Shown {
    std::string info;
    Bytes bytes;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> PicturesOf(const std::string& path) {
    std::vector<PictureInfo> infos;
    EXPECT_TRUE(ListPictures(path, &infos).Ok()) << path;
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        Picture p;
        EXPECT_TRUE(ReadPicture(path, i, &p).Ok());
        shown.push_back({std::to_string(p.type) + "|" + p.mime + "|" + p.description, p.bytes});
    }
    return shown;
}

Picture PictureFrom(const Bytes& bytes, int type, const std::string& description) {
    Picture p;
    p.type = type;
    p.description = description;
    p.bytes = bytes;
    return p;
}

TEST(PictureCommands, AddSetsTheFrontCoverOfEverySelectedFileKeepingTheOthersAndUndoPutsItBack) {
    ScratchDir dir;
    const Strings files = {
        dir.Copy("pictures/two-v24.mp3", "a.mp3"), dir.Copy("pictures/two-v23.mp3", "b.mp3"),
        dir.Copy("pictures/two.wma", "c.wma"), dir.Copy("pictures/ordered.flac", "d.flac")};
    std::vector<std::vector<Shown>> before;
    for (const std::string& file : files)
        before.push_back(PicturesOf(file));
    FakeHost fake;
    AddRows(fake, files);
    const Bytes png = twtest::ReadBytes(twtest::Fixture("pictures/back.png"));
    const AddPictureCommand add(PictureFrom(png, kPictureFrontCover, "Front"));

    fake.yes = false;
    add.Run(fake.Host());
    EXPECT_EQ(fake.questions, Strings{"Set the front cover of 4 files?"});
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(PicturesOf(files[i]), before[i]);

    fake.yes = true;
    add.Run(fake.Host());
    EXPECT_EQ(fake.messages, Strings{});
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The picture of that type and description replaced in its place, the back cover kept.
        std::vector<Shown> expected = before[i];
        for (Shown& shown : expected)
            if (shown.info == "3|image/jpeg|Front")
                shown = {"3|image/png|Front", png};
        EXPECT_NE(expected, before[i]);
        EXPECT_EQ(PicturesOf(files[i]), expected) << files[i];
    }
    EXPECT_EQ(fake.waits, 0);
    EXPECT_FALSE(fake.inCommand);

    std::vector<std::vector<Shown>> added;
    for (const std::string& file : files)
        added.push_back(PicturesOf(file));
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(fake.messages, Strings{});
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(PicturesOf(files[i]), before[i]) << files[i];
    // Redo puts the added picture back, the pictures of the WMA and FLAC files included.
    RedoCommand().Run(fake.Host());
    EXPECT_EQ(fake.messages, Strings{});
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(PicturesOf(files[i]), added[i]) << files[i];
}

TEST(PictureCommands, NameTheFilesThatCannotHoldThePictureAndRemoveAllEmptiesTheOthers) {
    ScratchDir dir;
    const std::string mp3 = dir.Copy("pictures/two-v24.mp3", "a.mp3");
    const std::string m4a = dir.Copy("mp4/aac-room.m4a", "b.m4a");
    // (not-mpeg.mp3 is a WAV file, which holds pictures.)
    const std::string garbage = dir.Copy("not-asf.wma", "c.mp3");
    const Bytes m4aBefore = twtest::ReadBytes(m4a);
    FakeHost fake;
    AddRows(fake, {mp3, m4a, garbage});
    // A GIF: ID3 holds it, MP4 does not, and a file of no known format holds nothing.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    AddPictureCommand(PictureFrom(gif, kPictureBackCover, "")).Run(fake.Host());
    EXPECT_EQ(fake.questions, Strings{"Set the back cover of 3 files?"});
    ASSERT_EQ(fake.messages.size(), 1u);
    const std::string& message = fake.messages[0];
    EXPECT_EQ(message.rfind(std::string(kPictureFailureHeading) + " 2 files:\n", 0), 0u) << message;
    EXPECT_NE(message.find("\n" + m4a + ": "), std::string::npos) << message;
    EXPECT_NE(message.find("\n" + garbage + ": "), std::string::npos) << message;
    EXPECT_EQ(message.find(mp3 + ":"), std::string::npos) << message;
    EXPECT_EQ(twtest::ReadBytes(m4a), m4aBefore);
    EXPECT_EQ(PicturesOf(mp3).size(), 3u);

    fake.selected = {0};
    fake.questions.clear();
    RemoveAllPicturesCommand().Run(fake.Host());
    EXPECT_EQ(fake.questions, Strings{"Remove every picture of 1 file?"});
    EXPECT_EQ(PicturesOf(mp3).size(), 0u);
}

TEST(PictureCommands, RemoveNamesAFileWhosePicturesUndoCannotKeepAndGoesOnOnlyWhenTheUserAgrees) {
    ScratchDir dir;
    const std::string file = dir.Copy("pictures/two-v24.mp3", "big.mp3");
    // A picture larger than undo keeps (an MP3's tag region of over 1 MiB).
    Bytes large(1200 * 1024, 0);
    large[0] = 0xFF, large[1] = 0xD8, large[2] = 0xFF;
    ASSERT_TRUE(AddPicture(file, PictureFrom(large, 5, "Booklet")).Ok());
    const std::vector<Shown> before = PicturesOf(file);
    std::vector<PictureInfo> infos;
    ASSERT_TRUE(ListPictures(file, &infos).Ok());
    FakeHost fake;
    AddRows(fake, {file});
    const RemovePictureCommand remove(infos[0]); // the front cover of the current row

    fake.yes = false;
    remove.Run(fake.Host());
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].rfind(std::string(kPictureUndoLimitHeading) + " 1 file:\n\n" +
                                          file + ": the pictures are too large to keep for undo",
                                      0),
              0u)
        << fake.questions[0];
    EXPECT_EQ(PicturesOf(file), before);

    fake.yes = true;
    remove.Run(fake.Host());
    const std::vector<Shown> after = PicturesOf(file);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[2]);
    // Undo names the file it could not put back.
    UndoCommand().Run(fake.Host());
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find(file + ": the pictures are too large to keep for undo"),
              std::string::npos)
        << fake.messages[0];
}

} // namespace

TEST(PictureCommands, ReadTheChangedRowsAudioDetailsAgainAndSoDoTheirUndoAndRedo) {
    ScratchDir dir;
    const Strings files = {dir.Copy("pictures/two-v24.mp3", "a.mp3"),
                           dir.Copy("pictures/two.wma", "b.wma")};
    FakeHost fake;
    AddRows(fake, files);
    std::vector<PictureInfo> shown;
    ASSERT_TRUE(ListPictures(files[0], &shown).Ok());
    const Bytes png = twtest::ReadBytes(twtest::Fixture("pictures/back.png"));
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<bool> changed; // the rows whose file the step changes
        bool detailsShown;         // the Audio info group alone is read again
    };
    const Step steps[] = {
        {"Add",
         [&] { AddPictureCommand(PictureFrom(png, 5, "")).Run(fake.Host()); },
         {true, true},
         true},
        {"Undo", [&] { UndoCommand().Run(fake.Host()); }, {true, true}, false},
        {"Redo", [&] { RedoCommand().Run(fake.Host()); }, {true, true}, false},
        {"Remove", [&] { RemovePictureCommand(shown[0]).Run(fake.Host()); }, {true, false}, true},
        {"Remove All", [&] { RemoveAllPicturesCommand().Run(fake.Host()); }, {true, true}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cells that no file holds: each changed row shows its file's again.
        for (FakeHost::Row& row : fake.rows)
            for (int k = 0; k < kAudioTagFields; ++k)
                row.fields[static_cast<std::size_t>(kEditableTagFields + k)] = "stale";
        const int detailsBefore = fake.detailsShown;
        step.run();
        EXPECT_EQ(fake.messages, Strings{});
        for (std::size_t i = 0; i < files.size(); ++i) {
            TagRow now;
            ASSERT_TRUE(ReadTagRow(files[i], &now).Ok());
            for (int k = 0; k < kAudioTagFields; ++k) {
                const auto field = static_cast<std::size_t>(kEditableTagFields + k);
                EXPECT_EQ(fake.rows[i].fields[field], step.changed[i] ? now.texts[field] : "stale")
                    << files[i] << " " << kTagFields[field].field;
                EXPECT_NE(now.texts[field], "");
            }
        }
        EXPECT_EQ(fake.detailsShown, detailsBefore + (step.detailsShown ? 1 : 0));
    }
}
