// Look Up Online on the real window (offscreen) against a server of the test's own on 127.0.0.1:
// with no row selected it says so; the rows' tags and lengths reach the lookup's matching.
#include <string>

#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "lookup/lookup_test_env.h"
#include "lookup/test_server.h"
#include "platform/ui/qt_bridge.h"
#include "support/main_window.h"
#include "tags/media_tag_access.h"

namespace {

class LookupWindowTest : public twtest::MainWindowTest {
protected:
    static void PressCtrlL(const CTagEditorDlg& dlg) {
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_L, Qt::ControlModifier);
    }

    // The release of one disc, its third track ("Tide") 208 s long.
    twtest::TestServer server{[](const twtest::ServedRequest& request, int) {
        if (request.target.find("/release/") == std::string::npos)
            return twtest::AnswerFile("search.json");
        twtest::CannedReply reply = twtest::AnswerFile("release-one-disc.json");
        const std::string length = "\"length\": 241000";
        reply.body.replace(reply.body.find(length), length.size(), "\"length\": 208500");
        return reply;
    }};
    twtest::LookupServerScope scope{server.Url()};
};

TEST_F(LookupWindowTest, CtrlLWithNoRowSelectedSaysSoAndAsksNothing) {
    tree.Copy("plain.wma", "a.wma");
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 1);
        ASSERT_EQ(dlg.m_listFiles.GetSelectedCount(), 0);
        PressCtrlL(dlg);
        EXPECT_EQ(Texts(), std::vector<std::string>{kNoItemsSelected});
        boxes.records.clear();
    });
    EXPECT_TRUE(server.Requests().empty());
}

// A file with no track number and an unlike title is matched by its length alone: the Length
// cell (100-ns units) reaches the lookup in milliseconds.
TEST_F(LookupWindowTest, TheRowsLengthMatchesItToTheTrackOfThatLength) {
    const std::string file = tree.Copy("duration-208s.wma", "x.wma");
    CMediaTagAccess tags;
    tags.SetTitle(file, "Nothing Alike");
    tags.SetArtist(file, "Aurora Lane");
    tags.SetAlbum(file, "Morning Light");
    tags.SetTrack(file, "");
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 1);
        ASSERT_FALSE(dlg.m_listFiles.GetItemText(0, kColLength).empty());
        SelectRows(dlg, {0});
        twtest::LookupDriver driver([](const ui::Window& lookup) {
            const auto rows = [&](int id) {
                return ui::ListView(lookup.GetDlgItem(id).Handle()).GetItemCount();
            };
            EXPECT_EQ(lookup.GetDlgItem(IDC_LU_FILES).GetWindowText(), "1 file selected");
            twtest::Click(ui::ToQt(lookup.GetDlgItem(IDC_LU_SEARCH)));
            ASSERT_TRUE(twtest::WaitFor([&] { return rows(IDC_LU_CANDIDATES) == 3; }, 10000));
            const ui::ListView candidates(lookup.GetDlgItem(IDC_LU_CANDIDATES).Handle());
            candidates.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                    ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
            ASSERT_TRUE(twtest::WaitFor([&] { return rows(IDC_LU_PREVIEW) == 1; }, 10000));
            const ui::ListView preview(lookup.GetDlgItem(IDC_LU_PREVIEW).Handle());
            EXPECT_EQ(preview.GetItemText(0, 0), "Yes");
            EXPECT_EQ(preview.GetItemText(0, 2), "1-3");
            EXPECT_EQ(preview.GetItemText(0, 4), "\xE2\x97\x8F Tide");
            twtest::PressKey(ui::ToQt(lookup.GetDlgItem(IDC_LU_ARTIST)), Qt::Key_Escape);
        });
        PressCtrlL(dlg);
        ASSERT_TRUE(twtest::WaitFor([&] { return driver.done; }, 30000));
        // Closed without Write: nothing changed.
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "Nothing Alike");
    });
    EXPECT_EQ(tags.GetTitle(file), "Nothing Alike");
    EXPECT_EQ(server.Requests().size(), 2u);
}

} // namespace
