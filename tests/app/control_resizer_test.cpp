// The layout helper on the real main window: maximise, restore and minimise move every control
// by the change over the design size and put it back exactly; free mode; no entries.
#include <QCoreApplication>

#include <map>
#include <vector>

#include "app/control_resizer.h"
#include "app/tag_editor_dlg.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

struct Registration {
    int id;
    std::uint32_t flags;
};

// The main window's registrations, in their order.
std::vector<Registration> ExpectedRegistrations() {
    std::vector<Registration> r;
    auto add = [&](std::initializer_list<int> ids, std::uint32_t flags) {
        for (int id : ids)
            r.push_back({id, flags});
    };
    add({1043}, 12);
    add({1008, 1012, 1000, 1001, 1002, 1003}, 6);
    add({1027, 1017, 1004, 1028}, 3);
    add({1005, 1006}, 6);
    add({1061, 1070, 1024, 1025, 1026, 1029, 1030}, 3);
    add({1019, 1018, 1021, 1022, 1034, 1023}, 2);
    add({1067, 1045, 1068, 1015, 1036, 1037, 1038, 1039, 1040, 1047, 1041, 1042, 1044, 1046,
         1048, 1054, 1050, 1055, 1058, 1053, 1056, 1057, 1059, 1016, 1031, 1032, 1033},
        3);
    add({1063, 1065, 1052, 1069}, 2);
    add({1049, 1051, 1062, 1071}, 3);
    return r;
}

class ResizerTest : public twtest::GuiTest {
protected:
    void Run(CTagEditorDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body();
            dlg.ShowNormal();
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    // Every registered control's rectangle in the window's client coordinates.
    static std::map<int, ui::Rect> Layout(const CTagEditorDlg& dlg) {
        std::map<int, ui::Rect> layout;
        for (const Registration& r : ExpectedRegistrations())
            layout[r.id] = dlg.ScreenToClient(dlg.GetDlgItem(r.id).GetWindowRect());
        return layout;
    }
    static void ExpectMovedBy(const std::map<int, ui::Rect>& design,
                              const std::map<int, ui::Rect>& now, int dx, int dy) {
        for (const Registration& r : ExpectedRegistrations())
            EXPECT_EQ(now.at(r.id), ApplyAnchorFlags(design.at(r.id), r.flags, dx, dy))
                << "control " << r.id << " flags " << r.flags << " dx " << dx << " dy " << dy;
    }
    // Waits until the layout pass has seen the new size, then lets the window system's pending
    // notes about the state change through before the next change is asked for.
    static bool Settled(const std::function<bool()>& seen) {
        const bool ok = twtest::WaitFor(seen);
        QCoreApplication::processEvents();
        return ok;
    }
    twtest::ScratchDir tree;
};

TEST_F(ResizerTest, MainWindowRegistersItsSixtyOneControlsInOrder) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const std::vector<Registration> expected = ExpectedRegistrations();
        ASSERT_EQ(expected.size(), 61u);
        ASSERT_EQ(dlg.m_resizer.m_arrControls.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(dlg.m_resizer.m_arrControls[i]->hWnd, dlg.GetDlgItem(expected[i].id)) << i;
            EXPECT_EQ(dlg.m_resizer.m_arrControls[i]->nFlags, expected[i].flags) << i;
        }
        const ui::Rect client = dlg.GetClientRect();
        EXPECT_EQ(dlg.m_resizer.m_nDesignWidth, client.Width());
        EXPECT_EQ(dlg.m_resizer.m_nDesignHeight, client.Height());
        EXPECT_EQ(dlg.m_resizer.m_nPrevWidth, client.Width());
        EXPECT_EQ(dlg.m_resizer.m_nMode, 0);
    });
}

