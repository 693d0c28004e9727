// The folder chooser on Qt's own file dialog (offscreen): what it opens with, the folder it
// returns after each way of moving around, the dummy name, the panel; then the Directory button
// of the main window, which scans what the chooser returns.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QToolButton>

#include <string>
#include <vector>

#include "app/open_dlg.h"
#include "filelist/chooser_driver.h"
#include "filelist/observed_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

using twtest::ChooserDriver;
using twtest::Column;
using twtest::ScratchDir;

using Strings = std::vector<std::string>;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString PanelText(const ui::Window& window, int id) {
    auto* edit = qobject_cast<QLineEdit*>(twtest::PanelControl(window, id));
    return edit ? edit->text() : QStringLiteral("<no edit>");
}

bool RecurseTicked(const ui::Window& window) {
    auto* box = qobject_cast<QCheckBox*>(twtest::PanelControl(window, IDC_RECURSE));
    return box && box->isChecked();
}

void ClickToolButton(QFileDialog& dialog, const char* name) {
    twtest::Click(dialog.findChild<QToolButton*>(QString::fromLatin1(name)));
}

// Types a name into the dialog's name box and presses Enter, as a user goes to a folder.
void GoTo(QFileDialog& dialog, const QString& name) {
    QLineEdit* box = twtest::NameBox(dialog);
    box->setFocus();
    box->selectAll();
    twtest::Type(box, name);
    twtest::PressKey(box, Qt::Key_Return);
}

// The computer view of the places list: a place without a file-system path.
void ShowComputer(QFileDialog& dialog) {
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex index = places->model()->index(row, 0);
        const QUrl url = index.data(Qt::UserRole + 1).toUrl(); // the places list's URL role
        if (url.isValid() && url.toLocalFile().isEmpty()) {
            QTest::mouseClick(places->viewport(), Qt::LeftButton, Qt::NoModifier,
                              places->visualRect(index).center());
            return;
        }
    }
    FAIL() << "the places list has no computer view";
}

class OpenDlgTest : public twtest::GuiTest {
protected:
    OpenDlgTest() {
        tree.Folder("sub/inner");
        tree.Write("a.wma");
        tree.Write("b.txt");
        tree.Write("README");
    }
    ScratchDir tree;
};

TEST_F(OpenDlgTest, OpensOnTheGivenFolderWithTheDummyNameAndTheRecurseState) {
    for (const bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        COpenDlg dlg;
        dlg.m_ofn.lpstrInitialDir = tree.Path();
        dlg.m_bRecurseSubdirs = recurse;
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Working Directory"));
            EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(d.nameFilters(), QStringList{QStringLiteral("All Files (*.*)")});
            EXPECT_EQ(twtest::NameBox(d)->text(), QStringLiteral("Start Here"));
            EXPECT_EQ(PanelText(window, IDC_FOLDER_PATH), Q(tree.Path()));
            EXPECT_EQ(RecurseTicked(window), recurse);
            EXPECT_EQ(dlg.m_strFolderPath, tree.Path());
            // "*.*" lists every file, also one whose name has no dot.
            for (const char* name : {"a.wma", "b.txt", "README", "sub"})
                EXPECT_TRUE(twtest::ListedEntry(d, QString::fromLatin1(name)).isValid()) << name;
            twtest::PressCancel(d);
        });
        EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
        EXPECT_EQ(driver.shown, 1);
        EXPECT_EQ(dlg.m_bRecurseSubdirs, recurse);
        EXPECT_TRUE(dlg.GetParent().IsNull());
        EXPECT_EQ(dlg.GetPathName(), "");
    }
}

