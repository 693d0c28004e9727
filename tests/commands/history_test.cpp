// The undo history on a fake host, without a window: every command undone and redone several
// steps deep on an ASF and an MP3 file, a redo refused after another program changed the file,
// the redoable steps dropped by a new command and the oldest steps by the memory budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/undo_record.h"
#include "fake_host.h"
#include "filelist/scan.h"
#include "naming/not_renamed.h"
#include "naming/preview.h"
#include "naming/rename_files.h"
#include "naming/tag_from_names.h"
#include "operations/clean_names.h"
#include "operations/remove_tags.h"
#include "operations/undo.h"
#include "operations/write_tags.h"
#include "platform/fs/fs.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

namespace {

using twtest::AddRows;
using twtest::Exists;
using twtest::FakeHost;
using twtest::FieldOf;
using twtest::kWriteOrder;
using twtest::ScratchDir;
using twtest::TagOf;
using Strings = std::vector<std::string>;

// The folder as the tag layer lists it: each file's name, then every attribute it holds with
// its place, type and bytes, files in name order.
std::string Listing(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.PathOf("")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += "== " + name + "\n";
        std::vector<ListedAttribute> listed;
        ListAttributes(dir.PathOf(name), &listed);
        for (const ListedAttribute& a : listed) {
            text += a.place + "|" + std::to_string(a.stream) + "|" + a.name + "|" + a.type + "|" +
                    a.text + "|";
            for (std::uint8_t b : a.bytes)
                text += std::to_string(b) + ",";
            text += "\n";
        }
    }
    return text;
}

void WriteField(FakeHost& fake, const char* field, const std::string& text) {
    fake.takesPart.fill(false);
    fake.takesPart[FieldOf(field)] = true;
    fake.fields[FieldOf(field)] = text;
    WriteTagsCommand(kWriteOrder).Run(fake.Host());
}

TEST(UndoHistory, UndoesAndRedoesEveryCommandFiveStepsDeepOnWmaAndMp3) {
    ScratchDir dir;
    const std::string wma = dir.Sample("band_x - song_y.wma", twtest::kSampleMorningLight);
    const std::string mp3 = dir.Copy("v24.mp3", "group_z - tune_w.mp3");
    FakeHost fake;
    AddRows(fake, {wma, mp3});
    const NamingRule fromNames{{"<Artist>", "<Title>"}, " - "};
    const NamingRule rename{{"<Title>", "<Artist>"}, " - "};

    std::vector<std::string> states{Listing(dir)};
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"Write Tags", [&] { WriteField(fake, "Album", "Written Album"); }},
        {"Tags from Names",
         [&] {
             fake.takesPart.fill(false);
             TagFromNamesCommand(fromNames, kWriteOrder).Run(fake.Host());
         }},
        {"Rename Files", [&] { RenameFilesCommand(rename).Run(fake.Host()); }},
        {"Clean Filenames", [&] { CleanFilenamesCommand().Run(fake.Host()); }},
        {"Remove Tags", [&] { RemoveTagsCommand().Run(fake.Host()); }},
    };
    for (const auto& [name, run] : commands) {
        run();
        states.push_back(Listing(dir));
        ASSERT_NE(states.back(), states[states.size() - 2]) << name << " changed nothing";
        ASSERT_EQ(fake.undo.NextStep(UndoDirection::Undo)->name, name);
        EXPECT_EQ(StepLabel(*fake.undo.NextStep(UndoDirection::Undo)),
                  std::string(name) + " (2 files)");
    }
    ASSERT_EQ(fake.messages, Strings{});
    EXPECT_TRUE(Exists(dir.PathOf("Song Y - Band X.wma")));

    for (std::size_t k = commands.size(); k-- > 0;) {
        UndoCommand().Run(fake.Host());
        EXPECT_EQ(Listing(dir), states[k]) << "undo of " << commands[k].first
                                           << (fake.messages.empty() ? "" : fake.messages.back());
        ASSERT_EQ(fake.undo.NextStep(UndoDirection::Redo)->name, commands[k].first);
    }
    EXPECT_FALSE(fake.undo.CanUndo());
    EXPECT_EQ(fake.Cell(0, kColFilePath), wma);
    EXPECT_EQ(fake.FieldCell(0, FieldOf("Album")), TagOf(wma, "Album"));
    for (std::size_t k = 0; k < commands.size(); ++k) {
        RedoCommand().Run(fake.Host());
        EXPECT_EQ(Listing(dir), states[k + 1]) << "redo of " << commands[k].first;
    }
    EXPECT_FALSE(fake.undo.CanRedo());
    RedoCommand().Run(fake.Host());
    EXPECT_EQ(fake.statuses.back(), kNothingToRedoStatus);
    EXPECT_EQ(fake.Cell(0, kColFilePath), dir.PathOf("Song Y - Band X.wma"));
    EXPECT_EQ(fake.messages, Strings{});

    // Two undone, then a new command: the two can no longer be redone.
    UndoCommand().Run(fake.Host());
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(Listing(dir), states[3]);
    WriteField(fake, "Title", "New");
    EXPECT_FALSE(fake.undo.CanRedo());
    EXPECT_EQ(fake.undo.Steps().size(), 4u);
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(Listing(dir), states[3]);
}

