// Each command over the file list run on a fake fake (fake_host.h), without a window: what it does
// to the files, the rows and the fields, what it asks and says, and what Undo then puts back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/file_jobs.h"
#include "commands/undo_record.h"
#include "fake_host.h"
#include "filelist/scan.h"
#include "naming/not_renamed.h"
#include "naming/rename_files.h"
#include "naming/tag_from_names.h"
#include "operations/clean_names.h"
#include "operations/field_case.h"
#include "operations/lookup_write.h"
#include "operations/remove_tags.h"
#include "operations/undo.h"
#include "operations/write_tags.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/row_reader.h"

namespace {

using twtest::AddRows;
using twtest::FakeHost;
using twtest::FieldOf;
using twtest::kWriteOrder;
using twtest::ScratchDir;
using twtest::TagOf;
using Strings = std::vector<std::string>;

bool Exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// The wait cursor and the command progress are each ended as often as they were begun.
void ExpectSettled(const FakeHost& fake) {
    EXPECT_EQ(fake.waits, 0);
    EXPECT_FALSE(fake.inCommand);
}

TEST(WriteTagsCommand, WritesTheFieldsThatTakePartToAnAsfAndAnMp3FileAndReadsTheRowsBack) {
    ScratchDir dir;
    const std::string wma = dir.Copy("plain.wma", "a.wma");
    const std::string mp3 = dir.Copy("v23.mp3", "b.mp3");
    const std::string albumBefore = TagOf(mp3, "Album");
    FakeHost fake;
    AddRows(fake, {wma, mp3});
    fake.fields[FieldOf("Title")] = "Written Title";
    fake.fields[FieldOf("Artist")] = "Written Artist";
    fake.fields[FieldOf("Album")] = "Not Written";
    fake.takesPart.fill(false);
    fake.takesPart[FieldOf("Title")] = fake.takesPart[FieldOf("Artist")] = true;

    WriteTagsCommand(kWriteOrder).Run(fake.Host());

    for (const std::string& file : {wma, mp3}) {
        EXPECT_EQ(TagOf(file, "Title"), "Written Title") << file;
        EXPECT_EQ(TagOf(file, "Artist"), "Written Artist") << file;
    }
    EXPECT_EQ(TagOf(mp3, "Album"), albumBefore);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(fake.FieldCell(row, FieldOf("Title")), "Written Title");
        EXPECT_EQ(fake.FieldCell(row, FieldOf("Artist")), "Written Artist");
    }
    EXPECT_EQ(fake.messages, Strings{});
    EXPECT_EQ(fake.questions, Strings{});
    EXPECT_EQ(fake.commands, 1);
    EXPECT_EQ(fake.shownRows, std::vector<int>{0});
    EXPECT_TRUE(fake.undo.CanUndo());
    ExpectSettled(fake);
}

TEST(WriteTagsCommand, AsksAboutUnchangedFieldsThatDifferAndHoldsThemBackOnNoOrStopsOnCancel) {
    ScratchDir dir;
    const std::string a = dir.Sample("a.wma", twtest::kSampleMorningLight);
    const std::string b = dir.Sample("b.wma", twtest::kSampleSeventh);
    const std::string albumA = TagOf(a, "Album");
    ASSERT_NE(albumA, TagOf(b, "Album"));
    FakeHost fake;
    AddRows(fake, {a, b});
    fake.takesPart.fill(false);
    fake.takesPart[FieldOf("Title")] = fake.takesPart[FieldOf("Album")] = true;
    fake.fields[FieldOf("Title")] = "Both";
    fake.fields[FieldOf("Album")] = albumA;
    fake.asFilled[FieldOf("Album")] = true; // as the first row filled it

    fake.answer = FakeHost::Answer::Cancel;
    WriteTagsCommand(kWriteOrder).Run(fake.Host());
    EXPECT_EQ(fake.questions,
              Strings{"Album differs among the 2 selected files and was not changed. Write it to "
                      "all 2 files too?"});
    EXPECT_NE(TagOf(a, "Title"), "Both");
    EXPECT_EQ(fake.commands, 0);
    EXPECT_FALSE(fake.undo.CanUndo());

    fake.answer = FakeHost::Answer::No;
    WriteTagsCommand(kWriteOrder).Run(fake.Host());
    EXPECT_EQ(TagOf(a, "Title"), "Both");
    EXPECT_EQ(TagOf(b, "Title"), "Both");
    EXPECT_NE(TagOf(b, "Album"), albumA);
    ExpectSettled(fake);
}

