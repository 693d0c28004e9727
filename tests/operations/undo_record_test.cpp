// The undo record alone, without a window: which files it keeps, the steps Begin starts, and what
// Undo does to a file that changed since or whose old name is taken.
#include <gtest/gtest.h>

#include <string>

#include "commands/undo_record.h"

#include "platform/fs/fs.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include <unistd.h>

namespace {

using twtest::ScratchDir;

UndoEntry TitleWritten(const std::string& path, const std::string& title) {
    return UndoRecord::ChangeTags(path, [&] { CMediaTagAccess().SetTitle(path, title); });
}

TEST(UndoRecord, KeepsOnlyChangedFilesAndEachCommandThatChangesOneBecomesAStep) {
    ScratchDir dir;
    const std::string a = dir.Copy("plain.wma", "a.wma");
    const std::string b = dir.Copy("plain.wma", "b.wma");
    UndoRecord record;
    record.Begin("First");
    record.KeepEntry(UndoRecord::ChangeTags(a, [] {}));
    EXPECT_FALSE(record.CanUndo());

    record.KeepEntry(TitleWritten(a, "One"));
    EXPECT_TRUE(record.CanUndo());
    // A command that changes nothing adds no step; Begin without a name still starts one.
    record.Begin("Nothing");
    record.Begin();
    record.KeepEntry(TitleWritten(b, "Two"));
    ASSERT_EQ(record.Steps().size(), 2u);
    EXPECT_EQ(record.Steps()[0].name, "First");
    EXPECT_EQ(StepLabel(record.Steps()[1]), "Last Command (1 file)");
    auto entries = record.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pathAfter, b);
    EXPECT_EQ(UndoRecord::Undo(entries[0]), "");
    record.PutBack(std::move(entries), true);
    EXPECT_EQ(record.NextStep(UndoDirection::Undo)->name, "First");
    EXPECT_TRUE(record.CanRedo());
}

TEST(UndoRecord, UndoPutsBackUnlessTheFileChangedSince) {
    ScratchDir dir;
    const std::string a = dir.Copy("mutagen-tagged.wma", "a.wma");
    const std::string b = dir.Copy("mutagen-tagged.wma", "b.wma");
    const auto bytes = twtest::ReadBytes(a);
    const UndoEntry ea = TitleWritten(a, "New");
    const UndoEntry eb = TitleWritten(b, "New");
    CMediaTagAccess().SetArtist(b, "Someone else");
    EXPECT_EQ(UndoRecord::Undo(ea), "");
    EXPECT_EQ(twtest::ReadBytes(a).size(), bytes.size());
    EXPECT_EQ(CMediaTagAccess().GetTitle(a), "Harbour Lights");
    EXPECT_EQ(UndoRecord::Undo(eb), kUndoChangedReason);
    EXPECT_EQ(CMediaTagAccess().GetTitle(b), "New");
}

TEST(UndoRecord, ARenameGoesBackButNeverOverAnotherFile) {
    ScratchDir dir;
    const std::string a = dir.Copy("plain.wma", "a.wma");
    const std::string moved = dir.PathOf("moved.wma");
    UndoEntry entry = UndoRecord::BeforeRename(a);
    fs::RenameRegularFile(a, moved, fs::kAttrArchive);
    UndoRecord::After(entry, moved);

    const std::string other = dir.Write("a.wma", "other");
    EXPECT_NE(UndoRecord::Undo(entry), "");
    EXPECT_EQ(twtest::ReadBytes(other).size(), 5u);
    ASSERT_EQ(std::remove(other.c_str()), 0);
    EXPECT_EQ(UndoRecord::Undo(entry), "");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.wma"}));
}