TEST(UndoHistory, RedoLeavesAndNamesAFileAnotherProgramChangedSinceTheUndo) {
    ScratchDir dir;
    const std::string changed = dir.Copy("v24.mp3", "a.mp3");
    const std::string kept = dir.Copy("plain.wma", "b.wma");
    FakeHost fake;
    AddRows(fake, {changed, kept});
    WriteField(fake, "Title", "Ours");
    UndoCommand().Run(fake.Host());
    // Another program: a byte appended to the file.
    std::FILE* f = std::fopen(changed.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputc(0, f);
    std::fclose(f);
    const std::string before = Listing(dir);

    RedoCommand().Run(fake.Host());
    EXPECT_EQ(TagOf(kept, "Title"), "Ours");
    EXPECT_NE(TagOf(changed, "Title"), "Ours");
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].rfind(kRedoFailureHeading, 0), 0u) << fake.messages[0];
    EXPECT_NE(fake.messages[0].find(changed + ": " + kUndoChangedReason), std::string::npos)
        << fake.messages[0];
    EXPECT_NE(Listing(dir), before);
    EXPECT_EQ(fake.undo.Steps().back().notDone, Strings{changed});
}

// Escape during a redo of renames: the files not reached stay undone, the step stays the next
// of both Redo and Undo, and Redo again finishes it.
TEST(UndoHistory, AStoppedRedoGoesOnWithTheFilesItDidNotReach) {
    ScratchDir dir;
    const Strings paths = {dir.Copy("plain.wma", "a_one.wma"), dir.Copy("plain.wma", "b_two.wma")};
    FakeHost fake;
    AddRows(fake, paths);
    CleanFilenamesCommand().Run(fake.Host());
    const std::string renamed = Listing(dir);
    UndoCommand().Run(fake.Host());
    ASSERT_TRUE(Exists(paths[0]) && Exists(paths[1]));

    fake.onFileJobStart = [&](const std::string&) { fake.Stop(); };
    RedoCommand().Run(fake.Host());
    fake.onFileJobStart = nullptr;
    EXPECT_TRUE(Exists(dir.PathOf("A One.wma")));
    EXPECT_TRUE(Exists(paths[1]));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find("1 file was not changed again yet"), std::string::npos)
        << fake.messages[0];
    EXPECT_EQ(fake.undo.NextStep(UndoDirection::Redo)->name, "Clean Filenames");
    RedoCommand().Run(fake.Host());
    EXPECT_EQ(Listing(dir), renamed);
    EXPECT_EQ(fake.Cell(1, kColFileName), "B Two.wma");
    EXPECT_FALSE(fake.undo.CanRedo());
}

TEST(UndoHistory, TheBudgetDropsTheOldestStepsFirstAndSaysSo) {
    ScratchDir dir;
    const std::string file = dir.Copy("v24.mp3", "a.mp3");
    FakeHost fake;
    AddRows(fake, {file});
    WriteField(fake, "Title", "One");
    WriteField(fake, "Title", "Two");
    ASSERT_EQ(fake.undo.Steps().size(), 2u);
    EXPECT_EQ(fake.statuses, Strings{});
    // Room for no step: the newest alone stays, and each new one pushes the one before out.
    fake.undo.SetBudget(1);
    EXPECT_EQ(fake.undo.TakeDroppedSteps(), 1u);
    WriteField(fake, "Title", "Three");
    EXPECT_EQ(fake.statuses.back(), DroppedStepsStatus(1));
    EXPECT_NE(fake.statuses.back().find("oldest step"), std::string::npos);
    ASSERT_EQ(fake.undo.Steps().size(), 1u);
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(TagOf(file, "Title"), "Two");
    UndoCommand().Run(fake.Host());
    EXPECT_EQ(fake.statuses.back(), kNothingToUndoStatus);
    EXPECT_EQ(TagOf(file, "Title"), "Two");
}

} // namespace