TEST(WriteTagsCommand, NamesTheFilesItCouldNotWriteInOneMessage) {
    ScratchDir dir;
    const std::string good = dir.Copy("plain.wma", "good.wma");
    const std::string bad = dir.Write("bad.wma", "not a media file");
    FakeHost fake;
    AddRows(fake, {good, bad});
    fake.fields[FieldOf("Title")] = "T";
    WriteTagsCommand(kWriteOrder).Run(fake.Host());
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].rfind(std::string(kWriteFailureHeading) + " 1 file:", 0), 0u)
        << fake.messages[0];
    EXPECT_NE(fake.messages[0].find(bad), std::string::npos);
    EXPECT_EQ(TagOf(good, "Title"), "T");
}

// The editable tags of a file, in field order, as the tag layer reads them.
Strings EditableTags(const std::string& file) {
    Strings tags;
    for (int field = 0; field < kEditableTagFields; ++field)
        tags.push_back(TagOf(file, kTagFields[field].field));
    return tags;
}

TEST(LookupWriteCommand, WritesEachFilesOwnFieldsNamesTheFailuresAndOneUndoPutsAllBack) {
    ScratchDir dir;
    const std::string wma = dir.Sample("a.wma", twtest::kSampleMorningLight);
    const std::string mp3 = dir.Copy("v23.mp3", "b.mp3");
    const std::string bad = dir.Write("bad.wma", "not a media file");
    const std::string untouched = dir.Sample("d.wma", twtest::kSampleSeventh);
    const Strings paths = {wma, mp3, bad, untouched};
    std::vector<Strings> before;
    for (const std::string& path : paths)
        before.push_back(EditableTags(path));
    const twtest::Bytes untouchedBytes = twtest::ReadBytes(untouched);
    const std::string notListed = dir.Path() + "/not-listed.wma";
    FakeHost fake;
    AddRows(fake, paths);
    fake.current = 1;

    // Nothing accepted: nothing begins, and the last undo record stays as it was.
    LookupWriteCommand({}, kWriteOrder).Run(fake.Host());
    EXPECT_EQ(fake.commands, 0);
    EXPECT_FALSE(fake.undo.CanUndo());

    // Each file its own texts; the Genre in a field order where it comes before the Track.
    const std::vector<LookupFileWrite> writes = {
        {wma, {{FieldOf("Track"), "1/4"}, {FieldOf("Title"), "Lookup Title"}}},
        {mp3,
         {{FieldOf("Artist"), "Lookup Artist"},
          {FieldOf("Year"), "2001"},
          {FieldOf("Genre"), "Folk"}}},
        {bad, {{FieldOf("Title"), "Never"}}},
        {notListed, {{FieldOf("Title"), "Never"}}},
    };
    LookupWriteCommand(writes, kWriteOrder).Run(fake.Host());

    Strings wmaAfter = before[0];
    wmaAfter[FieldOf("Title")] = "Lookup Title";
    wmaAfter[FieldOf("Track")] = "1/4";
    Strings mp3After = before[1];
    mp3After[FieldOf("Artist")] = "Lookup Artist";
    mp3After[FieldOf("Year")] = "2001";
    mp3After[FieldOf("Genre")] = "Folk";
    EXPECT_EQ(EditableTags(wma), wmaAfter);
    EXPECT_EQ(EditableTags(mp3), mp3After);
    EXPECT_EQ(twtest::ReadBytes(untouched), untouchedBytes);
    // The written rows are read back; the others keep their cells.
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Title")), "Lookup Title");
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Track")), "1/4");
    EXPECT_EQ(fake.FieldCell(1, FieldOf("Artist")), "Lookup Artist");
    EXPECT_EQ(fake.FieldCell(3, FieldOf("Title")), before[3][FieldOf("Title")]);
    EXPECT_EQ(fake.RowCount(), 4);
    EXPECT_EQ(fake.shownRows, std::vector<int>{1});
    // The file that could not be written and the one the list does not show, in one message.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].rfind(std::string(kWriteFailureHeading) + " 2 files:", 0), 0u)
        << fake.messages[0];
    EXPECT_NE(fake.messages[0].find(bad + ": "), std::string::npos) << fake.messages[0];
    EXPECT_NE(fake.messages[0].find(notListed + ": " + kNotListedReason), std::string::npos)
        << fake.messages[0];
    EXPECT_FALSE(Exists(notListed));
    EXPECT_EQ(fake.commands, 1);
    ExpectSettled(fake);

    // One Undo puts back every file the write changed, and their rows.
    fake.messages.clear();
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(EditableTags(wma), before[0]);
    EXPECT_EQ(EditableTags(mp3), before[1]);
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Title")), before[0][FieldOf("Title")]);
    EXPECT_EQ(fake.FieldCell(1, FieldOf("Artist")), before[1][FieldOf("Artist")]);
    EXPECT_EQ(twtest::ReadBytes(untouched), untouchedBytes);
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(fake.statuses.back(), kNothingToUndoStatus);
    ExpectSettled(fake);
}