TEST_F(OpenDlgTest, OpenReturnsTheFolderShownLast) {
    struct Case {
        const char* how;
        std::string start;
        std::function<void(QFileDialog&)> move;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"double click on a folder", tree.Path(),
         [](QFileDialog& d) { twtest::EnterFolder(d, QStringLiteral("sub")); }, tree.PathOf("sub")},
        {"two folders down", tree.Path(),
         [](QFileDialog& d) {
             twtest::EnterFolder(d, QStringLiteral("sub"));
             twtest::EnterFolder(d, QStringLiteral("inner"));
         },
         tree.PathOf("sub/inner")},
        // The dialog moves into a folder typed into its name box without announcing it.
        {"folder name typed and Enter", tree.Path(),
         [](QFileDialog& d) { GoTo(d, QStringLiteral("sub")); }, tree.PathOf("sub")},
        {"full path typed and Enter", tree.PathOf("sub"),
         [&](QFileDialog& d) { GoTo(d, Q(tree.PathOf("sub/inner"))); }, tree.PathOf("sub/inner")},
        {"parent folder button", tree.PathOf("sub/inner"),
         [](QFileDialog& d) { ClickToolButton(d, "toParentButton"); }, tree.PathOf("sub")},
        {"back button", tree.Path(),
         [](QFileDialog& d) {
             twtest::EnterFolder(d, QStringLiteral("sub"));
             ClickToolButton(d, "backButton");
         },
         tree.Path()},
        // Open goes by the dummy name, not by a folder selected in the list.
        {"a folder clicked once", tree.Path(),
         [](QFileDialog& d) { twtest::ClickEntry(d, QStringLiteral("sub")); }, tree.Path()},
        {"the root", tree.Path(), [](QFileDialog& d) { GoTo(d, QStringLiteral("/")); }, "/"},
        // Qt's dialog would grey out Open while the name box names the folder it shows.
        {"the shown folder's own path typed and Enter", tree.Path(),
         [&](QFileDialog& d) { GoTo(d, Q(tree.Path())); }, tree.Path()},
        {"a dot typed and Enter", tree.PathOf("sub"),
         [](QFileDialog& d) { GoTo(d, QStringLiteral(".")); }, tree.PathOf("sub")},
        {"nowhere", tree.PathOf("sub"), [](QFileDialog&) {}, tree.PathOf("sub")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        COpenDlg dlg;
        dlg.m_ofn.lpstrInitialDir = c.start;
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            c.move(d);
            ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath == c.expected; }))
                << dlg.m_strFolderPath;
            EXPECT_EQ(PanelText(window, IDC_FOLDER_PATH), Q(c.expected));
            twtest::PressOpen(d);
        });
        EXPECT_EQ(dlg.DoModal(), ui::IDOK);
        EXPECT_EQ(dlg.m_strFolderPath, c.expected);
    }
}

TEST_F(OpenDlgTest, AFolderTypedAndEnterLeavesNoCompletionListOpen) {
    // The list of names that the name box offers while typing would stay open over the new
    // folder, and the next click on Open would only close it.
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    ChooserDriver driver([&](QFileDialog& d, const ui::Window&) {
        QLineEdit* box = twtest::NameBox(d);
        ASSERT_NE(box->completer(), nullptr);
        // The list offers names only once the dialog has read the folder, which it does on a
        // thread of its own: on a loaded machine the first keys can come before that, so the
        // typing is repeated until the list shows.
        bool offered = false;
        for (int attempt = 0; attempt < 10 && !offered; ++attempt) {
            box->setFocus();
            box->selectAll();
            twtest::Type(box, QStringLiteral("su"));
            offered = twtest::WaitFor([&] { return box->completer()->popup()->isVisible(); }, 1000);
        }
        ASSERT_TRUE(offered);
        twtest::Type(box, QStringLiteral("b"));
        twtest::PressKey(box, Qt::Key_Return);
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath == tree.PathOf("sub"); }));
        EXPECT_FALSE(box->completer()->popup()->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("Start Here"));
        twtest::PressOpen(d);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.m_strFolderPath, tree.PathOf("sub"));
}

