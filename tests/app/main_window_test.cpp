// The main window as it opens, its system menu and About box, the ways it ends and the keys that
// do nothing.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "filelist/genre_list.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ScratchDir;

class MainWindowTest : public twtest::GuiTest {
protected:
    void Run(CTagEditorDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body();
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    ScratchDir tree;
};

// Clicks OK of the next modal box that shows and notes its caption and texts.
class ModalCloser {
public:
    ModalCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == main_ || !modal->isVisible())
                return;
            timer_.stop();
            captions.push_back(modal->windowTitle().toStdString());
            for (QLabel* label : modal->findChildren<QLabel*>())
                texts.push_back(label->text().toStdString());
            iconSet.push_back(!modal->windowIcon().isNull());
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("OK"))
                    twtest::Click(button);
        });
    }
    // Watches for the next box shown over main.
    void Arm(QWidget* main) {
        main_ = main;
        timer_.start();
    }
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    std::vector<bool> iconSet;

private:
    QTimer timer_;
    QWidget* main_ = nullptr;
};

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(MainWindowTest, OpensWithEmptyFieldsAndTheFixedDefaults) {
    CTagEditorDlg dlg(tree.PathOf("missing"));
    Run(dlg, [&] {
        for (int id :
             {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_YEAR, IDC_COMMENT, IDC_TRACK, IDC_PATH})
            EXPECT_EQ(dlg.GetDlgItem(id).GetWindowText(), "") << id;
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "0%");
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status:");
        EXPECT_EQ(dlg.m_editFormat.GetWindowText(), "<Artist> - <Title>");
        EXPECT_EQ(dlg.m_strFormat, "<Artist> - <Title>");

        // Audio info: the labels, nine empty values and the one fixed text.
        EXPECT_EQ(dlg.GetDlgItem(IDC_LABEL_SIZE).GetWindowText(), "Size:");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText(), "MPEG     Layer  ");
        for (int id :
             {IDC_INFO_SIZE, IDC_INFO_LENGTH, IDC_INFO_BITRATE, IDC_INFO_FREQUENCY, IDC_INFO_MODE,
              IDC_INFO_CRC, IDC_INFO_COPYRIGHT, IDC_INFO_ORIGINAL, IDC_INFO_EMPHASIS})
            EXPECT_EQ(dlg.GetDlgItem(id).GetWindowText(), "") << id;

        // The genre box is filled and shows "Other"; all seven field boxes are ticked.
        EXPECT_EQ(dlg.m_comboGenre.GetCount(), kGenreCount);
        EXPECT_EQ(dlg.m_comboGenre.GetCurSel(), kOtherGenrePosition);
        EXPECT_EQ(dlg.m_comboGenre.GetLBText(kOtherGenrePosition), "Other");
        EXPECT_EQ(dlg.m_comboGenre.GetItemData(kOtherGenrePosition), 12u);
        for (int id = IDC_CHECK_TITLE; id <= IDC_CHECK_TRACK; ++id)
            EXPECT_EQ(ui::Button(dlg.GetDlgItem(id).Handle()).GetCheck(), ui::Button::kChecked)
                << id;
        EXPECT_EQ(dlg.m_checkCustomFormat.GetCheck(), ui::Button::kUnchecked);

        EXPECT_TRUE(dlg.m_editTitle.HasFocus());

        EXPECT_EQ(dlg.m_bAppendMode, 0);
        EXPECT_EQ(dlg.m_bAppendBitrate, 0);
        EXPECT_EQ(dlg.m_bLeadingZeros, 0);
        EXPECT_EQ(dlg.m_bScanning, 0);
        EXPECT_EQ(dlg.m_bCancelScan, 0);
        EXPECT_EQ(dlg.m_bListReady, 1);
        EXPECT_EQ(dlg.m_bSortAscending, 1);
        EXPECT_EQ(dlg.m_nSortColumn, -1);
        EXPECT_EQ(dlg.m_nCurrentItem, -1);
        EXPECT_EQ(dlg.m_bRecurse, 0);
        EXPECT_EQ(dlg.m_strFolder, tree.PathOf("missing"));
        EXPECT_EQ(dlg.m_strGenre, "");
        EXPECT_EQ(dlg.m_strSeparator, " - ");
        EXPECT_EQ(dlg.m_lstFormatTokens, (std::list<std::string>{"<Artist>", "<Title>"}));
        EXPECT_EQ(dlg.m_mapTokenIndex, (std::map<std::string, std::string>{{"<Artist>", "0"},
                                                                           {"<Title>", "1"},
                                                                           {"<Album>", "2"},
                                                                           {"<Year>", "3"},
                                                                           {"<Comment>", "4"},
                                                                           {"<Track>", "5"}}));
    });
}

