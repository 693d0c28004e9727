// Controls by ID: edits, check boxes, static texts, the sorted combo box, the list box and the
// progress bar; enabled state and focus.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QUrl>

#include <string>

#include "support/gui_helpers.h"
#include "ui/recording_dialog.h"

namespace {

using ui::ControlKind;
using ui::Event;
using uitest::RecordingDialog;

constexpr int kWide = 1000;   // auto-scroll
constexpr int kNarrow = 1001; // no auto-scroll: typing stops at the visible width
constexpr int kYear = 1002;   // digits only
constexpr int kReadOnly = 1003;
constexpr int kGenre = 1004;  // sorted drop-down list
constexpr int kTokens = 1005; // list box, notifying
constexpr int kQuiet = 1006;  // list box, not notifying
constexpr int kProgress = 1007;
constexpr int kLabel = 1008;
constexpr int kGroup = 1009;
constexpr int kCheck = 1010;

const ui::ControlTemplate kControls[] = {
    {kWide, ControlKind::Edit, "", 10, 10, 60, 12, ui::kAutoHScroll},
    {kNarrow, ControlKind::Edit, "", 10, 26, 60, 12, ui::kNoStyle},
    {kYear, ControlKind::Edit, "", 10, 42, 25, 12, ui::kDigitsOnly},
    {kReadOnly, ControlKind::Edit, "fixed", 10, 58, 60, 12, ui::kReadOnly | ui::kAutoHScroll},
    {kGenre, ControlKind::ComboBox, "", 80, 10, 93, 75, ui::kSorted | ui::kVScroll},
    {kTokens, ControlKind::ListBox, "", 80, 30, 94, 82,
     ui::kNotify | ui::kVScroll | ui::kNoIntegralHeight},
    {kQuiet, ControlKind::ListBox, "", 180, 30, 60, 82, ui::kVScroll},
    {kProgress, ControlKind::ProgressBar, "Progress1", 10, 120, 200, 9, ui::kSmooth},
    {kLabel, ControlKind::StaticText, "0%", 215, 120, 19, 9, ui::kNoStyle},
    {kGroup, ControlKind::GroupBox, "Status:", 5, 110, 240, 24, ui::kNoStyle},
    {kCheck, ControlKind::CheckBox, "", 10, 75, 16, 8, ui::kFlat | ui::kNoTabStop},
};
const ui::DialogTemplate kTemplate{96,
                                   "Controls",
                                   250,
                                   140,
                                   "MS Sans Serif",
                                   8,
                                   ui::kCaption | ui::kSysMenu | ui::kModalFrame,
                                   kControls};

// The 145 genre names, by number.
const char* const kGenres[] = {"Blues",
                               "Classic Rock",
                               "Country",
                               "Dance",
                               "Disco",
                               "Funk",
                               "Grunge",
                               "Hip-Hop",
                               "Jazz",
                               "Metal",
                               "New Age",
                               "Oldies",
                               "Other",
                               "Pop",
                               "R&B",
                               "Rap",
                               "Reggae",
                               "Rock",
                               "Techno",
                               "Industrial",
                               "Alternative",
                               "Ska",
                               "Death Metal",
                               "Pranks",
                               "Soundtrack",
                               "Euro-Techno",
                               "Ambient",
                               "Trip-Hop",
                               "Vocal",
                               "Jazz+Funk",
                               "Fusion",
                               "Trance",
                               "Classical",
                               "Instrumental",
                               "Acid",
                               "House",
                               "Game",
                               "Sound Clip",
                               "Gospel",
                               "Noise",
                               "Alternative Rock",
                               "Bass",
                               "Soul",
                               "Punk",
                               "Space",
                               "Meditative",
                               "Instrumental Pop",
                               "Instrumental Rock",
                               "Ethnic",
                               "Gothic",
                               "Darkwave",
                               "Techno-Industrial",
                               "Electronic",
                               "Pop-Folk",
                               "Eurodance",
                               "Dream",
                               "Southern Rock",
                               "Comedy",
                               "Cult",
                               "Gangsta",
                               "Top 40",
                               "Christian Rap",
                               "Pop/Funk",
                               "Jungle",
                               "Native American",
                               "Cabaret",
                               "New Wave",
                               "Psychedelic",
                               "Rave",
                               "Showtunes",
                               "Trailer",
                               "Lo-Fi",
                               "Tribal",
                               "Acid Punk",
                               "Acid Jazz",
                               "Polka",
                               "Retro",
                               "Musical",
                               "Rock & Roll",
                               "Hard Rock",
                               "Folk",
                               "Folk-Rock",
                               "National Folk",
                               "Swing",
                               "Fast Fusion",
                               "Bebob",
                               "Latin",
                               "Revival",
                               "Celtic",
                               "Bluegrass",
                               "Avantgarde",
                               "Gothic Rock",
                               "Progressive Rock",
                               "Psychedelic Rock",
                               "Symphonic Rock",
                               "Slow Rock",
                               "Big Band",
                               "Chorus",
                               "Easy Listening",
                               "Acoustic",
                               "Humour",
                               "Speech",
                               "Chanson",
                               "Opera",
                               "Chamber Music",
                               "Sonata",
                               "Symphony",
                               "Booty Bass",
                               "Primus",
                               "Porn Groove",
                               "Satire",
                               "Slow Jam",
                               "Club",
                               "Tango",
                               "Samba",
                               "Folklore",
                               "Ballad",
                               "Power Ballad",
                               "Rhythmic Soul",
                               "Freestyle",
                               "Duet",
                               "Punk Rock",
                               "Drum Solo",
                               "Acapella",
                               "Euro-House",
                               "Dance Hall",
                               "Goa",
                               "Drum & Bass",
                               "Club-House",
                               "Hardcore",
                               "Terror",
                               "Indie",
                               "BritPop",
                               "Negerpunk",
                               "Polsk Punk",
                               "Beat",
                               "Christian Gangsta Rap",
                               "Heavy Metal",
                               "Black Metal",
                               "Crossover",
                               "Contemporary Christian",
                               "Christian Rock",
                               "Merengue",
                               "Salsa",
                               "Trash Metal"};
static_assert(std::size(kGenres) == 145);

class ControlsTest : public twtest::GuiTest {
protected:
    // Runs body inside the shown dialog.
    void Run(const std::function<void(RecordingDialog&)>& body) {
        RecordingDialog dialog(kTemplate);
        twtest::RunModal(dialog, [&](ui::Dialog& d) {
            dialog.Clear();
            body(dialog);
            d.EndDialog(ui::IDOK);
        });
    }
};

// ---- edits ----

TEST_F(ControlsTest, WithoutAutoScrollTypingStopsAtTheVisibleWidth) {
    Run([](RecordingDialog& d) {
        auto* narrow = twtest::ControlAs<QLineEdit>(d, kNarrow);
        auto* wide = twtest::ControlAs<QLineEdit>(d, kWide);
        const QString many(60, QLatin1Char('W'));
        twtest::Type(narrow, many);
        twtest::Type(wide, many);
        EXPECT_GT(narrow->text().size(), 0);
        EXPECT_LT(narrow->text().size(), 60);
        EXPECT_LE(narrow->fontMetrics().horizontalAdvance(narrow->text()), narrow->width());
        EXPECT_EQ(wide->text(), many);
        // A text set by program is shown whole, however wide.
        d.GetDlgItem(kNarrow).SetWindowText(many.toStdString());
        EXPECT_EQ(narrow->text(), many);
    });
}

TEST_F(ControlsTest, DigitsOnlyAndReadOnlyEditsRefuseOtherTyping) {
    Run([](RecordingDialog& d) {
        auto* year = twtest::ControlAs<QLineEdit>(d, kYear);
        twtest::Type(year, QStringLiteral("1a9-9"));
        EXPECT_EQ(year->text(), QStringLiteral("199"));
        auto* fixed = twtest::ControlAs<QLineEdit>(d, kReadOnly);
        twtest::Type(fixed, QStringLiteral("x"));
        EXPECT_EQ(fixed->text(), QStringLiteral("fixed"));
        EXPECT_TRUE(ui::Edit(d.GetDlgItem(kReadOnly).Handle()).IsReadOnly());
        EXPECT_FALSE(ui::Edit(d.GetDlgItem(kWide).Handle()).IsReadOnly());
    });
}

TEST_F(ControlsTest, AnEditTakesDroppedTextAndWebAddressesButLeavesFilesToItsWindow) {
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString text;
        bool taken;
    };
    const Case cases[] = {
        {"text", {}, "Dropped", true},
        {"a web address", {QUrl("https://example.org/a")}, "https://example.org/a", true},
        {"a file", {QUrl::fromLocalFile("/tmp/a.wma")}, "file:///tmp/a.wma", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run([&](RecordingDialog& d) {
            auto* edit = twtest::ControlAs<QLineEdit>(d, kWide);
            QMimeData mime;
            mime.setUrls(c.urls);
            mime.setText(c.text);
            const QPoint spot = edit->rect().center();
            QDragEnterEvent enter(spot, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            EXPECT_EQ(enter.isAccepted(), c.taken);
            QDropEvent drop(QPointF(spot), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            EXPECT_EQ(drop.isAccepted(), c.taken);
            EXPECT_EQ(edit->text(), c.taken ? c.text : QString());
        });
    }
}

TEST_F(ControlsTest, SelectionPositionsCountCharacters) {
    Run([](RecordingDialog& d) {
        const ui::Edit edit(d.GetDlgItem(kWide).Handle());
        edit.SetWindowText("\xF0\x9D\x84\x9E"
                           "ab"); // a character outside the BMP, then "ab"
        edit.SetSel(1, -1);
        int start = 0, end = 0;
        edit.GetSel(start, end);
        EXPECT_EQ(start, 1);
        EXPECT_EQ(end, 3);
        EXPECT_EQ(twtest::ControlAs<QLineEdit>(d, kWide)->selectedText(), QStringLiteral("ab"));
        edit.SetSel(0, -1);
        edit.GetSel(start, end);
        EXPECT_EQ(end, 3);
    });
}

// ---- static texts, check box, enabled state, focus ----

TEST_F(ControlsTest, CaptionsOfStaticsAndGroupBoxesCanBeSet) {
    Run([](RecordingDialog& d) {
        d.GetDlgItem(kLabel).SetWindowText("45%");
        d.GetDlgItem(kGroup).SetWindowText("Status: Reading 3 of 7 Files");
        EXPECT_EQ(d.GetDlgItem(kLabel).GetWindowText(), "45%");
        EXPECT_EQ(d.GetDlgItem(kGroup).GetWindowText(), "Status: Reading 3 of 7 Files");
        EXPECT_EQ(d.GetDlgItem(kProgress).GetWindowText(), "Progress1");
    });
}

TEST_F(ControlsTest, AGroupBoxFrameRunsThroughTheMiddleOfItsCaption) {
    // As the template's positions assume: a control placed a little below a group box's top
    // (Format Options in the main window) stays clear of the frame.
    Run([](RecordingDialog& d) {
        auto* group = twtest::ControlAs<QGroupBox>(d, kGroup);
        const QImage image = group->grab().toImage();
        const int x = image.width() * 3 / 4; // right of the caption
        const QRgb background = image.pixel(x, 0);
        int line = -1;
        for (int y = 0; y < image.height() && line < 0; ++y) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 12)
                line = y;
        }
        const int middle = group->fontMetrics().height() / 2;
        EXPECT_GE(line, middle - 2);
        EXPECT_LE(line, middle + 2);
    });
}

TEST_F(ControlsTest, SetCheckSendsNoClickAndEnableWindowReportsThePreviousState) {
    Run([](RecordingDialog& d) {
        const ui::Button check(d.GetDlgItem(kCheck).Handle());
        check.SetCheck(ui::Button::kChecked);
        EXPECT_EQ(check.GetCheck(), ui::Button::kChecked);
        EXPECT_TRUE(d.log.empty());
        EXPECT_FALSE(check.EnableWindow(false));
        EXPECT_FALSE(check.IsWindowEnabled());
        EXPECT_TRUE(check.EnableWindow(false));
        twtest::Click(d, kCheck);
        EXPECT_TRUE(d.log.empty()); // a disabled box takes no clicks
        EXPECT_TRUE(check.EnableWindow(true));
        twtest::Click(d, kCheck);
        EXPECT_EQ(check.GetCheck(), ui::Button::kUnchecked);
        ASSERT_EQ(d.log.size(), 1u);
        EXPECT_EQ(d.log[0].id, kCheck);
    });
}

TEST_F(ControlsTest, SetFocusMovesTheKeyboardFocus) {
    Run([](RecordingDialog& d) {
        const ui::Window year = d.GetDlgItem(kYear);
        year.SetFocus();
        EXPECT_TRUE(year.HasFocus());
        EXPECT_FALSE(d.GetDlgItem(kWide).HasFocus());
        EXPECT_FALSE(d.GetDlgItem(12345));
        EXPECT_EQ(d.GetDlgItem(kYear).GetDlgCtrlID(), kYear);
    });
}

// ---- sorted combo box ----

TEST_F(ControlsTest, TheSortedComboPlacesOtherAtPosition93AmongTheGenres) {
    Run([](RecordingDialog& d) {
        const ui::ComboBox box(d.GetDlgItem(kGenre).Handle());
        for (int number = 0; number < 145; ++number) {
            const int at = box.AddString(kGenres[number]);
            ASSERT_GE(at, 0);
            ASSERT_NE(box.SetItemData(at, static_cast<std::uintptr_t>(number)), ui::ComboBox::kErr);
        }
        EXPECT_EQ(box.GetCount(), 145);
        EXPECT_EQ(box.GetCurSel(), ui::ComboBox::kErr); // adding selects nothing
        EXPECT_EQ(box.GetLBText(93), "Other");
        EXPECT_EQ(box.GetItemData(93), 12u);
        // Neighbours in case-insensitive byte order.
        for (int i = 1; i < box.GetCount(); ++i) {
            std::string a = box.GetLBText(i - 1), b = box.GetLBText(i);
            for (char& c : a)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : b)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_LE(a, b) << "at " << i;
        }
        // Every entry keeps its genre number.
        for (int i = 0; i < box.GetCount(); ++i)
            EXPECT_EQ(kGenres[box.GetItemData(i)], box.GetLBText(i));
        EXPECT_EQ(box.SetCurSel(93), 93);
        EXPECT_EQ(twtest::ControlAs<QComboBox>(d, kGenre)->currentText(), QStringLiteral("Other"));
        EXPECT_TRUE(d.log.empty()) << "programmatic selection sent a selection change";
    });
}

