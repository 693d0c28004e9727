// Correct Case on the window's fields, and Clean Filenames on real files in a scratch folder.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "operations/correct_case.h"
#include "platform/fs/fs.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"

namespace {

using Strings = std::vector<std::string>;

class CleanNamesTest : public twtest::MainWindowTest {
protected:
    // A file holding its own name, so that a test can tell which file ended up where.
    std::string MakeFile(const std::string& name) const { return tree.Write(name, name); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Select(const CTagEditorDlg& dlg, std::initializer_list<int> rows) {
        for (int row : rows)
            dlg.m_listFiles.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // The files of the scratch folder, sorted.
    Strings FilesOnDisk() const {
        Strings names = tree.Names();
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- Correct Case ----

TEST_F(CleanNamesTest, CorrectCaseRewritesFourFieldsWithOrWithoutASelection) {
    MakeFile("a.wma");
    for (const bool withSelection : {false, true}) {
        Run([&](CTagEditorDlg& dlg) {
            if (withSelection)
                Select(dlg, {0});
            dlg.m_editTitle.SetWindowText("the_BEST%20of  ME ");
            dlg.m_editArtist.SetWindowText("o'BRIEN");
            dlg.m_editAlbum.SetWindowText("rock-n-roll (LIVE)");
            dlg.m_editComment.SetWindowText("01_my_song.WMA");
            dlg.m_editYear.SetWindowText("1999");
            dlg.m_editTrack.SetWindowText("  7_of_12 ");
            dlg.m_comboGenre.SelectString(-1, "Rock");
            const int genrePosition = dlg.m_comboGenre.GetCurSel();
            dlg.m_strGenre = "my_GENRE";

            twtest::Click(dlg, IDC_CORRECT_CASE);
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "The Best Of  Me");
            EXPECT_EQ(dlg.m_editArtist.GetWindowText(), "O'brien");
            EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "Rock-n-roll (live)");
            EXPECT_EQ(dlg.m_editComment.GetWindowText(), "01 My Song.wma");
            EXPECT_EQ(dlg.m_strTitle, "The Best Of  Me");
            // Year, Track and the genre stay exactly as they were.
            EXPECT_EQ(dlg.m_editYear.GetWindowText(), "1999");
            EXPECT_EQ(dlg.m_editTrack.GetWindowText(), "  7_of_12 ");
            EXPECT_EQ(dlg.m_comboGenre.GetCurSel(), genrePosition);
            EXPECT_EQ(dlg.m_strGenre, "my_GENRE");
            // The list and the file are not touched.
            EXPECT_EQ(dlg.m_listFiles.GetSelectedCount(), withSelection ? 1 : 0);
            EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName), Strings{"a.wma"});
            EXPECT_TRUE(boxes.records.empty());
        });
    }
    EXPECT_EQ(FilesOnDisk(), Strings{"a.wma"});
}

TEST_F(CleanNamesTest, CorrectCaseCasesTheLettersOfEveryScriptInTheFields) {
    Run([&](CTagEditorDlg& dlg) {
        dlg.m_editTitle.SetWindowText("hello \u00E9LODIE");
        dlg.m_editArtist.SetWindowText("\u0396\u039F\u03A1\u039C\u03A0\u0386\u03A3");
        dlg.m_editAlbum.SetWindowText("\u043F\u0440\u0438\u0432\u0435\u0442");
        dlg.m_editComment.SetWindowText("\u0142\u00F3d\u017A_\u00E9lodie");
        twtest::Click(dlg, IDC_CORRECT_CASE);
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Hello \u00C9lodie");
        EXPECT_EQ(dlg.m_editArtist.GetWindowText(), "\u0396\u03BF\u03C1\u03BC\u03C0\u03AC\u03C2");
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "\u041F\u0440\u0438\u0432\u0435\u0442");
        EXPECT_EQ(dlg.m_editComment.GetWindowText(), "\u0141\u00F3d\u017A \u00C9lodie");
        EXPECT_TRUE(boxes.records.empty());
    });
}

TEST_F(CleanNamesTest, CorrectCaseAfterAnOverLongFieldCorrectsTheTextsAsTheyThenStand) {
    Run([&](CTagEditorDlg& dlg) {
        // Shown in the controls but not yet taken into the members.
        dlg.m_strComment = "old_COMMENT";
        dlg.m_strTitle = "old_TITLE";
        dlg.m_editAlbum.SetWindowText("new_ALBUM");
        std::string longArtist;
        for (int i = 0; i < 100; ++i)
            longArtist += "ab_";
        dlg.m_editArtist.SetWindowText(longArtist); // 300 characters, over the 256 limit
        dlg.m_editComment.SetWindowText("new_COMMENT");
        dlg.m_editTitle.SetWindowText("new_TITLE");

        twtest::Click(dlg, IDC_CORRECT_CASE);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text, "Enter no more than 256 characters.");
        // The transfer stopped at Artist: Album and Artist came from the controls, Comment and
        // Title kept their earlier texts; all four are corrected and shown.
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "New Album");
        EXPECT_EQ(dlg.m_editArtist.GetWindowText(), CorrectCase(longArtist));
        EXPECT_EQ(dlg.m_editComment.GetWindowText(), "Old Comment");
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Old Title");
    });
}