TEST_F(OpenDlgTest, SelectingAFilePutsTheDummyNameBack) {
    const std::vector<std::pair<const char*, std::function<void(QFileDialog&)>>> cases = {
        {"a click", [](QFileDialog& d) { twtest::ClickEntry(d, QStringLiteral("b.txt")); }},
        {"a click in the list view",
         [](QFileDialog& d) {
             ClickToolButton(d, "listModeButton");
             EXPECT_EQ(twtest::EntryView(d)->objectName(), QStringLiteral("listView"));
             twtest::ClickEntry(d, QStringLiteral("b.txt"));
         }},
        {"a click, then the keyboard",
         [](QFileDialog& d) {
             twtest::ClickEntry(d, QStringLiteral("a.wma"));
             QAbstractItemView* view = twtest::EntryView(d);
             twtest::PressKey(view, Qt::Key_End);
             twtest::PressKey(view, Qt::Key_Up);
         }},
    };
    for (const auto& [how, select] : cases) {
        SCOPED_TRACE(how);
        COpenDlg dlg;
        dlg.m_ofn.lpstrInitialDir = tree.Path();
        ChooserDriver driver([&](QFileDialog& d, const ui::Window&) {
            QAbstractItemView* view = twtest::EntryView(d);
            select(d);
            ASSERT_TRUE(view->selectionModel()->hasSelection());
            EXPECT_EQ(twtest::NameBox(d)->text(), QStringLiteral("Start Here"));
            twtest::PressOpen(d);
        });
        EXPECT_EQ(dlg.DoModal(), ui::IDOK);
        EXPECT_EQ(dlg.m_strFolderPath, tree.Path());
    }
}

// Replaces the Folder Path box's text by typing, as a user does, and presses Enter in the box or
// Open.
void TypeFolderPath(QFileDialog& dialog, const ui::Window& window, const QString& text,
                    bool enter) {
    QWidget* box = twtest::PanelControl(window, IDC_FOLDER_PATH);
    box->setFocus();
    twtest::PressKey(box, Qt::Key_A, Qt::ControlModifier);
    twtest::Type(box, text);
    if (enter)
        twtest::PressKey(box, Qt::Key_Return);
    else
        twtest::PressOpen(dialog);
}

TEST_F(OpenDlgTest, AFolderTypedIntoFolderPathIsShownOnEnterOrOpen) {
    struct Case {
        const char* how;
        std::string typed;
        std::string shown;
    };
    const Case cases[] = {
        {"a full path", tree.PathOf("sub/inner"), tree.PathOf("sub/inner")},
        {"a path from the folder shown", "sub", tree.PathOf("sub")},
        {"a path with dots and a trailing slash", "sub/../sub/inner/", tree.PathOf("sub/inner")},
        {"the root", "/", "/"},
        {"the folder shown, written otherwise", tree.Path() + "/", tree.Path()},
    };
    for (const Case& c : cases) {
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(std::string(c.how) + (enter ? ", Enter in the box" : ", Open"));
            COpenDlg dlg;
            dlg.m_ofn.lpstrInitialDir = tree.Path();
            ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
                TypeFolderPath(d, window, Q(c.typed), enter);
                // The dialog goes there and stays open; a second Open ends it there.
                ASSERT_TRUE(twtest::WaitFor([&] {
                    return dlg.m_strFolderPath == c.shown &&
                           PanelText(window, IDC_FOLDER_PATH) == Q(c.shown);
                })) << dlg.m_strFolderPath;
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(QDir::cleanPath(d.directory().absolutePath()), Q(c.shown));
                EXPECT_EQ(twtest::NameBox(d)->text(), QStringLiteral("Start Here"));
                twtest::PressOpen(d);
            });
            EXPECT_EQ(dlg.DoModal(), ui::IDOK);
            EXPECT_EQ(dlg.m_strFolderPath, c.shown);
            EXPECT_TRUE(boxes.records.empty());
        }
    }
}

