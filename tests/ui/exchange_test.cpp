// Data exchange: members into controls and back, the maximum-length rule and typing limits.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <string>

#include "platform/ui/services.h"
#include "support/gui_helpers.h"
#include "ui/recording_dialog.h"

namespace {

using ui::ControlKind;
using uitest::RecordingDialog;

// These tests open a modal dialog whose exchange callback ties edit fields and a check box to
// member variables, and check the transfer both ways. Opening the dialog copies the members into
// the controls; UpdateData(true) and BaseOK copy them back and stop at the first field over its
// maximum. RunModal runs each test's lambda against the shown dialog, which ends through EndDialog
// or through a BaseOK whose save succeeds. Messages raised by a failed save are read from boxes.
constexpr int kAlbum = 1000;
constexpr int kArtist = 1001;
constexpr int kComment = 1002;
constexpr int kFormat = 1003;
constexpr int kCheck = 1004;

const ui::ControlTemplate kControls[] = {
    {kAlbum, ControlKind::Edit, "", 10, 10, 200, 12, ui::kAutoHScroll},
    {kArtist, ControlKind::Edit, "", 10, 26, 200, 12, ui::kAutoHScroll},
    {kComment, ControlKind::Edit, "", 10, 42, 200, 12, ui::kAutoHScroll},
    {kFormat, ControlKind::Edit, "", 10, 58, 200, 12, ui::kReadOnly | ui::kAutoHScroll},
    {kCheck, ControlKind::CheckBox, "Flag", 10, 74, 60, 10, ui::kNoStyle},
};
const ui::DialogTemplate kTemplate{95,
                                   "Exchange",
                                   230,
                                   100,
                                   "MS Sans Serif",
                                   8,
                                   ui::kCaption | ui::kSysMenu | ui::kModalFrame,
                                   kControls};

// Album at most 5 characters, Artist 3, Comment 4, Format no maximum.
class ExchangeDialog : public RecordingDialog {
public:
    ExchangeDialog() : RecordingDialog(kTemplate) {
        // One body serves both directions, and its order is also the order of checking: when
        // Artist fails, Album is already saved while Comment, Format and the check box are not
        // reached.
        exchange = [this](ui::DataExchange& dx) {
            dx.Control(kAlbum, m_editAlbum);
            dx.Text(kAlbum, m_strAlbum, 5);
            dx.Text(kArtist, m_strArtist, 3);
            dx.Text(kComment, m_strComment, 4);
            dx.Text(kFormat, m_strFormat);
            dx.Check(kCheck, m_nCheck);
        };
    }
    ui::Edit m_editAlbum;
    std::string m_strAlbum = "abc";
    // Seven characters against a maximum of 3, so a save fails at Artist until a test shortens the
    // control's text.
    std::string m_strArtist = "toolong";
    std::string m_strComment = "x";
    std::string m_strFormat = "a format longer than any limit";
    int m_nCheck = 1;
};

// Makes a new wrapper from the control's handle on each call, because only Album has an Edit
// member bound by the exchange.
ui::Edit EditOf(const ui::Dialog& d, int id) {
    return ui::Edit(d.GetDlgItem(id).Handle());
}

class ExchangeTest : public twtest::GuiTest {};

TEST_F(ExchangeTest, MembersGoIntoTheControlsWholeAndEachMaximumBecomesTheTypingLimit) {
    ExchangeDialog dialog;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // The opening pass has already bound the wrapper, so it can be used before any save.
        EXPECT_EQ(dialog.m_editAlbum.GetDlgCtrlID(), kAlbum);
        EXPECT_EQ(EditOf(d, kAlbum).GetWindowText(), "abc");
        EXPECT_EQ(EditOf(d, kArtist).GetWindowText(), "toolong"); // longer than 3, shown whole
        EXPECT_EQ(EditOf(d, kFormat).GetWindowText(), "a format longer than any limit");
        EXPECT_EQ(EditOf(d, kAlbum).GetLimitText(), 5);
        EXPECT_EQ(EditOf(d, kArtist).GetLimitText(), 3);
        EXPECT_EQ(EditOf(d, kComment).GetLimitText(), 4);
        EXPECT_EQ(ui::Button(d.GetDlgItem(kCheck).Handle()).GetCheck(), 1);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(ExchangeTest, SavingStopsAtTheFirstFieldOverItsMaximum) {
    ExchangeDialog dialog;
    bool result = true;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // Exactly 5 characters, the most Album accepts, so the pass goes on to Artist.
        d.GetDlgItem(kAlbum).SetWindowText("album");
        d.GetDlgItem(kComment).SetWindowText("new");
        // Overwriting the members after opening shows which ones the save writes: a member that
        // still reads "member" was not reached.
        dialog.m_strAlbum = dialog.m_strArtist = dialog.m_strComment = "member";
        // The box was opened with 1, so a 5 that survives the call shows the check step did not
        // run.
        dialog.m_nCheck = 5;
        result = d.UpdateData(true);

        // Members before the field and the field itself hold the control texts; the rest stay.
        EXPECT_EQ(dialog.m_strAlbum, "album");
        EXPECT_EQ(dialog.m_strArtist, "toolong");
        EXPECT_EQ(dialog.m_strComment, "member");
        EXPECT_EQ(dialog.m_nCheck, 5);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text, "Enter no more than 3 characters.");
        EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Exclamation);
        EXPECT_EQ(boxes.records[0].caption, ui::AppName());
        const ui::Edit artist = EditOf(d, kArtist);
        EXPECT_TRUE(artist.HasFocus());
        // Both start at -1, so the expected 0 and 7 can only come from GetSel; they span all of
        // "toolong", ready to be typed over.
        int start = -1, end = -1;
        artist.GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 7);
        d.EndDialog(ui::IDOK);
    });
    // Starting from true, this also fails if the lambda never ran.
    EXPECT_FALSE(result);
}