TEST_F(MainWindowTest, StartsOnTheRootWithoutAStartFolder) {
    CTagEditorDlg dlg;
    EXPECT_EQ(dlg.m_strStartFolder, "/");
}

TEST_F(MainWindowTest, NarrowTypingLimitsLastUntilTheNextDataTransfer) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const std::pair<ui::Edit*, int> limits[] = {
            {&dlg.m_editTitle, 30}, {&dlg.m_editArtist, 30},  {&dlg.m_editAlbum, 30},
            {&dlg.m_editYear, 4},   {&dlg.m_editComment, 28}, {&dlg.m_editTrack, 256},
        };
        for (const auto& [edit, limit] : limits)
            EXPECT_EQ(edit->GetLimitText(), limit) << edit->GetDlgCtrlID();
        twtest::Type(dlg, IDC_YEAR, "199876");
        EXPECT_EQ(dlg.m_editYear.GetWindowText(), "1998");

        // A rescan transfers the members to the controls, which sets every limit back to 256.
        twtest::Click(dlg, IDC_REFRESH_LIST);
        for (const auto& [edit, limit] : limits)
            EXPECT_EQ(edit->GetLimitText(), 256) << edit->GetDlgCtrlID();
        EXPECT_EQ(dlg.m_editPath.GetLimitText(), 1024);
    });
}

TEST_F(MainWindowTest, ListHasTwentyTwoColumnsSizedFromItsWidth) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const int q = dlg.m_listFiles.GetClientRect().Width() / 4;
        ASSERT_GT(q, 0);
        const std::pair<const char*, int> columns[] = {
            {"FileName", 2 * q}, {"Title", q},
            {"Artist", q},       {"Album", q},
            {"Year", q / 4},     {"Comment", q},
            {"Track", q / 4},    {"Genre", q / 2},
            {"FilePath", q / 2}, {"TagInfo", q / 2},
            {"FileSize", q / 2}, {"HeaderPosition", q / 3},
            {"Length", q / 3},   {"MPEGVersion", 2 * q / 3},
            {"Bitrate", q / 2},  {"Frequency", q / 3},
            {"Mode", q / 2},     {"Frames", q / 3},
            {"CRC", q / 4},      {"Copyright", q / 4},
            {"Original", q / 4}, {"Emphasis", q / 4},
        };
        ASSERT_EQ(dlg.m_listFiles.GetColumnCount(), 22);
        for (int i = 0; i < 22; ++i) {
            EXPECT_EQ(dlg.m_listFiles.GetColumnHeading(i), columns[i].first);
            EXPECT_EQ(dlg.m_listFiles.GetColumnWidth(i), columns[i].second) << columns[i].first;
        }
        const unsigned styles = ui::LVS_EX_GRIDLINES | ui::LVS_EX_HEADERDRAGDROP |
                                ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_FLATSB;
        EXPECT_EQ(dlg.m_listFiles.GetExtendedStyle() & styles, styles);

        // Maximising widens the list but not its columns.
        dlg.ShowMaximized();
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.IsZoomed(); }));
        EXPECT_EQ(dlg.m_listFiles.GetColumnWidth(0), 2 * q);
        dlg.ShowNormal();
    });
}