TEST_F(OpenDlgTest, ATypedPathThatNamesNoFolderIsReportedAndTheFolderShownStays) {
    struct Case {
        const char* how;
        std::string typed;
    };
    const Case cases[] = {
        {"a folder that is not there", tree.PathOf("missing")},
        {"a relative path that is not there", "sub/missing"},
        {"a file", tree.PathOf("a.wma")},
    };
    for (const Case& c : cases) {
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(std::string(c.how) + (enter ? ", Enter in the box" : ", Open"));
            boxes.records.clear();
            COpenDlg dlg;
            dlg.m_ofn.lpstrInitialDir = tree.Path();
            ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
                TypeFolderPath(d, window, Q(c.typed), enter);
                ASSERT_EQ(boxes.records.size(), 1u);
                EXPECT_EQ(boxes.records[0].text,
                          c.typed + "\nThere is no folder of that name. Check the path and try "
                                    "again.");
                EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Exclamation);
                // Still open on the folder it showed, the text selected in the box to be mended.
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(dlg.m_strFolderPath, tree.Path());
                auto* box = qobject_cast<QLineEdit*>(twtest::PanelControl(window, IDC_FOLDER_PATH));
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->text(), Q(c.typed));
                EXPECT_EQ(box->selectedText(), Q(c.typed));
                EXPECT_TRUE(box->hasFocus());
                twtest::PressCancel(d);
            });
            EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
        }
    }
}

TEST_F(OpenDlgTest, EnterInTheNameBoxGoesByTheNameBoxWhateverFolderPathHolds) {
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
        QWidget* box = twtest::PanelControl(window, IDC_FOLDER_PATH);
        box->setFocus();
        twtest::PressKey(box, Qt::Key_End);
        twtest::Type(box, Q("/missing"));
        GoTo(d, QStringLiteral("sub"));
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath == tree.PathOf("sub"); }));
        EXPECT_EQ(PanelText(window, IDC_FOLDER_PATH), Q(tree.PathOf("sub")));
        twtest::PressOpen(d);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.m_strFolderPath, tree.PathOf("sub"));
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(OpenDlgTest, TheRecurseFlagFollowsTheBox) {
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    std::vector<bool> seen;
    ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
        QWidget* box = twtest::PanelControl(window, IDC_RECURSE);
        for (int i = 0; i < 3; ++i) {
            twtest::Click(box);
            seen.push_back(dlg.m_bRecurseSubdirs);
        }
        EXPECT_TRUE(RecurseTicked(window));
        twtest::PressOpen(d);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(dlg.m_bRecurseSubdirs);
}

TEST_F(OpenDlgTest, APlaceWithoutAFileSystemPathGivesTheEmptyText) {
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
        ShowComputer(d);
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath.empty(); }));
        EXPECT_EQ(PanelText(window, IDC_FOLDER_PATH), QString());
        // Back into a real folder, then out again: the box follows each time.
        GoTo(d, Q(tree.Path()));
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath == tree.Path(); }));
        ShowComputer(d);
        ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_strFolderPath.empty(); }));
        twtest::PressOpen(d);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.m_strFolderPath, "");
}

