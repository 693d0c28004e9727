// Folders and files dropped on the real main window: the folder is scanned without subfolders,
// as the Directory button scans a chosen one; drops that name nothing, or that come while a scan
// or a command runs, change nothing.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <string>
#include <vector>

#include "support/main_window.h"

namespace {

using twtest::Column;
using Strings = std::vector<std::string>;

class DropTest : public twtest::MainWindowTest {
protected:
    void SetUp() override {
        tree.Write("top.wma");
        tree.Write("music/b.wma");
        tree.Write("music/a.wma");
        tree.Write("music/inner/deep.wma");
    }

    // Drags the items onto the window and drops them there, as a file manager would; the posted
    // handling of the drop has run on return. False when the window refused the drag.
    static bool Drop(const CTagEditorDlg& dlg, const QList<QUrl>& urls) {
        QWidget* window = twtest::Widget(dlg);
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint spot = window->rect().center();
        QDragEnterEvent enter(spot, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(spot), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QCoreApplication::sendPostedEvents();
        return drop.isAccepted();
    }
    static QUrl Local(const std::string& path) {
        return QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    }
};

TEST_F(DropTest, AFolderOrAFileScansThatFolderWithoutSubfolders) {
    const std::string music = tree.PathOf("music");
    struct Case {
        const char* what;
        QList<QUrl> urls;
    };
    const Case cases[] = {
        {"the folder", {Local(music)}},
        {"the folder with trailing separators", {Local(music + "//")}},
        {"a file in it", {Local(tree.PathOf("music/b.wma"))}},
        {"it first, then another folder", {Local(music), Local(tree.PathOf("music/inner"))}},
        {"a remote item, then it", {QUrl("https://example.org/x.wma"), Local(music)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run([&](CTagEditorDlg& dlg) {
            ASSERT_EQ(Column(dlg.m_listFiles, 0), Strings{"top.wma"});
            dlg.m_bRecurse = 1;
            ASSERT_TRUE(Drop(dlg, c.urls));
            ASSERT_TRUE(twtest::WaitFor([&] {
                return dlg.m_strFolder == music && dlg.m_bScanning == 0 && dlg.m_bListReady == 1;
            }));
            EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"a.wma", "b.wma"}));
            EXPECT_EQ(dlg.m_strFolder, music);
            EXPECT_EQ(dlg.m_bRecurse, 0);
            EXPECT_EQ(dlg.m_bListReady, 1);
            EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 2 Files");
            EXPECT_EQ(ui::WaitCursorCount(), 0);
        });
    }
}

TEST_F(DropTest, ChangesNothingWhenIgnored) {
    struct Case {
        const char* what;
        std::string path;
        bool scanning;
        bool waitCursor;
    };
    const Case cases[] = {
        {"a path that names nothing", tree.PathOf("gone"), false, false},
        {"a file in a folder that names nothing", tree.PathOf("gone/a.wma"), false, false},
        {"during a scan", tree.PathOf("music"), true, false},
        {"during a command", tree.PathOf("music"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run([&](CTagEditorDlg& dlg) {
            twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
            const std::string path = dlg.m_strPath;
            const std::string status = dlg.m_staticStatus.GetWindowText();
            ASSERT_EQ(path, tree.PathOf("top.wma"));
            dlg.m_bRecurse = 1;
            dlg.m_bScanning = c.scanning ? 1 : 0;
            if (c.waitCursor)
                ui::BeginWaitCursor();
            Drop(dlg, {Local(c.path)});
            if (c.waitCursor)
                ui::EndWaitCursor();
            dlg.m_bScanning = 0;
            EXPECT_EQ(Column(dlg.m_listFiles, 0), Strings{"top.wma"});
            EXPECT_EQ(dlg.m_strFolder, tree.Path());
            EXPECT_EQ(dlg.m_bRecurse, 1);
            EXPECT_EQ(dlg.m_strPath, path);
            EXPECT_EQ(dlg.m_editPath.GetWindowText(), path);
            EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), status);
        });
    }
}

TEST_F(DropTest, OnlyLocalItemsAreTaken) {
    Run([&](CTagEditorDlg& dlg) {
        EXPECT_FALSE(Drop(dlg, {QUrl("https://example.org/music/")}));
        EXPECT_FALSE(Drop(dlg, {}));
        EXPECT_EQ(Column(dlg.m_listFiles, 0), Strings{"top.wma"});
    });
}

} // namespace