TEST_F(ControlsTest, TheDropDownListIsAsTallAsTheTemplateSays) {
    // The template's height holds the box and its list; a style's own popup would cover the
    // screen with all 145 genres.
    Run([](RecordingDialog& d) {
        const ui::ComboBox box(d.GetDlgItem(kGenre).Handle());
        for (const char* genre : kGenres)
            box.AddString(genre);
        auto* combo = twtest::ControlAs<QComboBox>(d, kGenre);
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        ASSERT_TRUE(twtest::WaitFor([&] { return popup->isVisible(); }));
        const int rows = combo->view()->height() / std::max(combo->view()->sizeHintForRow(0), 1);
        EXPECT_LE(rows, combo->maxVisibleItems());
        EXPECT_LT(popup->height(), d.MapDialogRect({0, 0, 0, 75}).bottom);
        combo->hidePopup();
    });
}

TEST_F(ControlsTest, SortingFoldsAsciiLettersOnlyAndPutsOtherBytesAfterZ) {
    Run([](RecordingDialog& d) {
        const ui::ComboBox box(d.GetDlgItem(kGenre).Handle());
        for (const char* name : {"zeta",
                                 "\xC3\x89"
                                 "clair",
                                 "Alpha", "alpha2", "BETA", "beta"})
            box.AddString(name);
        std::vector<std::string> order;
        for (int i = 0; i < box.GetCount(); ++i)
            order.push_back(box.GetLBText(i));
        EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha2", "BETA", "beta", "zeta",
                                                   "\xC3\x89"
                                                   "clair"}));
    });
}

