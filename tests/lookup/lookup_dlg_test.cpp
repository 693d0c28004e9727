// The Look Up Online dialog against the test server: the query it starts from, the releases a
// search lists, the proposals of the chosen one, a row ticked off or moved to another track, and
// what Write gives back; an error shown instead of an empty list.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QWidget>

#include <string>
#include <vector>

#include "lookup/lookup_test_env.h"
#include "lookup/server_setting.h"
#include "lookup/test_server.h"
#include "lookup/ui/lookup_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

using twtest::CannedReply;
using twtest::ServedRequest;
using twtest::TestServer;

CannedReply MusicBrainz(const ServedRequest& request, int) {
    return twtest::AnswerFile(request.target.find("/release/") != std::string::npos
                                  ? "release-two-discs.json"
                                  : "search.json");
}

const std::vector<lookup::FileTags> kAlbum = {
    {.path = "/m/Aurora Lane - Morning Light/01.wma", .track = "1"},
    {.path = "/m/Aurora Lane - Morning Light/02.wma", .title = "Harbour Song", .track = "2/3"},
    {.path = "/m/Aurora Lane - Morning Light/03.wma", .track = "3", .genre = "Rock"},
};

std::string Text(const ui::Dialog& dialog, int id) {
    return dialog.GetDlgItem(id).GetWindowText();
}

int Rows(const ui::Dialog& dialog, int id) {
    return ui::ListView(dialog.GetDlgItem(id).Handle()).GetItemCount();
}

std::string Cell(const ui::Dialog& dialog, int id, int row, int column) {
    return ui::ListView(dialog.GetDlgItem(id).Handle()).GetItemText(row, column);
}

class LookupDlgTest : public twtest::GuiTest {
protected:
    TestServer server{MusicBrainz};
    twtest::LookupServerScope scope{server.Url()};
};

TEST_F(LookupDlgTest, SearchChooseTickOffMoveAndWriteGiveTheAcceptedChanges) {
    CLookupDlg dlg(kAlbum);
    const int result = twtest::RunModal(
        dlg,
        [&](ui::Dialog& d) {
            EXPECT_EQ(Text(d, IDC_LU_ARTIST), "Aurora Lane");
            EXPECT_EQ(Text(d, IDC_LU_ALBUM), "Morning Light");
            EXPECT_EQ(Text(d, IDC_LU_SERVER), server.Url());
            EXPECT_EQ(Text(d, IDC_LU_FILES), "3 files selected");
            EXPECT_EQ(Text(d, IDC_LU_STATUS),
                      R"(Search sends: artist:"Aurora Lane" AND release:"Morning Light")");
            EXPECT_FALSE(d.GetDlgItem(ui::IDOK).IsWindowEnabled());
            twtest::Click(d, IDC_LU_SEARCH);
            ASSERT_TRUE(twtest::WaitFor([&] { return Rows(d, IDC_LU_CANDIDATES) == 3; }, 10000));
            EXPECT_EQ(Cell(d, IDC_LU_CANDIDATES, 0, 0), "Morning Light");
            EXPECT_EQ(Cell(d, IDC_LU_CANDIDATES, 0, 1), "Aurora Lane & The Harbour Strings");
            EXPECT_EQ(Cell(d, IDC_LU_CANDIDATES, 0, 5), "2\xC3\x97"
                                                        "CD");
            EXPECT_EQ(Cell(d, IDC_LU_CANDIDATES, 2, 6), "64");
            twtest::ClickRow(d, IDC_LU_CANDIDATES, 0);
            ASSERT_TRUE(twtest::WaitFor([&] { return Rows(d, IDC_LU_PREVIEW) == 3; }, 10000));
            EXPECT_EQ(Text(d, IDC_LU_STATUS), "Matched by track number; 5 tracks on the release.");
            // Write, File, Track, then old and new of Title, Artist, Album, Year, Track, Genre.
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 0), "Yes");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 1), "02.wma");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 2), "1-2");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 3), "Harbour Song");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 4), "\xE2\x97\x8F Harbour Song Reprise");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 11), "2/3");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 1, 12), "\xE2\x97\x8F 2/5");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 2, 14), "Rock"); // unchanged: no mark
            EXPECT_TRUE(d.GetDlgItem(ui::IDOK).IsWindowEnabled());

            // The third file is ticked off.
            twtest::ClickRow(d, IDC_LU_PREVIEW, 2);
            EXPECT_EQ(ui::Button(d.GetDlgItem(IDC_LU_WRITE_FILE).Handle()).GetCheck(), 1);
            twtest::Click(d, IDC_LU_WRITE_FILE);
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 2, 0), "No");
            // The first one goes to the next track: the track box's entries are "(no track)",
            // then the release's tracks.
            twtest::ClickRow(d, IDC_LU_PREVIEW, 0);
            auto* tracks = twtest::ControlAs<QComboBox>(d, IDC_LU_TRACK);
            ASSERT_NE(tracks, nullptr);
            EXPECT_EQ(tracks->count(), 6);
            EXPECT_EQ(tracks->currentText().toStdString(), "1-1  First Light");
            twtest::PressKey(tracks, Qt::Key_End);
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 0, 2), "2-2");
            EXPECT_EQ(Cell(d, IDC_LU_PREVIEW, 0, 4), "\xE2\x97\x8F Lanterns");
            twtest::Click(d, ui::IDOK);
        },
        30000);
    EXPECT_EQ(result, ui::IDOK);
    ASSERT_EQ(dlg.m_writes.size(), 2u);
    EXPECT_EQ(dlg.m_writes[0].path, kAlbum[0].path);
    const std::vector<std::pair<std::string, std::string>> first = {
        {"Title", "Lanterns"},      {"Artist", "Aurora Lane & The Harbour Strings"},
        {"Album", "Morning Light"}, {"Year", "1998"},
        {"Track", "5/5"},           {"Genre", "Rock"}};
    EXPECT_EQ(dlg.m_writes[0].fields, first);
    EXPECT_EQ(dlg.m_writes[1].path, kAlbum[1].path);
    EXPECT_EQ(dlg.m_writes[1].fields.front(),
              (std::pair<std::string, std::string>{"Title", "Harbour Song Reprise"}));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(LookupDlgTest, AFailedSearchShowsWhatHappenedAndAChangedServerIsKept) {
    TestServer failing([](const ServedRequest&, int) {
        CannedReply reply;
        reply.status = 500;
        reply.reason = "Internal Server Error";
        return reply;
    });
    CLookupDlg dlg(kAlbum);
    const int result = twtest::RunModal(
        dlg,
        [&](ui::Dialog& d) {
            auto* serverBox = twtest::ControlAs<QLineEdit>(d, IDC_LU_SERVER);
            ASSERT_NE(serverBox, nullptr);
            serverBox->clear();
            twtest::Type(serverBox, QString::fromStdString(failing.Url()));
            twtest::Click(d, IDC_LU_SEARCH);
            ASSERT_TRUE(twtest::WaitFor(
                [&] { return d.GetDlgItem(IDC_LU_SEARCH).IsWindowEnabled(); }, 10000));
            EXPECT_EQ(Text(d, IDC_LU_STATUS), "The server answered 500 Internal Server Error");
            EXPECT_EQ(Rows(d, IDC_LU_CANDIDATES), 0);
            EXPECT_FALSE(d.GetDlgItem(ui::IDOK).IsWindowEnabled());
            twtest::PressKey(d, IDC_LU_ARTIST, Qt::Key_Escape);
        },
        30000);
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_TRUE(dlg.m_writes.empty());
    EXPECT_EQ(failing.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(lookup::StoredServer(), failing.Url());
}

} // namespace