TEST_F(OpenDlgTest, TheFolderPathBoxStaysAsWideAsThePanel) {
    COpenDlg dlg;
    dlg.m_ofn.lpstrInitialDir = tree.Path();
    ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
        QWidget* box = twtest::PanelControl(window, IDC_FOLDER_PATH);
        QWidget* panel = box->parentWidget();
        // Design: panel 285 units wide, the box from 54 to 210, 2 to 14.
        const ui::Rect design = dlg.MapDialogRect({54, 2, 210, 14});
        const int designPanelWidth = dlg.MapDialogRect({0, 0, 285, 38}).right;
        const int margin = designPanelWidth - design.right;
        // Below the dialog's own controls, across its whole width.
        EXPECT_GE(panel->y(), twtest::NameBox(d)->mapTo(&d, QPoint(0, 0)).y());
        for (const int wider : {0, 120}) {
            SCOPED_TRACE(wider);
            d.resize(d.width() + wider, d.height());
            ASSERT_TRUE(twtest::WaitFor([&] {
                return panel->width() - box->geometry().right() - 1 == margin;
            })) << panel->width()
                << " " << box->geometry().right();
            EXPECT_GT(panel->width(), designPanelWidth);
            EXPECT_EQ(box->x(), design.left);
            EXPECT_EQ(box->y(), design.top);
            EXPECT_EQ(box->height(), design.Height());
        }
        twtest::PressCancel(d);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

// ---- The Directory button ----

class DirectoryTest : public twtest::GuiTest {
protected:
    DirectoryTest() {
        tree.Sample("top.wma", twtest::kSampleUntagged);
        tree.Sample("sub/mid.wma", twtest::kSampleUntagged);
        tree.Sample("sub/deeper/low.wma", twtest::kSampleUntagged);
    }
    void Run(CTagEditorDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body();
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    ScratchDir tree;
};

TEST_F(DirectoryTest, OpenEmptiesTheListAndFieldsAndScansTheChosenFolder) {
    twtest::ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        ASSERT_EQ(Column(dlg.m_listFiles, 0), (Strings{"top.wma"}));
        dlg.m_strPath = "/some/file.wma";
        dlg.m_strTitle = "typed";
        dlg.UpdateData(false);
        std::string firstStatus;
        int waitCount = -1, listReady = -1;
        dlg.onPump = [&](twtest::ObservedDlg& d) {
            if (d.pumps == 1) {
                firstStatus = d.m_staticStatus.GetWindowText();
                waitCount = ui::WaitCursorCount();
                listReady = d.m_bListReady;
            }
        };
        dlg.pumps = 0;
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            EXPECT_EQ(PanelText(window, IDC_FOLDER_PATH), Q(tree.Path()));
            EXPECT_FALSE(RecurseTicked(window));
            EXPECT_EQ(dlg.m_bListReady, 0);
            twtest::EnterFolder(d, QStringLiteral("sub"));
            ASSERT_TRUE(twtest::WaitFor(
                [&] { return PanelText(window, IDC_FOLDER_PATH) == Q(tree.PathOf("sub")); }));
            twtest::PressOpen(d);
        });
        twtest::Click(dlg, IDC_DIRECTORY);
        EXPECT_EQ(driver.shown, 1);
        EXPECT_EQ(dlg.m_strFolder, tree.PathOf("sub"));
        EXPECT_EQ(dlg.m_bRecurse, 0);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"mid.wma"}));
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, 8), tree.PathOf("sub/mid.wma"));
        EXPECT_EQ(firstStatus, "Status: Finding Files...");
        EXPECT_GT(waitCount, 0);
        EXPECT_EQ(listReady, 0);
        EXPECT_EQ(dlg.m_bListReady, 1);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 1 Files");
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), "");
        EXPECT_EQ(dlg.m_strPath, "");
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "");
        EXPECT_EQ(dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel()), "Other");
    });
}

TEST_F(DirectoryTest, RecurseTickedThenOpenChangesTheFlagAndTheScanRecurses) {
    twtest::ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        {
            ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
                twtest::Click(twtest::PanelControl(window, IDC_RECURSE));
                twtest::PressOpen(d);
            });
            twtest::Click(dlg, IDC_DIRECTORY);
        }
        EXPECT_EQ(dlg.m_bRecurse, 1);
        EXPECT_EQ(dlg.m_strFolder, tree.Path());
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"low.wma", "mid.wma", "top.wma"}));
        // The next opening shows the box ticked; unticked and opened, the scan is flat again.
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            EXPECT_TRUE(RecurseTicked(window));
            twtest::Click(twtest::PanelControl(window, IDC_RECURSE));
            twtest::PressOpen(d);
        });
        twtest::Click(dlg, IDC_DIRECTORY);
        EXPECT_EQ(dlg.m_bRecurse, 0);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"top.wma"}));
    });
}