TEST(TagFromNamesCommand, WritesTheNamesPiecesAndTheFieldsOutsideTheRule) {
    ScratchDir dir;
    const std::string file = dir.Copy("plain.wma", "Some Artist - Some Title.wma");
    const NamingRule rule{{"<Artist>", "<Title>"}, " - "};
    // What the name gives, without a write.
    const auto pieces = FieldsFromName(rule, file);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_STREQ(pieces[0].field->tag->field, "Artist");
    EXPECT_EQ(pieces[0].text, "Some Artist");
    EXPECT_STREQ(pieces[1].field->tag->field, "Title");
    EXPECT_EQ(pieces[1].text, "Some Title");
    EXPECT_NE(TagOf(file, "Artist"), "Some Artist");

    FakeHost fake;
    AddRows(fake, {file});
    fake.takesPart.fill(false);
    fake.takesPart[FieldOf("Album")] = true;
    fake.fields[FieldOf("Album")] = "From The Field";
    TagFromNamesCommand(rule, kWriteOrder).Run(fake.Host());

    EXPECT_EQ(TagOf(file, "Artist"), "Some Artist");
    EXPECT_EQ(TagOf(file, "Title"), "Some Title");
    EXPECT_EQ(TagOf(file, "Album"), "From The Field");
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Artist")), "Some Artist");
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Album")), "From The Field");
    EXPECT_EQ(fake.messages, Strings{});
    EXPECT_TRUE(fake.undo.CanUndo());
    ExpectSettled(fake);
}

TEST(RenameFilesCommand, RenamesByTheRuleAndNamesTheRowsThatBuildNoName) {
    ScratchDir dir;
    const std::string named = dir.Copy("plain.wma", "one.wma");
    const std::string empty = dir.Copy("plain.wma", "two.wma");
    FakeHost fake;
    AddRows(fake, {named, empty});
    for (int row = 0; row < 2; ++row) {
        for (const char* field : {"Artist", "Title", "Track"})
            fake.SetFieldCell(row, FieldOf(field), "");
    }
    fake.SetFieldCell(0, FieldOf("Artist"), "Band");
    fake.SetFieldCell(0, FieldOf("Title"), "Song");
    fake.SetFieldCell(0, FieldOf("Track"), "3/9");
    const NamingRule rule{{"<Track>", "<Artist>", "<Title>"}, " - ", true};

    // What renaming would do, before anything is renamed.
    EXPECT_EQ(NewPathOfRow(fake.Host(), rule, 0).path, dir.PathOf("003 - Band - Song.wma"));
    const RenamedPath none = NewPathOfRow(fake.Host(), rule, 1);
    EXPECT_EQ(none.path, "");
    EXPECT_STREQ(none.whyNot, kNoNameReason);
    EXPECT_TRUE(Exists(named));

    RenameFilesCommand(rule).Run(fake.Host());

    EXPECT_FALSE(Exists(named));
    EXPECT_TRUE(Exists(dir.PathOf("003 - Band - Song.wma")));
    EXPECT_TRUE(Exists(empty));
    EXPECT_EQ(fake.Cell(0, kColFileName), "003 - Band - Song.wma");
    EXPECT_EQ(fake.Cell(0, kColFilePath), dir.PathOf("003 - Band - Song.wma"));
    EXPECT_EQ(fake.path, dir.PathOf("003 - Band - Song.wma"));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find(empty + ": " + kNoNameReason), std::string::npos)
        << fake.messages[0];
    EXPECT_TRUE(fake.undo.CanUndo());
    ExpectSettled(fake);
}

TEST(CleanFilenamesCommand, RenamesEachFileToItsCleanedNameAndCountsWhatAStopLeftOut) {
    ScratchDir dir;
    const std::string first = dir.Copy("plain.wma", "my_first%20SONG.wma");
    const std::string second = dir.Copy("plain.wma", "second_one.wma");
    EXPECT_EQ(CleanedPath(first), dir.PathOf("My First Song.wma"));
    FakeHost fake;
    AddRows(fake, {first, second});
    // Escape as the first file is handled: the second is not attempted.
    fake.onFileJobStart = [&](const std::string&) { fake.Stop(); };

    CleanFilenamesCommand().Run(fake.Host());

    EXPECT_TRUE(Exists(dir.PathOf("My First Song.wma")));
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(fake.Cell(0, kColFileName), "My First Song.wma");
    EXPECT_EQ(fake.Cell(1, kColFileName), "second_one.wma");
    EXPECT_EQ(fake.messages,
              Strings{"1 selected file was not attempted: the command was stopped."});
    ExpectSettled(fake);
}

