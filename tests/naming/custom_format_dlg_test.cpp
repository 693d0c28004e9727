// The Custom Format dialog driven through its controls: the field boxes, the token list and its
// moves, Select All and Remove All, the separator and the options, and what OK and Cancel give.
#include <QListWidget>
#include <QTest>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "naming/custom_format_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"

namespace {

using Strings = std::vector<std::string>;

class CustomFormatDlgTest : public twtest::GuiTest {
protected:
    // Opens the dialog, runs body once it shows, then presses the button `end` (OK or Cancel).
    int Run(const std::function<void()>& body, int end = ui::IDOK) {
        return twtest::RunModal(dlg, [&](ui::Dialog&) {
            body();
            twtest::Click(dlg, end);
        });
    }
    Strings Entries() {
        Strings entries;
        for (int i = 0; i < dlg.m_listTokens.GetCount(); ++i)
            entries.push_back(dlg.m_listTokens.GetText(i));
        return entries;
    }
    std::string Format() { return dlg.m_editFormat.GetWindowText(); }
    Strings Tokens() { return Strings(dlg.m_lstTokens.begin(), dlg.m_lstTokens.end()); }
    // The six field boxes that are checked, by their labels, in the order of the boxes.
    Strings CheckedFields() {
        Strings checked;
        const std::pair<int, const char*> fieldBoxes[] = {
            {IDC_CF_ARTIST, "Artist"}, {IDC_CF_TITLE, "Title"},     {IDC_CF_ALBUM, "Album"},
            {IDC_CF_YEAR, "Year"},     {IDC_CF_COMMENT, "Comment"}, {IDC_CF_TRACK, "Track"}};
        for (const auto& [id, label] : fieldBoxes) {
            if (ui::Button(dlg.GetDlgItem(id).Handle()).GetCheck() == ui::Button::kChecked)
                checked.push_back(label);
        }
        return checked;
    }
    void SelectEntry(int index) {
        auto* list = twtest::ControlAs<QListWidget>(dlg, IDC_CF_TOKENS);
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(index)).center());
        ASSERT_EQ(dlg.m_listTokens.GetCurSel(), index);
    }

    CCustomFormatDlg dlg;
};

