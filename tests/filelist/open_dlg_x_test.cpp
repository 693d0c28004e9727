// The folder chooser on a real X display under a window manager (openbox, started by
// run-under-openbox.sh), driven by synthetic X input as a user's mouse and keyboard send it: a
// folder typed into the Folder Path box and Enter go there, and Enter again ends in it.
#include <QApplication>
#include <QLineEdit>
#include <QProcess>

#include <string>

#include "app/open_dlg.h"
#include "filelist/chooser_driver.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

class OpenDlgXTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display: run through run-under-openbox.sh";
    }

    // Runs xdotool with the arguments; the events it sends wait in the X server's queue until
    // the dialog's event loop reads them.
    static void XDoTool(const QStringList& args) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
            << args.join(' ').toStdString();
    }
};

TEST_F(OpenDlgXTest, AFolderTypedIntoFolderPathAndEnterGoesThereAndEnterAgainEndsThere) {
    twtest::ScratchDir tree;
    tree.Folder("sub/inner");
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    twtest::ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
        auto* box = qobject_cast<QLineEdit*>(twtest::PanelControl(window, IDC_FOLDER_PATH));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(twtest::WaitFor([&] { return box->isVisible(); }));
        // A click into the box gives it the keyboard focus, as the user's mouse would.
        const QPoint spot = box->mapToGlobal(box->rect().center());
        XDoTool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"});
        ASSERT_TRUE(twtest::WaitFor([&] { return box->hasFocus(); }));
        XDoTool({"key", "ctrl+a"});
        XDoTool({"type", "--delay", "20", QString::fromStdString(tree.PathOf("sub/inner"))});
        XDoTool({"key", "Return"});
        ASSERT_TRUE(
            twtest::WaitFor([&] { return dlg.m_strFolderPath == tree.PathOf("sub/inner"); }, 10000))
            << dlg.m_strFolderPath;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(box->text(), QString::fromStdString(tree.PathOf("sub/inner")));
        EXPECT_TRUE(boxes.records.empty());
        // The box now shows the folder: Enter is Open, which ends the dialog there.
        XDoTool({"key", "Return"});
        EXPECT_TRUE(twtest::WaitFor([&] { return !d.isVisible(); }, 10000));
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(dlg.m_strFolderPath, tree.PathOf("sub/inner"));
}

} // namespace
