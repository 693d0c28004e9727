// The naming rule's controls on the main window: the Custom Format box handing the rule's fields
// to the file names, and Format Options taking a rule from the dialog in either state.
#include "naming_window.h"

namespace {

using twtest::FileTags;
using twtest::Strings;

struct FieldIds {
    const char* name;
    int edit;
    int box;
};
const FieldIds kFields[] = {
    {"Artist", IDC_ARTIST, IDC_CHECK_ARTIST},    {"Title", IDC_TITLE, IDC_CHECK_TITLE},
    {"Album", IDC_ALBUM, IDC_CHECK_ALBUM},       {"Year", IDC_YEAR, IDC_CHECK_YEAR},
    {"Comment", IDC_COMMENT, IDC_CHECK_COMMENT}, {"Track", IDC_TRACK, IDC_CHECK_TRACK},
    {"Genre", IDC_GENRE, IDC_CHECK_GENRE},
};

class RuleControlsTest : public twtest::NamingWindowTest {
protected:
    void SetUp() override { twtest::MakeFile(tree, "a.wma", {}); }

    // The fields whose edit and box are disabled with the box unchecked, and those enabled with
    // the box checked; a field in neither state is listed under "mixed".
    struct Split {
        Strings off, on, mixed;
    };
    static Split Fields(const CTagEditorDlg& dlg) {
        Split split;
        for (const FieldIds& f : kFields) {
            const FieldState s = State(dlg, f.edit, f.box);
            if (s == FieldState{false, false, false})
                split.off.push_back(f.name);
            else if (s == FieldState{true, true, true})
                split.on.push_back(f.name);
            else
                split.mixed.push_back(f.name);
        }
        return split;
    }
    static Strings Tokens(const CTagEditorDlg& dlg) {
        return Strings(dlg.m_lstFormatTokens.begin(), dlg.m_lstFormatTokens.end());
    }
};

TEST_F(RuleControlsTest, CustomFormatHandsTheRulesFieldsToTheNamesAndBack) {
    Run([&](CTagEditorDlg& dlg) {
        EXPECT_EQ(dlg.m_editFormat.GetWindowText(), "<Artist> - <Title>");
        EXPECT_EQ(Fields(dlg).off, Strings{});
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        Split checked = Fields(dlg);
        EXPECT_EQ(checked.off, (Strings{"Artist", "Title"}));
        EXPECT_EQ(checked.mixed, Strings{});
        // Unticking a box that is not in the rule is the user's business, and stays.
        twtest::Click(dlg, IDC_CHECK_ALBUM);
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        Split unchecked = Fields(dlg);
        EXPECT_EQ(unchecked.mixed, (Strings{"Album"}));
        EXPECT_EQ(unchecked.on, (Strings{"Artist", "Title", "Year", "Comment", "Track", "Genre"}));
    });
    EXPECT_EQ(Texts(), Strings{});
}

TEST_F(RuleControlsTest, ANewRuleTakesEffectAtOnceWhileCustomFormatIsChecked) {
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        // Album's own box unticked by the user: not in either rule, it is left alone.
        twtest::Click(dlg, IDC_CHECK_ALBUM);
        // Old rule Artist, Title; new rule Title, Track.
        ChooseRule(dlg, {IDC_CF_ARTIST, IDC_CF_TRACK});
        EXPECT_EQ(dlg.m_editFormat.GetWindowText(), "<Title> - <Track>");
        EXPECT_EQ(Tokens(dlg), (Strings{"<Title>", "<Track>"}));
        const Split split = Fields(dlg);
        EXPECT_EQ(split.off, (Strings{"Title", "Track"}));
        EXPECT_EQ(split.on, (Strings{"Artist", "Year", "Comment", "Genre"}));
        EXPECT_EQ(State(dlg, IDC_ALBUM, IDC_CHECK_ALBUM), (FieldState{false, true, false}));
    });
}

