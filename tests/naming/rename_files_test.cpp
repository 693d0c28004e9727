// Rename Files on real files in a scratch folder: the names the rule and options build, rows
// skipped, read-only files, and the failures that stop the pass without replacing any file.
#include <sys/stat.h>

#include <algorithm>

#include "naming_window.h"

namespace {

using twtest::FileTags;
using twtest::Strings;

class RenameFilesTest : public twtest::NamingWindowTest {
protected:
    Strings Names() const {
        Strings names = tree.Names();
        std::sort(names.begin(), names.end());
        return names;
    }
    static void Rename(CTagEditorDlg& dlg) { twtest::Click(dlg, IDC_RENAME_FILES); }
};

TEST_F(RenameFilesTest, RuleAndOptionsBuildTheNewName) {
    const FileTags band{"Some Band", "Some Song", "", "", "", "7"};
    struct Case {
        const char* what;
        std::vector<int> dialogClicks; // from the default rule, then OK
        FileTags tags;
        const char* oldName;
        std::string newName; // "%b" stands for the row's Bitrate cell
    };
    const Case cases[] = {
        {"default rule", {}, band, "track01.wma", "Some Band - Some Song.wma"},
        {"track first, leading zeros",
         {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_TRACK, IDC_CF_TITLE, IDC_CF_LEADING_ZEROS},
         band,
         "track01.wma",
         "007 - Some Song.wma"},
        {"track first",
         {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_TRACK, IDC_CF_TITLE},
         band,
         "track01.wma",
         "7 - Some Song.wma"},
        {"append bitrate",
         {IDC_CF_APPEND_BITRATE},
         band,
         "x.wma",
         "Some Band - Some Song - %b.wma"},
        {"append mode", {IDC_CF_APPEND_MODE}, band, "x.wma", "Some Band - Some Song - .wma"},
        {"both",
         {IDC_CF_APPEND_BITRATE, IDC_CF_APPEND_MODE},
         band,
         "x.wma",
         "Some Band - Some Song - %b - .wma"},
        {"extension kept as it is", {}, band, "x.WMA", "Some Band - Some Song.WMA"},
        {"empty artist", {}, {"", "Some Song"}, "x.wma", "Some Song.wma"},
        {"same name", {}, band, "Some Band - Some Song.wma", "Some Band - Some Song.wma"},
    };
    for (const Case& c : cases) {
        twtest::ScratchDir folder;
        twtest::MakeFile(folder, c.oldName, c.tags);
        twtest::MakeFile(folder, "unselected.wma", band);
        CTagEditorDlg dlg(folder.Path());
        std::string cell0, cell8, pathBox, bitrate;
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            ChooseRule(dlg, c.dialogClicks);
            twtest::Click(dlg, IDC_CUSTOM_FORMAT);
            const int row = RowOf(dlg, c.oldName);
            twtest::ClickRow(dlg, IDC_FILE_LIST, row);
            bitrate = dlg.m_listFiles.GetItemText(row, kColBitrate);
            Rename(dlg);
            cell0 = dlg.m_listFiles.GetItemText(row, kColFileName);
            cell8 = dlg.m_listFiles.GetItemText(row, kColFilePath);
            pathBox = dlg.GetDlgItem(IDC_PATH).GetWindowText();
            dlg.EndDialog(ui::IDCANCEL);
        });
        std::string expected = c.newName;
        if (const std::size_t b = expected.find("%b"); b != std::string::npos)
            expected.replace(b, 2, bitrate);
        EXPECT_FALSE(bitrate.empty());
        EXPECT_EQ(cell0, expected) << c.what;
        EXPECT_EQ(cell8, folder.PathOf(expected)) << c.what;
        EXPECT_EQ(pathBox, folder.PathOf(expected)) << c.what;
        Strings names = folder.Names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (Strings{expected, "unselected.wma"})) << c.what;
    }
    EXPECT_EQ(Texts(), Strings{});
}