TEST_F(ExchangeTest, OkWithAFieldOverItsMaximumKeepsTheDialogOpen) {
    ExchangeDialog dialog;
    const int result = twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // Artist still holds "toolong", so this call reports the field and returns with the dialog
        // open. The second call, after the text is cut to "abc", saves and closes it, which is why
        // no EndDialog follows.
        dialog.BaseOK();
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(boxes.records.size(), 1u);
        d.GetDlgItem(kArtist).SetWindowText("abc");
        dialog.BaseOK();
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(dialog.m_strArtist, "abc");
    EXPECT_EQ(dialog.m_strFormat, "a format longer than any limit");
}

TEST_F(ExchangeTest, MaximumsCountCharactersNotBytes) {
    ExchangeDialog dialog;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // Each letter takes two bytes in UTF-8, so this is 3 characters in 6 bytes; a byte count
        // would refuse it.
        d.GetDlgItem(kArtist).SetWindowText("\xC3\xA9\xC3\xA9\xC3\xA9"); // three e-acute
        EXPECT_TRUE(d.UpdateData(true));
        EXPECT_EQ(dialog.m_strArtist, "\xC3\xA9\xC3\xA9\xC3\xA9");
        d.GetDlgItem(kArtist).SetWindowText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
        EXPECT_FALSE(d.UpdateData(true));
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(ExchangeTest, ASavingPassGivesEachPassingFieldItsMaximumAsTypingLimit) {
    ExchangeDialog dialog;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // Artist must fit, or the pass would stop before it reached Comment.
        d.GetDlgItem(kArtist).SetWindowText("ok");
        // A limit of 100 differs from both maximums, so reading 5 and 4 afterwards proves that the
        // save set them again.
        EditOf(d, kAlbum).SetLimitText(100);
        EditOf(d, kComment).SetLimitText(100);
        EXPECT_TRUE(d.UpdateData(true));
        EXPECT_EQ(EditOf(d, kAlbum).GetLimitText(), 5);
        EXPECT_EQ(EditOf(d, kComment).GetLimitText(), 4);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(ExchangeTest, TheTypingLimitRestrictsTypingAndPastingOnly) {
    ExchangeDialog dialog;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        auto* artist = twtest::ControlAs<QLineEdit>(d, kArtist);
        artist->setFocus();
        // Already longer than its limit of 3: typing adds nothing.
        artist->setCursorPosition(7);
        twtest::Type(artist, QStringLiteral("x"));
        EXPECT_EQ(artist->text(), QStringLiteral("toolong"));
        // Deleting works, and typing then stops at the limit.
        artist->selectAll();
        twtest::Type(artist, QStringLiteral("ab"));
        EXPECT_EQ(artist->text(), QStringLiteral("ab"));
        // One place is left after "ab", so "c" is taken and "d" is dropped.
        twtest::Type(artist, QStringLiteral("cd"));
        EXPECT_EQ(artist->text(), QStringLiteral("abc"));
        // Replacing a selection counts what remains.
        artist->setSelection(1, 1);
        // With "b" selected, two characters remain, so one more fits within 3.
        twtest::Type(artist, QStringLiteral("\u00e9"));
        EXPECT_EQ(artist->text(), QStringLiteral("a\u00e9c"));
        // A paste takes as much as fits.
        auto* comment = twtest::ControlAs<QLineEdit>(d, kComment);
        comment->setFocus();
        // Selecting the old "x" lets the paste replace it, leaving room for all 4 characters.
        comment->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
        twtest::PressKey(comment, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(comment->text(), QStringLiteral("1234"));
        // Text set by program is never cut.
        d.GetDlgItem(kComment).SetWindowText("a much longer comment");
        EXPECT_EQ(d.GetDlgItem(kComment).GetWindowText(), "a much longer comment");
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(ExchangeTest, ATextKeepsItsExactBytesUntilTheUserChangesIt) {
    ExchangeDialog dialog;
    dialog.m_strFormat = "bad \xFF byte"; // not valid UTF-8
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        // Format comes after Artist in the exchange, so Artist has to pass before Format is saved
        // at all.
        d.GetDlgItem(kArtist).SetWindowText("abc");
        ASSERT_TRUE(d.UpdateData(true));
        // A round trip through a Qt string would replace the invalid byte, so equality shows that
        // the untouched field gave back its original bytes.
        EXPECT_EQ(dialog.m_strFormat, "bad \xFF byte");
        d.EndDialog(ui::IDOK);
    });
}

} // namespace