TEST_F(RuleControlsTest, ANewRuleWhileCustomFormatIsUncheckedOnlyTicksTheOldRulesBoxes) {
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CHECK_TITLE);
        twtest::Click(dlg, IDC_CHECK_YEAR);
        ChooseRule(dlg, {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_YEAR});
        EXPECT_EQ(Tokens(dlg), Strings{"<Year>"});
        const Split split = Fields(dlg);
        // Title was in the old rule: ticked and enabled again. Year joins the rule but nothing
        // is disabled while Custom Format is unchecked: it stays as the user left it.
        EXPECT_EQ(split.off, Strings{});
        EXPECT_EQ(split.mixed, (Strings{"Year"}));
        EXPECT_EQ(split.on, (Strings{"Artist", "Title", "Album", "Comment", "Track", "Genre"}));
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        EXPECT_EQ(Fields(dlg).off, (Strings{"Year"}));
        EXPECT_EQ(Fields(dlg).on.size(), 6u);
    });
}

TEST_F(RuleControlsTest, OkAtOnceResetsTheRuleAndOptionsAndCancelKeepsThem) {
    Run([&](CTagEditorDlg& dlg) {
        ChooseRule(dlg, {IDC_CF_TRACK, IDC_CF_ARTIST, IDC_CF_LEADING_ZEROS, IDC_CF_APPEND_BITRATE,
                         IDC_CF_APPEND_MODE});
        EXPECT_EQ(dlg.m_strFormat, "<Title> - <Track>");
        EXPECT_EQ(dlg.m_bLeadingZeros + dlg.m_bAppendBitrate + dlg.m_bAppendMode, 3);

        // Every opening starts from the default, not from the rule in use.
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        FormatOptions(dlg, [&](const ui::Window& d) {
            ClickIn(d, IDC_CF_SELECT_ALL);
            ClickIn(d, ui::IDCANCEL);
        });
        EXPECT_EQ(dlg.m_strFormat, "<Title> - <Track>");
        EXPECT_EQ(Tokens(dlg), (Strings{"<Title>", "<Track>"}));
        EXPECT_EQ(dlg.m_bLeadingZeros + dlg.m_bAppendBitrate + dlg.m_bAppendMode, 3);
        EXPECT_EQ(Fields(dlg).off, (Strings{"Title", "Track"}));

        ChooseRule(dlg, {});
        EXPECT_EQ(dlg.m_editFormat.GetWindowText(), "<Artist> - <Title>");
        EXPECT_EQ(dlg.m_strSeparator, " - ");
        EXPECT_EQ(Tokens(dlg), (Strings{"<Artist>", "<Title>"}));
        EXPECT_EQ(dlg.m_bLeadingZeros + dlg.m_bAppendBitrate + dlg.m_bAppendMode, 0);
        EXPECT_EQ(Fields(dlg).off, (Strings{"Artist", "Title"}));
    });
}

TEST_F(RuleControlsTest, ARuleWithNoFieldDisablesNothing) {
    Run([&](CTagEditorDlg& dlg) {
        ChooseRule(dlg, {IDC_CF_REMOVE_ALL});
        EXPECT_EQ(dlg.m_editFormat.GetWindowText(), "");
        EXPECT_EQ(Tokens(dlg), Strings{""});
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        EXPECT_EQ(Fields(dlg).on.size(), 7u);
    });
    EXPECT_EQ(Texts(), Strings{});
}

TEST_F(RuleControlsTest, ATokenOutsideTheSixIsReportedAndTheOthersHandled) {
    Run([&](CTagEditorDlg& dlg) {
        dlg.m_lstFormatTokens = {"<Genre>", "<Album>"};
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        EXPECT_EQ(Fields(dlg).off, Strings{"Album"});
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        EXPECT_EQ(Fields(dlg).on.size(), 7u);
    });
    EXPECT_EQ(Texts(), (Strings{"Error disabling tag windows", "Error enabling tag windows"}));
}

} // namespace