TEST_F(RenameFilesTest, RowsThatBuildNoUsableNameAreSkippedNamedAtTheEndAndThePassGoesOn) {
    twtest::MakeFile(tree, "a-empty.wma", {"  ", ""});
    twtest::MakeFile(tree, "b-ok.wma", {"Band", "Song"});
    twtest::MakeFile(tree, "c-slash.wma", {"AC/DC", "Song"});
    twtest::MakeFile(tree, "d-backslash.wma", {"Band", "Left\\Right"});
    twtest::MakeFile(tree, "e-ok.wma", {"Other", "Song"});
    Run([&](CTagEditorDlg& dlg) {
        ChooseRule(dlg, {IDC_CF_APPEND_BITRATE, IDC_CF_APPEND_MODE});
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        Rename(dlg);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(RowOf(dlg, "a-empty.wma"), kColFilePath),
                  tree.PathOf("a-empty.wma"));
    });
    const std::string bitrate = CMediaTagAccess().GetBitrate(tree.PathOf("a-empty.wma"));
    EXPECT_EQ(Names(), (Strings{"Band - Song - " + bitrate + " - .wma",
                                "Other - Song - " + bitrate + " - .wma", "a-empty.wma",
                                "c-slash.wma", "d-backslash.wma"}));
    // The rows left as they were are named once, at the end.
    EXPECT_EQ(Texts(),
              Strings{"Could not rename 3 files:\n\n" + tree.PathOf("a-empty.wma") +
                      ": the fields of the naming rule are empty\n" + tree.PathOf("c-slash.wma") +
                      ": the new name would hold a slash or a backslash\n" +
                      tree.PathOf("d-backslash.wma") +
                      ": the new name would hold a slash or a backslash\n"});
}

TEST_F(RenameFilesTest, AReadOnlyFileIsRenamedAndWritableAfterwards) {
    const std::string path = twtest::MakeFile(tree, "ro.wma", {"Band", "Song"});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        Rename(dlg);
    });
    const std::string renamed = tree.PathOf("Band - Song.wma");
    ASSERT_EQ(Names(), Strings{"Band - Song.wma"});
    EXPECT_TRUE(twtest::Stat(renamed).st_mode & S_IWUSR);
    fs::FileStatus status;
    ASSERT_TRUE(fs::GetStatus(renamed, status));
    EXPECT_EQ(status.attribute, fs::kAttrArchive);
}

TEST_F(RenameFilesTest, ANameThatExistsStopsThePassAndReplacesNothing) {
    // Row 0 builds no name; rows 1 and 2 build the same name; row 3 would build a free one.
    twtest::MakeFile(tree, "0.wma", {});
    const std::string first = twtest::MakeFile(tree, "1.wma", {"Band", "Song", "First"});
    const std::string second = twtest::MakeFile(tree, "2.wma", {"Band", "Song", "Second"});
    twtest::MakeFile(tree, "3.wma", {"Band", "Third"});
    const auto firstBytes = twtest::ReadBytes(first);
    const auto secondBytes = twtest::ReadBytes(second);
    std::string pathBefore;
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        SelectRows(dlg, {0, 1, 2, 3});
        pathBefore = dlg.GetDlgItem(IDC_PATH).GetWindowText();
        // Both messages come once the wait cursor is off.
        EXPECT_EQ(CursorsAtBoxes([&] { Rename(dlg); }), (std::vector<int>{0, 0}));
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName),
                  (Strings{"0.wma", "Band - Song.wma", "2.wma", "3.wma"}));
        EXPECT_EQ(dlg.m_listFiles.GetItemText(1, kColFilePath), tree.PathOf("Band - Song.wma"));
        EXPECT_EQ(dlg.GetDlgItem(IDC_PATH).GetWindowText(), pathBefore);
        EXPECT_EQ(ui::WaitCursorCount(), 0);
    });
    EXPECT_EQ(Names(), (Strings{"0.wma", "2.wma", "3.wma", "Band - Song.wma"}));
    EXPECT_EQ(twtest::ReadBytes(tree.PathOf("Band - Song.wma")), firstBytes);
    EXPECT_EQ(twtest::ReadBytes(second), secondBytes);
    // The row skipped before the error is named first, then the error ends the pass.
    ASSERT_EQ(boxes.records.size(), 2u);
    EXPECT_EQ(boxes.records[0].text, "Could not rename 1 file:\n\n" + tree.PathOf("0.wma") +
                                         ": the fields of the naming rule are empty\n");
    EXPECT_EQ(boxes.records[1].icon, ui::MessageIcon::Stop);
    EXPECT_NE(boxes.records[1].text.find(second), std::string::npos) << boxes.records[1].text;
    EXPECT_NE(boxes.records[1].text.find("already exists"), std::string::npos);
}

