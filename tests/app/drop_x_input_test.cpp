// A folder dragged from another program onto the real main window through the window system
// (XDND between the two, driven by xdotool under openbox): the window takes it as a copy, also
// over a field, and scans that folder without its subfolders; during a command it refuses it.
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/qt_bridge.h"
#include "support/main_window.h"
#include "support/x_drag.h"

namespace {

using twtest::Column;
using Strings = std::vector<std::string>;

// The window with its commands held at their first file until the test lets them go on.
class HeldDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};

protected:
    void OnFileJobStart(const std::string&) override {
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

class DropXInputTest : public twtest::MainWindowTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
        tree.Sample("top.wma", twtest::kSampleUntagged);
        tree.Write("music/b.wma");
        tree.Write("music/a.wma");
        tree.Write("music/inner/deep.wma");
    }
};

TEST_F(DropXInputTest, AFolderDroppedOnTheListOrOnAFieldIsScannedWithoutSubfolders) {
    const std::string music = tree.PathOf("music");
    struct Case {
        const char* what;
        std::function<QWidget*(CTagEditorDlg&)> target;
    };
    const Case cases[] = {
        {"on the list",
         [](CTagEditorDlg& dlg) {
             auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
             return view ? view->viewport() : nullptr;
         }},
        // A field takes dropped text, never the folder's address.
        {"on the Title field", [](CTagEditorDlg& dlg) { return twtest::Control(dlg, IDC_TITLE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTagEditorDlg dlg(tree.Path());
        twtest::RunModal(
            dlg,
            [&](ui::Dialog&) {
                ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
                ASSERT_EQ(Column(dlg.m_listFiles, 0), Strings{"top.wma"});
                dlg.m_bRecurse = 1;
                QWidget* target = c.target(dlg);
                ASSERT_NE(target, nullptr);
                EXPECT_EQ(twtest::DropThroughX({music}, target, target->rect().center()), "copy");
                ASSERT_TRUE(twtest::WaitFor([&] {
                    return dlg.m_strFolder == music && dlg.m_bScanning == 0 &&
                           dlg.m_bListReady == 1;
                }));
                EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"a.wma", "b.wma"}));
                EXPECT_EQ(dlg.m_bRecurse, 0);
                EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 2 Files");
                EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "");
                dlg.EndDialog(ui::IDCANCEL);
            },
            60000);
    }
}

TEST_F(DropXInputTest, AFolderDroppedDuringACommandIsRefusedAndChangesNothing) {
    HeldDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
            ASSERT_NO_FATAL_FAILURE(twtest::SelectRowsThroughX(dlg, {0}));
            auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
            // Write Tags, held at its file: the folder is dragged onto the list meanwhile.
            std::string dropped;
            QTimer step;
            step.setInterval(20);
            QObject::connect(&step, &QTimer::timeout, [&] {
                if (!dlg.held || !dlg.m_bCommandRunning)
                    return;
                step.stop();
                dropped = twtest::DropThroughX({tree.PathOf("music")}, view->viewport(),
                                               view->viewport()->rect().center());
                dlg.release = true;
            });
            step.start();
            ASSERT_TRUE(twtest::ClickMiddle(twtest::Control(dlg, IDC_WRITE_TAGS)));
            ASSERT_TRUE(
                twtest::WaitFor([&] { return dlg.release && !dlg.m_bCommandRunning; }, 30000))
                << "held " << dlg.held << ", dropped \"" << dropped << "\"";
            ASSERT_TRUE(twtest::DeliverPostedEvents());
            EXPECT_EQ(dropped, "ignore");
            EXPECT_EQ(Column(dlg.m_listFiles, 0), Strings{"top.wma"});
            EXPECT_EQ(dlg.m_strFolder, tree.Path());
            EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;
            dlg.EndDialog(ui::IDCANCEL);
        },
        60000);
}

} // namespace