TEST(CorrectCaseCommand, CorrectsTheGivenFieldsOnly) {
    FakeHost fake;
    fake.fields[FieldOf("Title")] = "  the_TITLE%20here ";
    fake.fields[FieldOf("Year")] = "nineteen eighty";
    const std::size_t fields[] = {FieldOf("Title")};
    CorrectCaseCommand(fields).Run(fake.Host());
    EXPECT_EQ(fake.fields[FieldOf("Title")], "The Title Here");
    EXPECT_EQ(fake.fields[FieldOf("Year")], "nineteen eighty");
}

TEST(RemoveTagsCommand, RemovesTheTagsOnlyWhenTheUserAgrees) {
    ScratchDir dir;
    const std::string file = dir.Sample("tagged.wma", twtest::kSampleMorningLight);
    const std::string title = TagOf(file, "Title");
    ASSERT_NE(title, "");
    FakeHost fake;
    AddRows(fake, {file});

    fake.yes = false;
    RemoveTagsCommand().Run(fake.Host());
    EXPECT_EQ(fake.questions, Strings{"Remove the tags of 1 file?"});
    EXPECT_EQ(TagOf(file, "Title"), title);

    fake.yes = true;
    RemoveTagsCommand().Run(fake.Host());
    EXPECT_EQ(TagOf(file, "Title"), "");
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Title")), "");
    EXPECT_EQ(fake.messages, Strings{});
    EXPECT_TRUE(fake.undo.CanUndo());
    ExpectSettled(fake);
}

TEST(UndoCommand, PutsBackWhatWriteTagsAndARenameChangedThenHasNothingLeft) {
    ScratchDir dir;
    const std::string file = dir.Sample("a.wma", twtest::kSampleMorningLight);
    const std::string title = TagOf(file, "Title");
    FakeHost fake;
    AddRows(fake, {file});
    fake.takesPart.fill(false);
    fake.takesPart[FieldOf("Title")] = true;
    fake.fields[FieldOf("Title")] = "Changed";
    WriteTagsCommand(kWriteOrder).Run(fake.Host());
    ASSERT_EQ(TagOf(file, "Title"), "Changed");

    UndoCommand().Run(fake.Host());
    EXPECT_EQ(TagOf(file, "Title"), title);
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Title")), title);
    EXPECT_EQ(fake.messages, Strings{});

    CleanFilenamesCommand().Run(fake.Host());
    const std::string cleaned = fake.Cell(0, kColFilePath);
    ASSERT_NE(cleaned, file);
    UndoCommand().Run(fake.Host());
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(Exists(cleaned));
    EXPECT_EQ(fake.Cell(0, kColFilePath), file);

    UndoCommand().Run(fake.Host());
    EXPECT_EQ(fake.statuses.back(), kNothingToUndoStatus);
    ExpectSettled(fake);
}

TEST(FolderScan, ListsTheFolderIntoTheHostWithItsProgressAndStatus) {
    ScratchDir dir;
    dir.Sample("a.wma", twtest::kSampleMorningLight);
    dir.Copy("v23.mp3", "b.mp3");
    dir.Write("notes.txt", "not listed");
    dir.Folder("sub");
    dir.Copy("plain.wma", "sub/c.wma");
    CFolderScanner scanner;
    scanner.m_strFolder = dir.Path();
    scanner.m_bRecurse = 0;
    FakeHost fake;

    FolderScan(scanner).Run(fake.Host());

    Strings names;
    for (int row = 0; row < fake.RowCount(); ++row)
        names.push_back(fake.Cell(row, kColFileName));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"a.wma", "b.mp3"}));
    for (int row = 0; row < fake.RowCount(); ++row) {
        const std::string path = fake.Cell(row, kColFilePath);
        EXPECT_EQ(fake.FieldCell(row, FieldOf("Title")), TagOf(path, "Title"));
    }
    EXPECT_EQ(fake.scanCounts, 1);
    EXPECT_EQ(fake.rowsRead, 2);
    EXPECT_EQ(fake.progressUpper, 2);
    EXPECT_EQ(fake.steps, 2);
    EXPECT_GT(fake.scanPumps, 0);
    EXPECT_EQ(fake.percent, "100%");
    EXPECT_EQ(fake.statuses.back(), "Status: 2 Files");
    EXPECT_EQ(scanner.m_strFolder, dir.Path());
    EXPECT_EQ(scanner.m_bScanning, 0);
}

} // namespace