TEST_F(ControlsTest, SelectStringFindsAPrefixAfterTheStartAndWrapsAround) {
    Run([](RecordingDialog& d) {
        const ui::ComboBox box(d.GetDlgItem(kGenre).Handle());
        for (const char* name : kGenres)
            box.AddString(name);
        struct Case {
            int startAfter;
            const char* prefix;
            const char* expected; // nullptr: not found
        } cases[] = {
            {0, "Rock", "Rock"},
            {0, "rock", "Rock"},
            {0, "Christian", "Christian Gangsta Rap"},
            {0, "Alt. Rock", nullptr},
            {-1, "", "Acapella"},
            {0, "", "Acid"},
        };
        for (const Case& c : cases) {
            const int found = box.SelectString(c.startAfter, c.prefix);
            if (!c.expected) {
                EXPECT_EQ(found, ui::ComboBox::kErr) << c.prefix;
                continue;
            }
            ASSERT_GE(found, 0) << c.prefix;
            EXPECT_EQ(box.GetLBText(found), c.expected) << c.prefix;
            EXPECT_EQ(box.GetCurSel(), found);
        }
        // After "Rock" comes "Rock & Roll"; after that, the search wraps to "Rock" again.
        const int rock = box.SelectString(0, "Rock");
        const int rockAndRoll = box.SelectString(rock, "Rock");
        EXPECT_EQ(box.GetLBText(rockAndRoll), "Rock & Roll");
        EXPECT_EQ(box.SelectString(rockAndRoll, "Rock"), rock);
        // Not found leaves the selection.
        EXPECT_EQ(box.SelectString(0, "no such genre"), ui::ComboBox::kErr);
        EXPECT_EQ(box.GetCurSel(), rock);
        EXPECT_TRUE(d.log.empty());
        EXPECT_EQ(box.SetCurSel(-1), ui::ComboBox::kErr);
        EXPECT_EQ(box.GetCurSel(), ui::ComboBox::kErr);
        EXPECT_EQ(box.SetItemData(500, 1), ui::ComboBox::kErr);
    });
}