TEST_F(RenameFilesTest, ANameTheFileSystemRefusesStopsThePassWithItsReason) {
    std::string longTitle;
    for (int i = 0; i < 200; ++i)
        longTitle += "\xC3\xA9"; // 200 characters, 400 bytes: more than a name may have
    struct Case {
        const char* what;
        std::string title; // the row's Title cell
        const char* reason;
    };
    const Case cases[] = {
        {"too long", longTitle, "too long"},
        {"NUL byte", std::string("Bad\0Name", 8), "Invalid argument"},
    };
    for (const Case& c : cases) {
        twtest::ScratchDir folder;
        const std::string path = twtest::MakeFile(folder, "a.wma", {"Band", "Song"});
        twtest::MakeFile(folder, "b.wma", {"Band", "Other"});
        boxes.records.clear();
        CTagEditorDlg dlg(folder.Path());
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            dlg.m_listFiles.SetItemText(0, kColTitle, c.title);
            twtest::Click(dlg, IDC_CUSTOM_FORMAT);
            SelectRows(dlg, {0, 1});
            Rename(dlg);
            dlg.EndDialog(ui::IDCANCEL);
        });
        Strings names = folder.Names();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (Strings{"a.wma", "b.wma"})) << c.what;
        ASSERT_EQ(boxes.records.size(), 1u) << c.what;
        EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Stop);
        EXPECT_NE(boxes.records[0].text.find(path), std::string::npos) << boxes.records[0].text;
        EXPECT_NE(boxes.records[0].text.find(c.reason), std::string::npos) << boxes.records[0].text;
    }
}

// What took a listed file's place after the scan is not renamed and keeps its mode; a link is
// renamed itself and its target keeps its mode; a refused rename leaves the file's mode.
TEST_F(RenameFilesTest, TheRenameOfAListedFileChangesNothingElse) {
    twtest::ScratchDir elsewhere;
    const std::string target = twtest::MakeFile(elsewhere, "target.wma", {"Band", "Linked"});
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::string gone = twtest::MakeFile(tree, "a.wma", {"Band", "Folder"});
    twtest::MakeFile(tree, "b.wma", {"Band", "Song"});
    const std::string locked = twtest::MakeFile(tree, "c.wma", {"Band", "Song"});
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    tree.Link("d-link.wma", target);
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        // A folder takes the first file's place once the list is shown.
        ASSERT_EQ(::unlink(gone.c_str()), 0);
        ASSERT_EQ(::mkdir(gone.c_str(), 0555), 0);
        ASSERT_EQ(::chmod(gone.c_str(), 0555), 0);
        SelectRows(dlg, {0});
        Rename(dlg);
        // The link is renamed; then c builds the name b took and is refused.
        SelectRows(dlg, {1, 3});
        dlg.m_listFiles.SetItemState(0, 0, ui::LVIS_SELECTED);
        Rename(dlg);
        SelectRows(dlg, {2});
        dlg.m_listFiles.SetItemState(3, 0, ui::LVIS_SELECTED);
        dlg.m_listFiles.SetItemState(1, 0, ui::LVIS_SELECTED);
        Rename(dlg);
    });
    EXPECT_EQ(Names(), (Strings{"Band - Linked.wma", "Band - Song.wma", "a.wma", "c.wma"}));
    EXPECT_EQ(twtest::Stat(gone).st_mode & 07777, 0555u);
    EXPECT_EQ(twtest::Stat(target).st_mode & 07777, 0444u);
    EXPECT_EQ(twtest::Stat(locked).st_mode & 07777, 0444u);
    ASSERT_EQ(boxes.records.size(), 2u) << ::testing::PrintToString(Texts());
    EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Stop);
    EXPECT_NE(boxes.records[0].text.find(gone + "\" to"), std::string::npos)
        << boxes.records[0].text;
    EXPECT_NE(boxes.records[0].text.find("not a regular file"), std::string::npos);
    EXPECT_NE(boxes.records[1].text.find("already exists"), std::string::npos);
}

TEST_F(RenameFilesTest, RefusedWithoutCustomFormatOrSelectionAndEmptyRuleRenamesNothing) {
    twtest::MakeFile(tree, "a.wma", {"Band", "Song"});
    Run([&](CTagEditorDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        Rename(dlg);
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        ChooseRule(dlg, {IDC_CF_REMOVE_ALL});
        Rename(dlg);
        dlg.m_listFiles.SetItemState(-1, 0, ui::LVIS_SELECTED);
        Rename(dlg);
    });
    EXPECT_EQ(Texts(), (Strings{"Please specify and check the custom format box",
                                "Could not rename 1 file:\n\n" + tree.PathOf("a.wma") +
                                    ": the fields of the naming rule are empty\n",
                                "No items were selected!\n"}));
    EXPECT_EQ(Names(), Strings{"a.wma"});
}

