// The main window under a real EWMH window manager (openbox on a display of its own, started by
// run-under-openbox.sh): the manager offers to maximise it; maximise, restore, a drag to another
// size and minimise, all done by the manager, lay the controls out as the layout helper says.
#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <map>

#include "app/control_resizer.h"
#include "app/resizer_arithmetic.h"
#include "app/tag_editor_dlg.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

using Layout = std::map<int, ui::Rect>;

class WindowManagerTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
    }

    // Runs the window; body runs once it shows and the window manager has taken it.
    void Run(const std::function<void(CTagEditorDlg&)>& body) {
        CTagEditorDlg dlg(tree.Path());
        twtest::RunModal(
            dlg,
            [&](ui::Dialog&) {
                window = ui::ToQt(dlg);
                id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
                EXPECT_TRUE(
                    twtest::WaitFor([&] { return Property("WM_STATE").contains("Normal"); }));
                // The window asks to be activated once it is mapped; a request that came later
                // would undo a minimise asked for before it.
                EXPECT_TRUE(twtest::WaitFor([&] { return window->isActiveWindow(); }));
                body(dlg);
                dlg.EndDialog(ui::IDCANCEL);
            },
            30000);
    }

    // Asks the window manager, as a user's click on the title bar would.
    void Wm(const QStringList& args) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("wmctrl"), QStringList{"-i", "-r", id} + args),
                  0)
            << args.join(' ').toStdString();
    }
    QString Property(const char* name) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-id", id, QString::fromLatin1(name)});
        xprop.waitForFinished();
        return QString::fromLocal8Bit(xprop.readAllStandardOutput());
    }

    // Every registered control's rectangle in the client coordinates.
    static Layout Controls(const CTagEditorDlg& dlg) {
        Layout layout;
        for (const auto& entry : dlg.m_resizer.m_arrControls)
            layout[entry->hWnd.GetDlgCtrlID()] = dlg.ScreenToClient(entry->hWnd.GetWindowRect());
        return layout;
    }
    static void ExpectMovedBy(const CTagEditorDlg& dlg, const Layout& design, int dx, int dy) {
        const Layout now = Controls(dlg);
        for (const auto& entry : dlg.m_resizer.m_arrControls) {
            const int control = entry->hWnd.GetDlgCtrlID();
            EXPECT_EQ(now.at(control), ApplyAnchorFlags(design.at(control), entry->nFlags, dx, dy))
                << "control " << control << " flags " << entry->nFlags;
        }
    }
    // Waits until the layout pass has seen the client size the predicate asks for.
    static bool LaidOutAt(const CTagEditorDlg& dlg, const std::function<bool(int, int)>& size) {
        const bool done = twtest::WaitFor(
            [&] {
                const ui::Rect client = dlg.GetClientRect();
                return dlg.m_resizer.m_nPrevWidth == client.Width() &&
                       dlg.m_resizer.m_nPrevHeight == client.Height() &&
                       size(client.Width(), client.Height());
            },
            10000);
        QCoreApplication::processEvents();
        return done;
    }

    twtest::ScratchDir tree;
    QWidget* window = nullptr;
    QString id;
};

TEST_F(WindowManagerTest, OffersMaximiseWithTheDesignSizeAsTheMinimum) {
    Run([&](CTagEditorDlg& dlg) {
        const QString actions = Property("_NET_WM_ALLOWED_ACTIONS");
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions.toStdString();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT")) << actions.toStdString();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MINIMIZE")) << actions.toStdString();
        const QString hints = Property("WM_NORMAL_HINTS");
        const QString minimum = QStringLiteral("minimum size: %1 by %2")
                                    .arg(dlg.m_resizer.m_nDesignWidth)
                                    .arg(dlg.m_resizer.m_nDesignHeight);
        EXPECT_TRUE(hints.contains(minimum)) << hints.toStdString();
        EXPECT_FALSE(hints.contains("maximum size")) << hints.toStdString();
    });
}

TEST_F(WindowManagerTest, MaximiseMovesTheControlsByTheIncreaseAndRestorePutsThemBack) {
    Run([&](CTagEditorDlg& dlg) {
        const Layout design = Controls(dlg);
        const int width = dlg.m_resizer.m_nDesignWidth;
        const int height = dlg.m_resizer.m_nDesignHeight;
        const int firstColumn = dlg.m_listFiles.GetColumnWidth(0);

        // Twice through the window manager (a user's title bar), then through the window's own
        // Maximize and Restore commands, which ask the window manager too.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const bool own = round == 2;
            if (own)
                dlg.DefaultSysCommand(ui::SC_MAXIMIZE);
            else
                Wm({"-b", "add,maximized_vert,maximized_horz"});
            ASSERT_TRUE(LaidOutAt(dlg, [&](int cx, int cy) { return cx > width && cy > height; }));
            EXPECT_TRUE(dlg.IsZoomed());
            const int dx = dlg.GetClientRect().Width() - width;
            const int dy = dlg.GetClientRect().Height() - height;
            ExpectMovedBy(dlg, design, dx, dy);
            // The list has grown with the window, its columns have not.
            EXPECT_EQ(dlg.m_listFiles.GetColumnWidth(0), firstColumn);

            if (own)
                dlg.DefaultSysCommand(ui::SC_RESTORE);
            else
                Wm({"-b", "remove,maximized_vert,maximized_horz"});
            ASSERT_TRUE(
                LaidOutAt(dlg, [&](int cx, int cy) { return cx == width && cy == height; }));
            EXPECT_FALSE(dlg.IsZoomed());
            EXPECT_EQ(Controls(dlg), design);
        }
    });
}