TEST_F(CustomFormatDlgTest, OkAtOnceGivesTheDefaultRuleWithAllOptionsOff) {
    Strings entries, checked;
    ASSERT_EQ(Run([&] {
                  entries = Entries();
                  checked = CheckedFields();
              }),
              ui::IDOK);
    EXPECT_EQ(entries, (Strings{"<Artist>", "<Title>"}));
    EXPECT_EQ(checked, (Strings{"Artist", "Title"}));
    EXPECT_EQ(dlg.m_strFormat, "<Artist> - <Title>");
    EXPECT_EQ(dlg.m_strSeparator, " - ");
    EXPECT_EQ(Tokens(), (Strings{"<Artist>", "<Title>"}));
    EXPECT_EQ(dlg.m_bLeadingZeros, 0);
    EXPECT_EQ(dlg.m_bAppendBitrate, 0);
    EXPECT_EQ(dlg.m_bAppendMode, 0);
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(CustomFormatDlgTest, ExampleSequenceRebuildsTheRuleAtEveryStep) {
    Strings formats;
    Run([&] {
        formats.push_back(Format());
        twtest::Click(dlg, IDC_CF_TRACK);
        formats.push_back(Format());
        SelectEntry(2);
        twtest::Click(dlg, IDC_CF_MOVE_UP);
        formats.push_back(Format());
        twtest::Click(dlg, IDC_CF_MOVE_UP);
        formats.push_back(Format());
        // The separator is taken at every keystroke.
        QWidget* separator = twtest::Control(dlg, IDC_CF_SEPARATOR);
        twtest::PressKey(separator, Qt::Key_End);
        for (int i = 0; i < 3; ++i) {
            twtest::PressKey(separator, Qt::Key_Backspace);
            formats.push_back(Format());
        }
        twtest::Type(separator, "_");
        formats.push_back(Format());
    });
    EXPECT_EQ(formats, (Strings{"<Artist> - <Title>", "<Artist> - <Title> - <Track>",
                                "<Artist> - <Track> - <Title>", "<Track> - <Artist> - <Title>",
                                "<Track> -<Artist> -<Title>", "<Track> <Artist> <Title>",
                                "<Track><Artist><Title>", "<Track>_<Artist>_<Title>"}));
    EXPECT_EQ(dlg.m_strFormat, "<Track>_<Artist>_<Title>");
    EXPECT_EQ(dlg.m_strSeparator, "_");
    EXPECT_EQ(Tokens(), (Strings{"<Track>", "<Artist>", "<Title>"}));
}

TEST_F(CustomFormatDlgTest, UncheckingEveryFieldLeavesOneEmptyToken) {
    Strings entries;
    Run([&] {
        twtest::Click(dlg, IDC_CF_ARTIST);
        twtest::Click(dlg, IDC_CF_TITLE);
        entries = Entries();
    });
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(dlg.m_strFormat, "");
    EXPECT_EQ(Tokens(), Strings{""});
}

TEST_F(CustomFormatDlgTest, TokensFollowTheOrderOfChecking) {
    Strings checked;
    Run([&] {
        twtest::Click(dlg, IDC_CF_ALBUM);
        twtest::Click(dlg, IDC_CF_ARTIST);
        twtest::Click(dlg, IDC_CF_YEAR);
        twtest::Click(dlg, IDC_CF_ARTIST);
        checked = CheckedFields();
    });
    EXPECT_EQ(Tokens(), (Strings{"<Title>", "<Album>", "<Year>", "<Artist>"}));
    EXPECT_EQ(dlg.m_strFormat, "<Title> - <Album> - <Year> - <Artist>");
    EXPECT_EQ(checked, (Strings{"Artist", "Title", "Album", "Year"}));
}

TEST_F(CustomFormatDlgTest, MovesWrapAroundAndKeepTheMovedEntrySelected) {
    struct Step {
        int select; // -1: none
        int button;
        Strings entries;
        int selected;
    };
    // Starting from Artist, Title, Comment.
    const Step steps[] = {
        {0, IDC_CF_MOVE_UP, {"<Title>", "<Comment>", "<Artist>"}, 2},
        {-1, IDC_CF_MOVE_DOWN, {"<Artist>", "<Title>", "<Comment>"}, 0},
        {-1, IDC_CF_MOVE_DOWN, {"<Title>", "<Artist>", "<Comment>"}, 1},
        {1, IDC_CF_MOVE_UP, {"<Artist>", "<Title>", "<Comment>"}, 0},
        {2, IDC_CF_MOVE_DOWN, {"<Comment>", "<Artist>", "<Title>"}, 0},
    };
    Run([&] {
        twtest::Click(dlg, IDC_CF_COMMENT);
        for (const Step& s : steps) {
            if (s.select >= 0)
                SelectEntry(s.select);
            twtest::Click(dlg, s.button);
            EXPECT_EQ(Entries(), s.entries) << "button " << s.button;
            EXPECT_EQ(dlg.m_listTokens.GetCurSel(), s.selected);
            EXPECT_EQ(Tokens(), s.entries);
        }
    });
    EXPECT_EQ(dlg.m_strFormat, "<Comment> - <Artist> - <Title>");
}

TEST_F(CustomFormatDlgTest, MovesWithoutASelectionOrWithOneEntryChangeNothing) {
    Strings afterNoSelection, afterOneEntry;
    Run([&] {
        twtest::Click(dlg, IDC_CF_MOVE_UP);
        twtest::Click(dlg, IDC_CF_MOVE_DOWN);
        afterNoSelection = Entries();
        twtest::Click(dlg, IDC_CF_ARTIST);
        SelectEntry(0);
        twtest::Click(dlg, IDC_CF_MOVE_UP);
        twtest::Click(dlg, IDC_CF_MOVE_DOWN);
        afterOneEntry = Entries();
    });
    EXPECT_EQ(afterNoSelection, (Strings{"<Artist>", "<Title>"}));
    EXPECT_EQ(afterOneEntry, Strings{"<Title>"});
    EXPECT_EQ(dlg.m_strFormat, "<Title>");
}

TEST_F(CustomFormatDlgTest, SelectAllGivesTheFixedOrderAndRemoveAllClearsEverything) {
    Strings checkedAll, checkedNone, entriesNone;
    std::string formatNone;
    Run([&] {
        twtest::Click(dlg, IDC_CF_TRACK);
        SelectEntry(2);
        twtest::Click(dlg, IDC_CF_MOVE_DOWN);
        twtest::Click(dlg, IDC_CF_SELECT_ALL);
        checkedAll = CheckedFields();
        EXPECT_EQ(Entries(),
                  (Strings{"<Artist>", "<Title>", "<Album>", "<Year>", "<Comment>", "<Track>"}));
        twtest::Click(dlg, IDC_CF_REMOVE_ALL);
        checkedNone = CheckedFields();
        entriesNone = Entries();
        formatNone = Format();
        EXPECT_EQ(Tokens(), Strings{""});
        twtest::Click(dlg, IDC_CF_SELECT_ALL);
    });
    EXPECT_EQ(checkedAll, (Strings{"Artist", "Title", "Album", "Year", "Comment", "Track"}));
    EXPECT_TRUE(checkedNone.empty());
    EXPECT_TRUE(entriesNone.empty());
    EXPECT_EQ(formatNone, "");
    EXPECT_EQ(dlg.m_strFormat, "<Artist> - <Title> - <Album> - <Year> - <Comment> - <Track>");
    EXPECT_EQ(Tokens(),
              (Strings{"<Artist>", "<Title>", "<Album>", "<Year>", "<Comment>", "<Track>"}));
}

TEST_F(CustomFormatDlgTest, SeparatorTakesAtMostSixCharactersAndMayBeEmpty) {
    std::string typed;
    Run([&] {
        QWidget* separator = twtest::Control(dlg, IDC_CF_SEPARATOR);
        twtest::PressKey(separator, Qt::Key_A, Qt::ControlModifier);
        twtest::Type(separator, "\u00e9123456789");
        typed = ui::Window(dlg.GetDlgItem(IDC_CF_SEPARATOR).Handle()).GetWindowText();
    });
    EXPECT_EQ(typed, "\xC3\xA9"
                     "12345");
    EXPECT_EQ(dlg.m_strSeparator, typed);
    EXPECT_EQ(dlg.m_strFormat, "<Artist>\xC3\xA9"
                               "12345<Title>");

    CCustomFormatDlg empty;
    twtest::RunModal(empty, [&](ui::Dialog&) {
        QWidget* separator = twtest::Control(empty, IDC_CF_SEPARATOR);
        twtest::PressKey(separator, Qt::Key_A, Qt::ControlModifier);
        twtest::PressKey(separator, Qt::Key_Delete);
        twtest::Click(empty, ui::IDOK);
    });
    EXPECT_EQ(empty.m_strSeparator, "");
    EXPECT_EQ(empty.m_strFormat, "<Artist><Title>");
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(CustomFormatDlgTest, OptionBoxesSetTheirFlags) {
    Run([&] {
        for (int id : {IDC_CF_LEADING_ZEROS, IDC_CF_APPEND_BITRATE, IDC_CF_APPEND_MODE})
            twtest::Click(dlg, id);
        EXPECT_EQ(dlg.m_bLeadingZeros, 1);
        EXPECT_EQ(dlg.m_bAppendBitrate, 1);
        EXPECT_EQ(dlg.m_bAppendMode, 1);
        twtest::Click(dlg, IDC_CF_APPEND_BITRATE);
    });
    EXPECT_EQ(dlg.m_bLeadingZeros, 1);
    EXPECT_EQ(dlg.m_bAppendBitrate, 0);
    EXPECT_EQ(dlg.m_bAppendMode, 1);
}

TEST_F(CustomFormatDlgTest, CancelEndsWithCancel) {
    EXPECT_EQ(Run([&] { twtest::Click(dlg, IDC_CF_TRACK); }, ui::IDCANCEL), ui::IDCANCEL);
}

} // namespace