// ---- Clean Filenames ----

struct CleanCase {
    const char* name;
    bool readOnly;
    const char* cleaned;
};

TEST_F(CleanNamesTest, RenamesEachSelectedFileAndUpdatesItsRow) {
    const CleanCase cases[] = {
        {"my_song.WMA", false, "My Song.wma"},
        {"_intro_.mp3", false, "Intro .mp3"},
        {"My.SONG.WMA", false, "My.song.wma"},
        {"01%20ROCK_it.asx", false, "01 Rock It.asx"},
        {"read_ONLY.wma", true, "Read Only.wma"},
        {"Already Clean.wma", true, "Already Clean.wma"}, // renamed onto itself: no error
        {"dUPLICATE.wma", false, "Duplicate.wma"},        // a change of letter case only
        // Letters of every script change case; a multi-byte letter is part of its word.
        {"\u00E9lan_VITAL.wma", false, "\u00C9lan Vital.wma"},
        {"DJ Shadow - \u0141\u00D3D\u0179.mp3", false, "Dj Shadow - \u0141\u00F3d\u017A.mp3"},
        {"\u041F\u0420\u0418\u0412\u0415\u0422_\u041C\u0418\u0420.MP3", false,
         "\u041F\u0440\u0438\u0432\u0435\u0442 \u041C\u0438\u0440.mp3"},
        // Bytes that are not valid UTF-8 stay exactly as they are, the letters around them cased.
        {"caf\xE9_SONG.wma", false, "Caf\xE9 Song.wma"},
        {"\xFF\u0141\u00D3D\u0179_\xC3_\u00C9T\u00C9.WMA", false,
         "\xFF\u0142\u00F3d\u017A \xC3 \u00C9t\u00E9.wma"},
    };
    for (const CleanCase& c : cases) {
        const std::string path = MakeFile(c.name);
        if (c.readOnly)
            ::chmod(path.c_str(), 0444);
    }
    MakeFile("left_ALONE.wma"); // not selected
    Run([&](CTagEditorDlg& dlg) {
        const Strings before = twtest::Column(dlg.m_listFiles, kColFileName);
        dlg.m_listFiles.SetItemState(-1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        dlg.m_listFiles.SetItemState(
            static_cast<int>(std::find(before.begin(), before.end(), "left_ALONE.wma") -
                             before.begin()),
            0, ui::LVIS_SELECTED);
        // After the selection changes, which show their rows in the fields.
        dlg.m_nCurrentItem = 1;
        dlg.m_strPath = "the path box";
        dlg.UpdateData(false);

        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        EXPECT_TRUE(boxes.records.empty());
        // Rows keep their places (no new sort) and show the new name and path.
        for (int row = 0; row < dlg.m_listFiles.GetItemCount(); ++row) {
            std::string expected = before[row];
            for (const CleanCase& c : cases)
                if (before[row] == c.name)
                    expected = c.cleaned;
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColFileName), expected) << before[row];
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColFilePath), tree.PathOf(expected));
        }
        EXPECT_EQ(dlg.m_nCurrentItem, 1);
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), "the path box");
    });
    for (const CleanCase& c : cases) {
        const std::string path = tree.PathOf(c.cleaned);
        EXPECT_EQ(Contents(path), c.name) << c.cleaned;
        fs::FileStatus status;
        ASSERT_TRUE(fs::GetStatus(path, status)) << c.cleaned;
        EXPECT_EQ(status.attribute, fs::kAttrArchive) << c.cleaned;
    }
    Strings expectedOnDisk = {"left_ALONE.wma"};
    for (const CleanCase& c : cases)
        expectedOnDisk.push_back(c.cleaned);
    std::sort(expectedOnDisk.begin(), expectedOnDisk.end());
    EXPECT_EQ(FilesOnDisk(), expectedOnDisk);
}

