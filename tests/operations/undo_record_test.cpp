// The undo record alone, without a window: which files it keeps, what Begin forgets, and what
// Undo does to a file that changed since or whose old name is taken.
#include <gtest/gtest.h>

#include <string>

#include "operations/undo_record.h"
#include "platform/fs/fs.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ScratchDir;

UndoEntry TitleWritten(const std::string& path, const std::string& title) {
    UndoEntry entry = UndoRecord::BeforeTags(path);
    CMediaTagAccess().SetTitle(path, title);
    UndoRecord::After(entry);
    return entry;
}

TEST(UndoRecord, KeepsOnlyChangedFilesAndBeginForgetsOnceANewOneIsKept) {
    ScratchDir dir;
    const std::string a = dir.Copy("plain.wma", "a.wma");
    const std::string b = dir.Copy("plain.wma", "b.wma");
    UndoRecord record;
    record.Begin();
    UndoEntry untouched = UndoRecord::BeforeTags(a);
    UndoRecord::After(untouched);
    record.Keep(std::move(untouched));
    EXPECT_FALSE(record.CanUndo());

    record.Keep(TitleWritten(a, "One"));
    EXPECT_TRUE(record.CanUndo());
    // A command that changes nothing leaves the last record.
    record.Begin();
    EXPECT_TRUE(record.CanUndo());
    record.Keep(TitleWritten(b, "Two"));
    const auto entries = record.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pathAfter, b);
    EXPECT_FALSE(record.CanUndo());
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

} // namespace