TEST_F(ControlsTest, AUsersPickInTheComboIsASelectionChange) {
    Run([](RecordingDialog& d) {
        const ui::ComboBox box(d.GetDlgItem(kGenre).Handle());
        for (const char* name : {"Blues", "Jazz", "Rock"})
            box.AddString(name);
        box.SetCurSel(0);
        twtest::PressKey(d, kGenre, Qt::Key_Down);
        ASSERT_EQ(d.Events(Event::SelChange).size(), 1u);
        EXPECT_EQ(d.Events(Event::SelChange)[0].id, kGenre);
        EXPECT_EQ(box.GetLBText(box.GetCurSel()), "Jazz");
        EXPECT_EQ(d.GetDlgItem(kGenre).GetWindowText(), "Jazz");
    });
}

// ---- list box ----

TEST_F(ControlsTest, TheListBoxKeepsInsertionOrderAndNotifiesOnlyUserSelections) {
    Run([](RecordingDialog& d) {
        const ui::ListBox list(d.GetDlgItem(kTokens).Handle());
        EXPECT_EQ(list.AddString("<Artist>"), 0);
        EXPECT_EQ(list.AddString("<Title>"), 1);
        EXPECT_EQ(list.AddString("<Album>"), 2);
        EXPECT_EQ(list.InsertString(0, "<Track>"), 0);
        EXPECT_EQ(list.InsertString(-1, "<Year>"), 4);
        EXPECT_EQ(list.InsertString(9, "x"), ui::ListBox::kErr);
        EXPECT_EQ(list.GetText(0), "<Track>");
        EXPECT_EQ(list.GetText(4), "<Year>");
        EXPECT_EQ(list.GetCurSel(), ui::ListBox::kErr);
        EXPECT_EQ(list.SetCurSel(2), 2);
        EXPECT_EQ(list.GetCurSel(), 2);
        EXPECT_EQ(list.DeleteString(2), 4); // the selected entry goes, and its selection
        EXPECT_EQ(list.GetCurSel(), ui::ListBox::kErr);
        EXPECT_EQ(list.DeleteString(7), ui::ListBox::kErr);
        EXPECT_TRUE(d.log.empty());

        auto* widget = twtest::ControlAs<QListWidget>(d, kTokens);
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier,
                          widget->visualItemRect(widget->item(1)).center());
        EXPECT_EQ(list.GetCurSel(), 1);
        ASSERT_EQ(d.Events(Event::SelChange).size(), 1u);
        EXPECT_EQ(d.Events(Event::SelChange)[0].id, kTokens);

        const ui::ListBox quiet(d.GetDlgItem(kQuiet).Handle());
        quiet.AddString("one");
        auto* quietWidget = twtest::ControlAs<QListWidget>(d, kQuiet);
        QTest::mouseClick(quietWidget->viewport(), Qt::LeftButton, Qt::NoModifier,
                          quietWidget->visualItemRect(quietWidget->item(0)).center());
        EXPECT_EQ(quiet.GetCurSel(), 0);
        EXPECT_EQ(d.Events(Event::SelChange).size(), 1u);
        list.ResetContent();
        EXPECT_EQ(list.GetCount(), 0);
    });
}