// Every way a write goes (in place, or a new file renamed over the old one; ASF and MP3) notes
// the state it left under its lock as the file then is: Undo finds the file as the command left
// it and puts its tags back.
TEST(UndoRecord, EachWritePathLeavesTheStampUndoFinds) {
    for (const char* fixture :
         {"plain.wma", "mutagen-tagged.wma", "v24-nopadding.mp3", "v24.mp3"}) {
        SCOPED_TRACE(fixture);
        ScratchDir dir;
        const std::string path = dir.Copy(fixture, "a");
        const std::string title = CMediaTagAccess().GetTitle(path);
        const UndoEntry entry = TitleWritten(path, "A new title of some length");
        EXPECT_EQ(entry.writes.size(), 1u);
        EXPECT_FALSE(entry.interleaved);
        ASSERT_EQ(CMediaTagAccess().GetTitle(path), "A new title of some length");
        EXPECT_EQ(UndoRecord::Undo(entry), "");
        EXPECT_EQ(CMediaTagAccess().GetTitle(path), title);
    }
    // A write that fails (a signed header is never changed) notes nothing.
    ScratchDir dir;
    const std::string isSigned = dir.Copy("signed.wma", "signed.wma");
    EXPECT_TRUE(TitleWritten(isSigned, "Refused").writes.empty());
}

// A rename to the name the file has, with the mode it has, changes nothing: no entry, even
// when another program changed the file meanwhile (undo must not touch it).
TEST(UndoRecord, ARenameThatChangedNothingKeepsNoEntry) {
    ScratchDir dir;
    const std::string a = dir.Copy("plain.wma", "a.wma");
    UndoRecord record;
    record.Begin();
    UndoEntry entry = UndoRecord::BeforeRename(a);
    fs::RenameRegularFile(a, a, fs::kAttrArchive);
    CMediaTagAccess().SetTitle(a, "Another program's");
    UndoRecord::After(entry, a);
    record.KeepEntry(std::move(entry));
    EXPECT_FALSE(record.CanUndo());
}

// Two rows naming one file through a link, written by jobs that ran at once: the record holds
// one entry for the file, so that Undo puts back the file as it was before both.
TEST(UndoRecord, EntriesOfOneFileBecomeOneWithTheFirstSnapshot) {
    ScratchDir dir;
    const std::string file = dir.Copy("mutagen-tagged.wma", "a.wma");
    const std::string link = dir.PathOf("link.wma");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    UndoRecord record;
    record.Begin();
    UndoEntry first = TitleWritten(file, "One");
    // The second job's capture sees the first one's write, and its own writes change the file
    // too (jobs that ran at once write their fields in turns).
    UndoEntry second =
        UndoRecord::ChangeTags(link, [&] { CMediaTagAccess().SetArtist(link, "Two"); });
    first.order = 0;
    second.order = 1;
    record.KeepEntry(std::move(second));
    record.KeepEntry(std::move(first));
    const auto entries = record.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(UndoRecord::Undo(entries[0]), "");
    EXPECT_EQ(CMediaTagAccess().GetTitle(file), "Harbour Lights");
}

// A file whose tags cannot be kept (an MP3 tag over the size undo keeps) is still written by the
// command; Undo names it with the reason and leaves it, and its rename still goes back.
TEST(UndoRecord, AFileWhoseTagsCannotBeKeptIsNamedAndItsRenameStillGoesBack) {
    ScratchDir dir;
    const std::string mp3 = dir.Copy("v24.mp3", "a.mp3");
    const std::string wma = dir.Copy("mutagen-tagged.wma", "b.wma");
    ASSERT_EQ(id3::Write(mp3, {{id3::Field::Comment, std::string(1100000, 'x')}}), id3::Result::Ok);
    UndoRecord record;
    record.Begin();
    UndoEntry entry = TitleWritten(mp3, "New");
    EXPECT_EQ(entry.capture.status, TagStatus::TooLarge);
    ASSERT_EQ(CMediaTagAccess().GetTitle(mp3), "New");
    record.KeepEntry(std::move(entry));
    record.KeepEntry(TitleWritten(wma, "New"));
    const auto written = twtest::ReadBytes(mp3);

    const auto entries = record.Take();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(UndoRecord::Undo(entries[0]), "the tags are too large to keep for undo");
    EXPECT_EQ(twtest::ReadBytes(mp3), written);
    EXPECT_EQ(UndoRecord::Undo(entries[1]), "");
    EXPECT_EQ(CMediaTagAccess().GetTitle(wma), "Harbour Lights");

    const std::string moved = dir.PathOf("moved.mp3");
    UndoEntry rename = UndoRecord::BeforeRename(mp3);
    fs::RenameRegularFile(mp3, moved, fs::kAttrArchive);
    UndoRecord::After(rename, moved);
    EXPECT_EQ(UndoRecord::Undo(rename), "");
    EXPECT_EQ(twtest::ReadBytes(mp3), written);
}

} // namespace