TEST_F(CleanNamesTest, StopsAtAFileThatCannotBeRenamedAndOverwritesNothing) {
    for (const char* name : {"first_one.wma", "second_one.wma", "Second One.wma", "third_one.wma"})
        MakeFile(name);
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(twtest::Column(dlg.m_listFiles, kColFileName),
                  (Strings{"first_one.wma", "Second One.wma", "second_one.wma", "third_one.wma"}));
        Select(dlg, {0, 2, 3});
        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Stop);
        EXPECT_NE(boxes.records[0].text.find(tree.PathOf("second_one.wma")), std::string::npos)
            << boxes.records[0].text;
        EXPECT_EQ(ui::WaitCursorCount(), 0);
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName),
                  (Strings{"First One.wma", "Second One.wma", "second_one.wma", "third_one.wma"}));
        EXPECT_EQ(dlg.m_listFiles.GetItemText(2, kColFilePath), tree.PathOf("second_one.wma"));
    });
    EXPECT_EQ(FilesOnDisk(),
              (Strings{"First One.wma", "Second One.wma", "second_one.wma", "third_one.wma"}));
    EXPECT_EQ(Contents(tree.PathOf("Second One.wma")), "Second One.wma");
    EXPECT_EQ(Contents(tree.PathOf("second_one.wma")), "second_one.wma");
}

TEST_F(CleanNamesTest, NothingSelectedSaysSoAndRenamesNothing) {
    MakeFile("my_song.WMA");
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text, "No items were selected!\n");
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName), Strings{"my_song.WMA"});
    });
    EXPECT_EQ(FilesOnDisk(), Strings{"my_song.WMA"});
}

// A FIFO in a listed file's place is refused and keeps its mode; a link is renamed itself and its
// target keeps its mode; a refused rename leaves the file's mode.
TEST_F(CleanNamesTest, CleanFileNameChangesNothingElse) {
    twtest::ScratchDir elsewhere;
    const std::string target = elsewhere.Write("target.wma", "target");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::string fifo = tree.PathOf("a_fifo.wma");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(fifo.c_str(), 0444), 0);
    tree.Link("my_LINK.wma", target);
    const std::string locked = MakeFile("taken_NAME.wma");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    MakeFile("Taken Name.wma");
    Run([&](CTagEditorDlg& dlg) {
        for (const std::string& path : {fifo, locked}) {
            try {
                dlg.CleanFileName(path);
                ADD_FAILURE() << path << " was cleaned";
            } catch (const fs::FileException& e) {
                EXPECT_EQ(e.path(), path);
            }
        }
        EXPECT_EQ(dlg.CleanFileName(tree.PathOf("my_LINK.wma")), tree.PathOf("My Link.wma"));
    });
    EXPECT_EQ(FilesOnDisk(),
              (Strings{"My Link.wma", "Taken Name.wma", "a_fifo.wma", "taken_NAME.wma"}));
    EXPECT_EQ(twtest::Stat(fifo).st_mode & 07777, 0444u);
    EXPECT_EQ(twtest::Stat(target).st_mode & 07777, 0444u);
    EXPECT_EQ(twtest::Stat(locked).st_mode & 07777, 0444u);
    EXPECT_EQ(Contents(tree.PathOf("My Link.wma")), "target");
}

TEST_F(CleanNamesTest, CleanFileNameRefusesNamesThatWouldNotNameTheFile) {
    struct Refusal {
        Strings files;    // made before the call
        const char* name; // the file to clean
        fs::FileException::Kind kind;
    };
    const Refusal refusals[] = {
        {{"__"}, "__", fs::FileException::Kind::BadPath},       // empty: the folder
        {{"_%20_"}, "_%20_", fs::FileException::Kind::BadPath}, // empty as well
        {{"_._"}, "_._", fs::FileException::Kind::BadPath},     // "."
        {{"_.._"}, "_.._", fs::FileException::Kind::BadPath},   // ".."
        // Only an extension would be left: a hidden file with no name.
        {{"_.wma"}, "_.wma", fs::FileException::Kind::BadPath},
        {{"%20.wma"}, "%20.wma", fs::FileException::Kind::BadPath},
        {{"\t.wma"}, "\t.wma", fs::FileException::Kind::BadPath},
        {{"a_b", "A B"}, "a_b", fs::FileException::Kind::AlreadyExists}, // another file
        {{}, "gone_FILE.wma", fs::FileException::Kind::FileNotFound},
    };
    Run([&](CTagEditorDlg& dlg) {
        for (const Refusal& r : refusals) {
            for (const std::string& name : r.files)
                MakeFile(name);
            const std::string path = tree.PathOf(r.name);
            try {
                dlg.CleanFileName(path);
                ADD_FAILURE() << r.name << " was cleaned";
            } catch (const fs::FileException& e) {
                EXPECT_EQ(e.kind(), r.kind) << r.name << ": " << e.what();
                EXPECT_EQ(e.path(), path);
            }
            // Every file is still there with what it held.
            for (const std::string& name : r.files)
                EXPECT_EQ(Contents(tree.PathOf(name)), name) << r.name;
            for (const std::string& name : r.files)
                std::filesystem::remove(tree.PathOf(name));
        }
    });
}

} // namespace