TEST_F(ResizerTest, MaximiseRestoreAndMinimisePutEveryControlBackExactly) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const std::map<int, ui::Rect> design = Layout(dlg);
        const int width = dlg.m_resizer.m_nDesignWidth;
        const int height = dlg.m_resizer.m_nDesignHeight;

        dlg.ShowMaximized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth > width; }));
        const int dx = dlg.GetClientRect().Width() - width;
        const int dy = dlg.GetClientRect().Height() - height;
        ASSERT_GT(dx, 0);
        ASSERT_GT(dy, 0);
        ExpectMovedBy(design, Layout(dlg), dx, dy);

        dlg.ShowNormal();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth == width; }));
        EXPECT_EQ(Layout(dlg), design);

        // Minimised from maximised: the client area is 0 x 0 and the design layout returns.
        dlg.ShowMaximized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth > width; }));
        dlg.ShowMinimized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth == 0; }));
        EXPECT_EQ(dlg.m_resizer.m_nPrevHeight, 0);
        EXPECT_EQ(Layout(dlg), design);

        // Back to maximised: moved by the increase over the design size only.
        dlg.ShowMaximized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth > width; }));
        ExpectMovedBy(design, Layout(dlg), dx, dy);

        dlg.ShowNormal();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth == width; }));
        EXPECT_EQ(Layout(dlg), design);
    });
}

TEST_F(ResizerTest, FreeModeMovesControlsPastTheirDesignPosition) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const ui::Window about = dlg.GetDlgItem(IDC_ABOUT);
        const ui::Rect design = dlg.ScreenToClient(about.GetWindowRect());
        CControlResizer free;
        free.Attach(dlg);
        free.m_nMode = 1;
        ASSERT_TRUE(free.AddControl(about, RZ_MOVE_X | RZ_MOVE_Y));

        dlg.ShowMinimized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth == 0; }));
        free.ResizeAll();
        EXPECT_EQ(dlg.ScreenToClient(about.GetWindowRect()),
                  ApplyAnchorFlags(design, RZ_MOVE_X | RZ_MOVE_Y, -free.m_nDesignWidth,
                                   -free.m_nDesignHeight));
        EXPECT_EQ(free.m_nPrevWidth, 0);

        dlg.ShowNormal();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth > 0; }));
        free.ResizeAll();
        EXPECT_EQ(dlg.ScreenToClient(about.GetWindowRect()), design);
    });
}

TEST_F(ResizerTest, APassWithoutEntriesStillRecordsTheSize) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        CControlResizer empty;
        empty.Attach(dlg);
        dlg.ShowMinimized();
        ASSERT_TRUE(Settled([&] { return dlg.m_resizer.m_nPrevWidth == 0; }));
        empty.ResizeAll();
        EXPECT_EQ(empty.m_nPrevWidth, 0);
        EXPECT_EQ(empty.m_nPrevHeight, 0);
        EXPECT_EQ(empty.m_nDesignWidth, dlg.m_resizer.m_nDesignWidth);
    });
}

TEST_F(ResizerTest, WithoutAParentNothingIsRegisteredOrMoved) {
    CTagEditorDlg dlg(tree.Path());
    Run(dlg, [&] {
        const ui::Window about = dlg.GetDlgItem(IDC_ABOUT);
        const ui::Rect before = about.GetWindowRect();
        CControlResizer unattached;
        EXPECT_FALSE(unattached.AddControl(about, RZ_MOVE_X));
        EXPECT_FALSE(unattached.AddControl(IDC_ABOUT, RZ_MOVE_X));
        unattached.ResizeAll();
        EXPECT_EQ(unattached.m_nPrevWidth, 0);
        EXPECT_EQ(about.GetWindowRect(), before);

        CControlResizer attached;
        attached.Attach(dlg);
        EXPECT_FALSE(attached.AddControl(ui::Window(), RZ_MOVE_X));
        EXPECT_FALSE(attached.AddControl(4242, RZ_MOVE_X));
        EXPECT_TRUE(attached.m_arrControls.empty());
        EXPECT_TRUE(attached.AddControl(IDC_ABOUT, RZ_MOVE_X));
        attached.RemoveAll();
        EXPECT_TRUE(attached.m_arrControls.empty());
    });
}

} // namespace