namespace {

// Rename: the table, row for row, against what the command then did to the same rows: a name
// an earlier row takes, a row that builds no name, one already so named, and an existing file
// that stops the pass.
TEST(Preview, RenameTableAgreesRowForRowWithTheCommand) {
    ScratchDir dir;
    const Strings paths = {dir.Copy("plain.wma", "1.wma"), dir.Copy("plain.wma", "2.wma"),
                           dir.Copy("plain.wma", "3.wma"), dir.Copy("plain.wma", "Keep.wma"),
                           dir.Copy("plain.wma", "5.wma"), dir.Copy("plain.wma", "6.wma")};
    dir.Copy("plain.wma", "Taken.wma");
    FakeHost fake;
    AddRows(fake, paths);
    // Titles: "A", "" (no name), "B", "Keep" (its own name), "Taken" (exists), "C".
    const char* titles[] = {"A", "", "B", "Keep", "Taken", "C"};
    for (int row = 0; row < 6; ++row) {
        for (const char* field : {"Artist", "Title", "Track"})
            fake.SetFieldCell(row, FieldOf(field), "");
        fake.SetFieldCell(row, FieldOf("Title"), titles[row]);
    }
    const NamingRule rule{{"<Title>"}, " - "};
    const std::vector<RenamePreviewRow> table = PreviewRename(fake.Host(), rule, fake.selected);
    ASSERT_EQ(table.size(), 6u);
    const Strings notes = {
        "", kNoNameReason, "", kPreviewUnchanged, kPreviewRefused, kPreviewNotReached};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(table[i].note, notes[i]) << i;
    EXPECT_TRUE(Exists(paths[0])); // nothing renamed by the preview

    try {
        RenameFilesCommand(rule).Run(fake.Host());
    } catch (const fs::FileException&) {
        // the existing name ends the pass, as the table says
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string now = fake.Cell(static_cast<int>(i), kColFilePath);
        EXPECT_EQ(now, table[i].newPath.empty() ? table[i].oldPath : table[i].newPath) << i;
        EXPECT_TRUE(Exists(now)) << now;
    }
}

// Tags from names: the fields the rule writes, old and new, against the rows after the command;
// a name without the separator fits no two-token rule; "05/12" tracks come from the name.
TEST(Preview, TagsFromNamesTableAgreesRowForRowWithTheCommand) {
    ScratchDir dir;
    const Strings paths = {dir.Sample("05 - Night Song.wma", twtest::kSampleSeventh),
                           dir.Copy("v24.mp3", "07 - Day Song.mp3"),
                           dir.Copy("plain.wma", "NoSeparator.wma")};
    FakeHost fake;
    AddRows(fake, paths);
    fake.takesPart.fill(false);
    const NamingRule rule{{"<Track>", "<Title>"}, " - "};
    const std::vector<TagPreviewRow> table = PreviewTagsFromNames(fake.Host(), rule, fake.selected);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].fields.size(), 2u);
    EXPECT_EQ(table[0].fields[0].oldText, "7/12");
    EXPECT_TRUE(table[0].fits && table[1].fits);
    EXPECT_FALSE(table[2].fits);
    const std::string untouched = TagOf(paths[2], "Title");

    TagFromNamesCommand(rule, kWriteOrder).Run(fake.Host());
    for (const TagPreviewRow& line : table)
        for (const TagPreviewField& f : line.fields)
            EXPECT_EQ(fake.FieldCell(line.row, f.field), f.newText)
                << line.path << " " << kTagFields[f.field].field;
    EXPECT_EQ(TagOf(paths[0], "Title"), "Night Song");
    EXPECT_EQ(fake.FieldCell(1, FieldOf("Track")), "07");
}

} // namespace