// ---- progress bar ----

TEST_F(ControlsTest, TheProgressRangeTakesEachEndModulo65536) {
    Run([](RecordingDialog& d) {
        const ui::ProgressBar bar(d.GetDlgItem(kProgress).Handle());
        struct Case {
            int lower, upper, expectedLower, expectedUpper;
        } cases[] = {
            {0, 100, 0, 100},    {0, 65535, 0, 65535},  {0, 65536, 0, 0},
            {0, 70000, 0, 4464}, {-1, 65537, 65535, 1}, {65536 + 5, 131072 + 9, 5, 9},
        };
        for (const Case& c : cases) {
            bar.SetRange(c.lower, c.upper);
            int lower = -7, upper = -7;
            bar.GetRange(lower, upper);
            EXPECT_EQ(lower, c.expectedLower) << c.lower << ".." << c.upper;
            EXPECT_EQ(upper, c.expectedUpper) << c.lower << ".." << c.upper;
        }
    });
}

TEST_F(ControlsTest, SteppingPastTheMaximumStartsOverAtTheMinimum) {
    Run([](RecordingDialog& d) {
        const ui::ProgressBar bar(d.GetDlgItem(kProgress).Handle());
        bar.SetRange(10, 100);
        EXPECT_EQ(bar.SetStep(30), 10); // the platform's default step
        EXPECT_EQ(bar.SetPos(40), 10);  // a new range moved the position into it
        EXPECT_EQ(bar.StepIt(), 40);
        EXPECT_EQ(bar.GetPos(), 70);
        EXPECT_EQ(bar.StepIt(), 70);
        EXPECT_EQ(bar.GetPos(), 100); // reaching the maximum exactly stays there
        EXPECT_EQ(bar.StepIt(), 100);
        EXPECT_EQ(bar.GetPos(), 10);
        EXPECT_EQ(bar.SetPos(500), 10); // positions stay inside the range
        EXPECT_EQ(bar.GetPos(), 100);
        auto* widget = twtest::ControlAs<QProgressBar>(d, kProgress);
        EXPECT_EQ(widget->value(), widget->maximum());
    });
}

} // namespace