TEST_F(WindowManagerTest, ADragFollowsTheSameArithmetic) {
    Run([&](CTagEditorDlg& dlg) {
        const Layout design = Controls(dlg);
        const int width = dlg.m_resizer.m_nDesignWidth;
        const int height = dlg.m_resizer.m_nDesignHeight;
        struct Step {
            int dw, dh; // asked of the window manager, from the design size
            int dx, dy; // the layout's change: never below the design size
        };
        for (const Step& s : {Step{90, 40, 90, 40}, Step{30, 120, 30, 120}, Step{0, 0, 0, 0},
                              Step{-60, -40, 0, 0}, Step{50, 0, 50, 0}}) {
            SCOPED_TRACE(testing::Message() << s.dw << " x " << s.dh);
            const QString frame =
                QStringLiteral("0,-1,-1,%1,%2").arg(width + s.dw).arg(height + s.dh);
            Wm({"-e", frame});
            ASSERT_TRUE(LaidOutAt(
                dlg, [&](int cx, int cy) { return cx == width + s.dx && cy == height + s.dy; }));
            ExpectMovedBy(dlg, design, s.dx, s.dy);
        }
    });
}

TEST_F(WindowManagerTest, MinimiseAndRestoreLeaveNoDrift) {
    Run([&](CTagEditorDlg& dlg) {
        const Layout design = Controls(dlg);
        const int width = dlg.m_resizer.m_nDesignWidth;
        const int height = dlg.m_resizer.m_nDesignHeight;

        // From the normal size: the window manager iconifies, then maps the window again.
        Wm({"-b", "add,hidden"});
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.IsIconic(); }, 10000));
        ASSERT_TRUE(LaidOutAt(dlg, [](int cx, int cy) { return cx == 0 && cy == 0; }));
        EXPECT_EQ(Controls(dlg), design);
        Wm({"-b", "remove,hidden"});
        ASSERT_TRUE(twtest::WaitFor([&] { return !dlg.IsIconic(); }, 10000));
        ASSERT_TRUE(LaidOutAt(dlg, [&](int cx, int cy) { return cx == width && cy == height; }));
        EXPECT_EQ(Controls(dlg), design);

        // From maximised, minimised by the window's own Minimize command: back maximised, moved
        // by the increase over the design size only.
        Wm({"-b", "add,maximized_vert,maximized_horz"});
        ASSERT_TRUE(LaidOutAt(dlg, [&](int cx, int cy) { return cx > width && cy > height; }));
        const int dx = dlg.GetClientRect().Width() - width;
        const int dy = dlg.GetClientRect().Height() - height;
        dlg.ShowMinimized();
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.IsIconic(); }, 10000));
        ASSERT_TRUE(LaidOutAt(dlg, [](int cx, int cy) { return cx == 0 && cy == 0; }));
        EXPECT_EQ(Controls(dlg), design);
        EXPECT_EQ(QProcess::execute(QStringLiteral("wmctrl"), {"-i", "-a", id}), 0);
        ASSERT_TRUE(twtest::WaitFor([&] { return !dlg.IsIconic(); }, 10000));
        ASSERT_TRUE(LaidOutAt(dlg, [&](int cx, int cy) { return cx > width && cy > height; }));
        ExpectMovedBy(dlg, design, dx, dy);

        Wm({"-b", "remove,maximized_vert,maximized_horz"});
        ASSERT_TRUE(LaidOutAt(dlg, [&](int cx, int cy) { return cx == width && cy == height; }));
        EXPECT_EQ(Controls(dlg), design);
    });
}

// Ctrl+Z typed on the keyboard (X key events, through the window system's route to the list)
// with nothing to undo: the Status group says so.
TEST_F(WindowManagerTest, CtrlZFromTheKeyboardWithNothingToUndoSaysSo) {
    tree.Copy("plain.wma", "a.wma");
    Run([&](CTagEditorDlg& dlg) {
        twtest::ControlAs<QWidget>(dlg, IDC_FILE_LIST)->setFocus();
        ASSERT_TRUE(twtest::WaitFor(
            [&] { return twtest::ControlAs<QWidget>(dlg, IDC_FILE_LIST)->hasFocus(); }));
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"key", "ctrl+z"}), 0);
        EXPECT_TRUE(twtest::WaitFor([&] {
            return dlg.m_staticStatus.GetWindowText() == "Status: Nothing to undo.";
        })) << dlg.m_staticStatus.GetWindowText();
    });
}

} // namespace