TEST_F(DirectoryTest, CancelChangesNothing) {
    const std::vector<std::pair<const char*, std::function<void(QFileDialog&)>>> cancels = {
        {"Cancel", [](QFileDialog& d) { twtest::PressCancel(d); }},
        {"Escape", [](QFileDialog& d) { twtest::PressKey(twtest::NameBox(d), Qt::Key_Escape); }},
        {"close box", [](QFileDialog& d) { d.close(); }},
    };
    for (const auto& [how, cancel] : cancels) {
        SCOPED_TRACE(how);
        twtest::ObservedDlg dlg(tree.Path());
        Run(dlg, [&] {
            dlg.m_strTitle = "typed";
            dlg.m_strPath = tree.PathOf("top.wma");
            dlg.UpdateData(false);
            dlg.m_staticStatus.SetWindowText("Status: before");
            dlg.pumps = 0;
            ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
                twtest::EnterFolder(d, QStringLiteral("sub"));
                twtest::Click(twtest::PanelControl(window, IDC_RECURSE));
                cancel(d);
            });
            twtest::Click(dlg, IDC_DIRECTORY);
            EXPECT_EQ(driver.shown, 1);
            EXPECT_EQ(dlg.m_strFolder, tree.Path());
            EXPECT_EQ(dlg.m_bRecurse, 0);
            EXPECT_EQ(dlg.pumps, 0); // no scan
            EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"top.wma"}));
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "typed");
            EXPECT_EQ(dlg.m_editPath.GetWindowText(), tree.PathOf("top.wma"));
            EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: before");
            EXPECT_EQ(dlg.m_bListReady, 1);
        });
    }
}

TEST_F(DirectoryTest, APlaceWithoutAPathKeepsTheFolderButTakesTheFlag) {
    twtest::ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            twtest::Click(twtest::PanelControl(window, IDC_RECURSE));
            ShowComputer(d);
            ASSERT_TRUE(
                twtest::WaitFor([&] { return PanelText(window, IDC_FOLDER_PATH).isEmpty(); }));
            twtest::PressOpen(d);
        });
        twtest::Click(dlg, IDC_DIRECTORY);
        EXPECT_EQ(dlg.m_strFolder, tree.Path());
        EXPECT_EQ(dlg.m_bRecurse, 1);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"low.wma", "mid.wma", "top.wma"}));
    });
}

TEST_F(DirectoryTest, TheRootIsKeptWhole) {
    twtest::ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        ChooserDriver driver([&](QFileDialog& d, const ui::Window& window) {
            GoTo(d, QStringLiteral("/"));
            ASSERT_TRUE(twtest::WaitFor(
                [&] { return PanelText(window, IDC_FOLDER_PATH) == QStringLiteral("/"); }));
            twtest::PressOpen(d);
        });
        twtest::Click(dlg, IDC_DIRECTORY);
        EXPECT_EQ(dlg.m_strFolder, "/");
        for (int row = 0; row < dlg.m_listFiles.GetItemCount(); ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, 8).rfind('/'), 0u);
    });
}

TEST_F(DirectoryTest, DirectoryDuringAReadPassOpensNoChooserAndStartsNoSecondScan) {
    twtest::ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        ChooserDriver driver([](QFileDialog& d, const ui::Window&) { twtest::PressOpen(d); });
        bool clicked = false;
        int readyAfterClick = -1;
        dlg.onPump = [&](twtest::ObservedDlg& d) {
            if (d.m_nFilesRead == 1 && !clicked) {
                clicked = true;
                twtest::Click(d, IDC_DIRECTORY);
                readyAfterClick = d.m_bListReady;
            }
        };
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(driver.shown, 0);
        EXPECT_EQ(readyAfterClick, 0); // the scan's own refill is still running
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"low.wma", "mid.wma", "top.wma"}));
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 3 Files");
        EXPECT_EQ(dlg.m_bListReady, 1);
    });
}

} // namespace
