// The Look Up Online dialog on a real X display under a window manager (openbox, started by
// run-under-openbox.sh), driven by synthetic X input as a user's keyboard and mouse send it:
// Enter searches, a click chooses a release, a click on Write accepts; Escape during a busy
// server's wait cancels the wait and leaves the dialog open, and Escape again closes it.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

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

const std::vector<lookup::FileTags> kAlbum = {
    {.path = "/m/Aurora Lane - Morning Light/01.wma", .track = "1"},
    {.path = "/m/Aurora Lane - Morning Light/02.wma", .track = "2"},
};

class LookupDlgXTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display: run through run-under-openbox.sh";
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // Until a test names its server, one that nothing listens on: no test reaches further
        // than 127.0.0.1.
        ::setenv(lookup::kServerVariable,
                 ("http://127.0.0.1:" + std::to_string(TestServer::ClosedPort())).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(lookup::kServerVariable);
        ::unsetenv("XDG_CONFIG_HOME");
        twtest::GuiTest::TearDown();
    }

    static void XDoTool(const QStringList& args) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
            << args.join(' ').toStdString();
    }
    // A click at the middle of the widget (or at a point of it), as the user's mouse sends it.
    static void XClick(QWidget* widget, QPoint at = {-1, -1}) {
        ASSERT_NE(widget, nullptr);
        const QPoint spot = widget->mapToGlobal(at.x() < 0 ? widget->rect().center() : at);
        XDoTool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"});
    }
    // Clicks into the Artist box and waits until it has the keyboard focus.
    static void FocusArtist(ui::Dialog& d) {
        QWidget* artist = twtest::Control(d, IDC_LU_ARTIST);
        ASSERT_TRUE(twtest::WaitFor([&] { return artist->isVisible(); }));
        XClick(artist);
        ASSERT_TRUE(twtest::WaitFor([&] { return artist->hasFocus(); }, 10000));
    }
    // Runs the dialog on kAlbum asking server; once it shows, clicks into the Artist box, then
    // acts. Returns what DoModal returned and the accepted writes.
    static std::pair<int, std::vector<LookupWrite>>
    Run(const TestServer& server, const std::function<void(ui::Dialog&)>& action) {
        ::setenv(lookup::kServerVariable, server.Url().c_str(), 1);
        CLookupDlg dlg(kAlbum);
        const int result = twtest::RunModal(
            dlg,
            [&](ui::Dialog& d) {
                FocusArtist(d);
                action(d);
            },
            30000);
        return {result, dlg.m_writes};
    }
    static std::string Status(const ui::Dialog& d) {
        return d.GetDlgItem(IDC_LU_STATUS).GetWindowText();
    }

    twtest::ScratchDir config;
};

TEST_F(LookupDlgXTest, EnterSearchesAClickChoosesAReleaseAndWriteAccepts) {
    TestServer server([](const ServedRequest& request, int) {
        return twtest::AnswerFile(request.target.find("/release/") != std::string::npos
                                      ? "release-two-discs.json"
                                      : "search.json");
    });
    const auto [result, writes] = Run(server, [&](ui::Dialog& d) {
        XDoTool({"key", "Return"});
        const ui::ListView candidates(d.GetDlgItem(IDC_LU_CANDIDATES).Handle());
        ASSERT_TRUE(twtest::WaitFor([&] { return candidates.GetItemCount() == 3; }, 10000))
            << Status(d);
        // The first row sits just below the list's header.
        QWidget* list = twtest::Control(d, IDC_LU_CANDIDATES);
        const ui::ListView preview(d.GetDlgItem(IDC_LU_PREVIEW).Handle());
        for (int y = 10; y < list->height() && preview.GetItemCount() == 0; y += 4) {
            XClick(list, QPoint(40, y));
            twtest::WaitFor([&] { return preview.GetItemCount() == 2; }, 300);
        }
        ASSERT_TRUE(twtest::WaitFor([&] { return preview.GetItemCount() == 2; }, 10000))
            << Status(d);
        EXPECT_EQ(preview.GetItemText(1, 4), "\xE2\x97\x8F Harbour Song Reprise");
        QWidget* write = twtest::Control(d, ui::IDOK);
        ASSERT_TRUE(twtest::WaitFor([&] { return write->isEnabled(); }));
        XClick(write);
    });
    EXPECT_EQ(result, ui::IDOK);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].fields.front(),
              (std::pair<std::string, std::string>{"Title", "Harbour Song Reprise"}));
}

TEST_F(LookupDlgXTest, EscapeCancelsTheWaitForABusyServerAndEscapeAgainCloses) {
    TestServer server([](const ServedRequest&, int) {
        CannedReply reply;
        reply.status = 503;
        reply.reason = "Service Unavailable";
        reply.headers.emplace_back("Retry-After", "30");
        return reply;
    });
    const auto [result, writes] = Run(server, [&](ui::Dialog& d) {
        // The search runs in the dialog's handler, so the wait is watched from a timer that
        // fires inside it; it presses Escape once the wait shows.
        std::string busy;
        QTimer watcher;
        watcher.setInterval(50);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (busy.empty() && Status(d).rfind("The server is busy", 0) == 0) {
                busy = Status(d);
                XDoTool({"key", "Escape"});
            }
        });
        watcher.start();
        XDoTool({"key", "Return"});
        ASSERT_TRUE(twtest::WaitFor([&] { return Status(d) == "Cancelled"; }, 20000)) << Status(d);
        watcher.stop();
        EXPECT_EQ(busy, "The server is busy; trying again in 30 seconds (Escape cancels)");
        EXPECT_TRUE(twtest::Widget(d)->isVisible());
        EXPECT_TRUE(d.GetDlgItem(IDC_LU_SEARCH).IsWindowEnabled());
        XDoTool({"key", "Escape"});
    });
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