TEST_F(RenameFilesTest, TheMenuCommandRenamesToo) {
    twtest::MakeFile(tree, "a.wma", {"Band", "Song"});
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        dlg.PostCommand(ID_FILE_RENAME_FILES);
        EXPECT_TRUE(twtest::WaitFor(
            [&] { return dlg.m_listFiles.GetItemText(0, kColFileName) == "Band - Song.wma"; }));
    });
    EXPECT_EQ(Names(), Strings{"Band - Song.wma"});
}

// Tag a folder of "Artist - Title.wma" files from their names, then rename them by
// "<Track> - <Title>" with leading zeros, as a user would.
TEST_F(RenameFilesTest, TagFromNamesThenRenameByTrackAndTitle) {
    twtest::MakeFile(tree, "Aurora Lane - Morning Light.wma", {"", "", "", "", "", "1"});
    twtest::MakeFile(tree, "Blue Harbour - Night Train.wma", {"", "", "", "", "", "12"});
    twtest::MakeFile(tree, "Cedar Hill - Long Road.wma", {"", "", "", "", "", "3"});
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        for (int box :
             {IDC_CHECK_ALBUM, IDC_CHECK_YEAR, IDC_CHECK_COMMENT, IDC_CHECK_TRACK, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ChooseRule(dlg,
                   {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_TRACK, IDC_CF_TITLE, IDC_CF_LEADING_ZEROS});
        ASSERT_EQ(dlg.m_editFormat.GetWindowText(), "<Track> - <Title>");
        Rename(dlg);
        EXPECT_EQ(
            twtest::Column(dlg.m_listFiles, kColFileName),
            (Strings{"001 - Morning Light.wma", "012 - Night Train.wma", "003 - Long Road.wma"}));
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColArtist),
                  (Strings{"Aurora Lane", "Blue Harbour", "Cedar Hill"}));
    });
    EXPECT_EQ(Names(),
              (Strings{"001 - Morning Light.wma", "003 - Long Road.wma", "012 - Night Train.wma"}));
    EXPECT_EQ(twtest::MutagenTags(tree.PathOf("012 - Night Train.wma"))["Author"], "Blue Harbour");
    EXPECT_EQ(Texts(), Strings{});
}

// MP3 files tagged by another program with tracks "number/total", as most taggers write them:
// each name takes the track's number, with leading zeros, and no file is refused.
TEST_F(RenameFilesTest, ATrackNumberSlashTotalNamesTheFileByItsNumber) {
    struct TrackFile {
        const char* name;
        const char* track;
        const char* title;
        const char* renamed;
    };
    const TrackFile files[] = {
        {"a.mp3", "5/15", "Five", "005 - Five.mp3"},
        {"b.mp3", "10/15", "Ten", "010 - Ten.mp3"},
        {"c.mp3", "3", "Three", "003 - Three.mp3"},
        {"d.mp3", "/15", "No Number", "No Number.mp3"},
    };
    for (const TrackFile& f : files) {
        const std::string path = tree.Copy("untagged.mp3", f.name);
        int status = -1;
        twtest::Run("/usr/bin/python3 -c " +
                        twtest::ShellQuote("import sys\n"
                                           "from mutagen.id3 import ID3, TIT2, TRCK\n"
                                           "t = ID3()\n"
                                           "t.add(TRCK(encoding=3, text=sys.argv[2]))\n"
                                           "t.add(TIT2(encoding=3, text=sys.argv[3]))\n"
                                           "t.save(sys.argv[1])\n") +
                        " " + twtest::ShellQuote(path) + " " + twtest::ShellQuote(f.track) + " " +
                        twtest::ShellQuote(f.title),
                    &status);
        ASSERT_EQ(status, 0) << f.name;
    }
    Run([&](CTagEditorDlg& dlg) {
        for (const TrackFile& f : files)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(RowOf(dlg, f.name), kColTrack), f.track);
        ChooseRule(dlg,
                   {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_TRACK, IDC_CF_TITLE, IDC_CF_LEADING_ZEROS});
        ASSERT_EQ(dlg.m_editFormat.GetWindowText(), "<Track> - <Title>");
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        Rename(dlg);
    });
    Strings renamed;
    for (const TrackFile& f : files)
        renamed.push_back(f.renamed);
    std::sort(renamed.begin(), renamed.end());
    EXPECT_EQ(Names(), renamed);
    EXPECT_EQ(Texts(), Strings{});
}

} // namespace