TEST_F(MainWindowTest, SystemMenuEndsWithTheAboutEntryAfterASeparator) {
    CTagEditorDlg dlg(tree.Path());
    twtest::PopupMenuRecorder menus;
    ModalCloser closer;
    Run(dlg, [&] {
        menus.answer = static_cast<int>(IDM_ABOUTBOX);
        closer.Arm(ui::ToQt(dlg));
        twtest::PressKey(ui::ToQt(dlg), Qt::Key_Space, Qt::AltModifier);
        ASSERT_EQ(menus.calls.size(), 1u);
        const std::vector<int>& commands = menus.calls[0].commands;
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[commands.size() - 2], 0);
        EXPECT_EQ(commands.back(), 16);
        EXPECT_EQ(menus.calls[0].texts.back(), "&About Tagwright...");
        EXPECT_TRUE(twtest::WaitFor([&] { return closer.captions.size() == 1; }));
        EXPECT_TRUE(
            twtest::WaitFor([&] { return QApplication::activeModalWidget() == ui::ToQt(dlg); }));
    });
    ASSERT_EQ(closer.captions, (std::vector<std::string>{"About Tagwright"}));
    EXPECT_TRUE(Contains(closer.texts, "Tagwright v1.0"));
    EXPECT_EQ(closer.iconSet, (std::vector<bool>{true}));
}

TEST_F(MainWindowTest, AboutButtonShowsTheAboutBox) {
    CTagEditorDlg dlg(tree.Path());
    ModalCloser closer;
    Run(dlg, [&] {
        closer.Arm(ui::ToQt(dlg));
        twtest::Click(dlg, IDC_ABOUT);
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
    });
    EXPECT_EQ(closer.captions, (std::vector<std::string>{"About Tagwright"}));
    EXPECT_TRUE(Contains(closer.texts, "Tagwright v1.0"));
}

TEST_F(MainWindowTest, OtherSystemCommandsGetTheDefaultHandling) {
    CTagEditorDlg dlg(tree.Path());
    twtest::PopupMenuRecorder menus;
    menus.answer = static_cast<int>(ui::SC_CLOSE);
    const int result = twtest::RunModal(
        dlg, [&](ui::Dialog&) { twtest::PressKey(ui::ToQt(dlg), Qt::Key_Space, Qt::AltModifier); });
    EXPECT_EQ(result, ui::IDCANCEL);
}

TEST_F(MainWindowTest, EscapeWhileIdleCloses) {
    CTagEditorDlg dlg(tree.Path());
    const int result = twtest::RunModal(
        dlg, [&](ui::Dialog&) { twtest::PressKey(dlg, IDC_TITLE, Qt::Key_Escape); });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_FALSE(ui::TakeQuitRequest());
}

TEST_F(MainWindowTest, EnterDoesNothing) {
    tree.Sample("a.wma", twtest::kSampleUntagged);
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        twtest::Type(dlg, IDC_TITLE, "typed");
        for (int id : {IDC_TITLE, IDC_COMMENT, IDC_FILE_LIST})
            twtest::PressKey(dlg, id, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "typed");
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), 1);
    });
}

TEST_F(MainWindowTest, ExitPostsTheQuitRequestWithCodeZero) {
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(dlg, [&](ui::Dialog&) { twtest::Click(dlg, IDC_EXIT); });
    int code = -1;
    EXPECT_TRUE(ui::TakeQuitRequest(&code));
    EXPECT_EQ(code, 0);
}

// Remove Tags asks first, from the button and from the menu; declined, nothing changes.
TEST_F(MainWindowTest, RemoveTagsDeclinedChangesNothing) {
    const std::string path = tree.Sample("a.wma", twtest::kSampleMorningLight);
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        dlg.PostCommand(ID_FILE_REMOVE_TAGS);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, 1), "Morning Light");
        EXPECT_TRUE(boxes.records.empty());
        ASSERT_EQ(boxes.questions.size(), 2u);
        EXPECT_EQ(boxes.questions[0].text, "Remove the tags of 1 file?");
        EXPECT_EQ(boxes.questions[0].icon, ui::MessageIcon::Question);
    });
    EXPECT_EQ(CMediaTagAccess().GetTitle(path), "Morning Light");
}

} // namespace
