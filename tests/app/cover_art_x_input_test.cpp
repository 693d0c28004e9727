// The Cover Art dialog in the real window, driven by X input (xdotool) under openbox: four rows
// (two MP3, a WMA and a FLAC file) clicked, Ctrl+I opens the dialog on the clicked file with its
// thumbnail, Add... takes an image
// typed into the file dialog (or an image dragged from another program is dropped on the
// dialog), the real question is answered Yes, and Ctrl+Z puts every file's old pictures back
// byte for byte; the context menu's "Cover Art...", clicked, opens it too.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "filelist/audio_info_text.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "support/x_drag.h"
#include "support/x_input.h"
#include "tags/pictures.h"

namespace {

using twtest::Bytes;
using twtest::ClickAt;
using twtest::ClickMiddle;
using twtest::Xdo;

// Each picture as "type|mime|description|bytes".
std::vector<std::string> PicturesOf(const std::string& path) {
    std::vector<PictureInfo> infos;
    ListPictures(path, &infos);
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        Picture p;
        ReadPicture(path, i, &p);
        shown.push_back(std::to_string(p.type) + "|" + p.mime + "|" + p.description + "|" +
                        std::string(p.bytes.begin(), p.bytes.end()));
    }
    return shown;
}

QDialog* ActiveCoverArtDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isActiveWindow() && dialog->windowTitle() == "Cover Art" ? dialog
                                                                                      : nullptr;
}

QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

class CoverArtXInputTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
        ui::SetYesNoRecorder({}); // the real question box
    }
    void TearDown() override {
        ui::SetFileDialogDriver({});
        twtest::GuiTest::TearDown();
    }

    // Four files with two pictures each, their pictures and bytes noted.
    void MakeFiles() {
        paths = {tree.Copy("pictures/two-v24.mp3", "a.mp3"),
                 tree.Copy("pictures/two-v23.mp3", "b.mp3"), tree.Copy("pictures/two.wma", "c.wma"),
                 tree.Copy("pictures/two.flac", "d.flac")};
        for (const std::string& path : paths) {
            before.push_back(PicturesOf(path));
            bytesBefore.push_back(twtest::ReadBytes(path));
        }
    }
    // A click on each row, Ctrl held from the second on, as the window system delivers them.
    static void SelectAllRows(CTagEditorDlg& dlg) {
        ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 4);
        ASSERT_NO_FATAL_FAILURE(twtest::SelectRowsThroughX(dlg, {0, 1, 2, 3}));
    }
    // Ctrl+I opens the dialog; once it shows, act(dialog) sends the X input that takes an image
    // (it returns what it did, for a failure's text), and the question is answered Yes with a
    // click. Returns once the first file holds its third picture and the window has the keyboard
    // again; question: the question's text.
    void AddThroughDialog(CTagEditorDlg& dlg, const std::function<std::string(QDialog&)>& act,
                          std::string* question) {
        std::string acted;
        QTimer dialogStep;
        dialogStep.setInterval(20);
        QObject::connect(&dialogStep, &QTimer::timeout, [&] {
            QDialog* cover = ActiveCoverArtDialog();
            if (!cover)
                return;
            dialogStep.stop();
            acted = act(*cover);
        });
        dialogStep.start();
        twtest::BoxAnswerer yes(
            [](QMessageBox& box) { return ClickMiddle(box.button(QMessageBox::Yes)); });
        ASSERT_TRUE(Xdo({"key", "ctrl+i"}));
        ASSERT_TRUE(twtest::WaitFor(
            [&] {
                return yes.sent && QApplication::activeModalWidget() == ui::ToQt(dlg) &&
                       PicturesOf(paths[0]).size() == 3;
            },
            30000))
            << acted << ", answered " << yes.sent << ", pictures " << PicturesOf(paths[0]).size();
        // No is the default.
        EXPECT_EQ(yes.defaultButton, QMessageBox::No);
        *question = yes.text;
    }
    // Each file keeps its two pictures and holds the added one as a front cover (where is the
    // format's business).
    void ExpectAdded(const std::string& image, const std::string& mime) const {
        const Bytes added = twtest::ReadBytes(image);
        const std::string front = "3|" + mime + "||" + std::string(added.begin(), added.end());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::vector<std::string> expected = before[i], after = PicturesOf(paths[i]);
            expected.push_back(front);
            std::sort(expected.begin(), expected.end());
            std::sort(after.begin(), after.end());
            EXPECT_TRUE(after == expected) << paths[i];
        }
    }
    // Ctrl+Z puts every file's pictures back; an MP3's tag comes back byte for byte, and so does
    // the whole file; a FLAC file's metadata too.
    void UndoAndExpectRestored() const {
        ASSERT_TRUE(Xdo({"key", "ctrl+z"}));
        ASSERT_TRUE(twtest::WaitFor(
            [&] {
                for (std::size_t i = 0; i < paths.size(); ++i)
                    if (PicturesOf(paths[i]) != before[i])
                        return false;
                return true;
            },
            20000));
        ASSERT_TRUE(twtest::DeliverPostedEvents());
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(PicturesOf(paths[i]) == before[i]) << paths[i];
        EXPECT_EQ(twtest::ReadBytes(paths[0]), bytesBefore[0]);
        EXPECT_EQ(twtest::ReadBytes(paths[1]), bytesBefore[1]);
        EXPECT_EQ(twtest::ReadBytes(paths[3]), bytesBefore[3]);
    }

    twtest::ScratchDir tree;
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> before;
    std::vector<Bytes> bytesBefore;
};

TEST_F(CoverArtXInputTest, CtrlIShowsTheThumbnailAddSetsFourFilesAndCtrlZPutsThemBack) {
    MakeFiles();
    // A PNG larger than the room the files' tags keep, so that each file grows.
    const Bytes png = twtest::ReadBytes(twtest::Fixture("pictures/back.png"));
    const std::string image = tree.Write("images/new.png", std::string(png.begin(), png.end()) +
                                                               std::string(65536, '\0'));

    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_NO_FATAL_FAILURE(SelectAllRows(dlg));

            // The image's path typed into the file dialog's name box, then Return.
            int fileDialogs = 0;
            ui::SetFileDialogDriver([&](ui::Window window) {
                ++fileDialogs;
                auto* box =
                    qobject_cast<QLineEdit*>(ui::ToQt(window.GetDlgItem(ui::kFileNameBoxId)));
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(window)->isActiveWindow(); }));
                ASSERT_TRUE(ClickMiddle(box));
                ASSERT_TRUE(twtest::WaitFor([&] { return box->hasFocus(); }));
                ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
                ASSERT_TRUE(Xdo({"type", "--delay", "5", QString::fromStdString(image)}));
                ASSERT_TRUE(
                    twtest::WaitFor([&] { return box->text() == QString::fromStdString(image); }));
                ASSERT_TRUE(Xdo({"key", "Return"}));
                ASSERT_TRUE(twtest::WaitFor([&] { return !ui::ToQt(window)->isVisible(); }));
            });
            // A field's text typed but not written yet.
            dlg.m_editAlbum.SetWindowText("Not Written Yet");
            // The dialog, once it shows: the clicked file's front cover as a thumbnail, then Add.
            bool thumbnail = false, addClicked = false;
            std::string question;
            ASSERT_NO_FATAL_FAILURE(AddThroughDialog(
                dlg,
                [&](QDialog& cover) {
                    for (QLabel* label : cover.findChildren<QLabel*>())
                        thumbnail = thumbnail || !label->pixmap().isNull();
                    QPushButton* add = ButtonOf(&cover, "&Add...");
                    addClicked = add && ClickMiddle(add);
                    return "thumbnail " + std::to_string(thumbnail) + ", Add clicked " +
                           std::to_string(addClicked);
                },
                &question));
            EXPECT_TRUE(thumbnail);
            EXPECT_TRUE(addClicked);
            EXPECT_EQ(fileDialogs, 1);
            EXPECT_EQ(question, "Set the front cover of 4 files?");
            ExpectAdded(image, "image/png");
            // The Audio info group shows the current file's new size; the field keeps its text.
            const auto shownSize = [&] {
                return dlg.GetDlgItem(IDC_INFO_SIZE).GetWindowText() ==
                       WithThousandsSeparators(std::filesystem::file_size(paths[3]));
            };
            EXPECT_EQ(dlg.m_strPath, paths[3]);
            EXPECT_TRUE(shownSize()) << dlg.GetDlgItem(IDC_INFO_SIZE).GetWindowText();
            EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "Not Written Yet");
            ASSERT_NO_FATAL_FAILURE(UndoAndExpectRestored());
            EXPECT_TRUE(shownSize()) << dlg.GetDlgItem(IDC_INFO_SIZE).GetWindowText();
            EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;

            // The context menu's "Cover Art..." opens the dialog too; Escape closes it.
            bool menuClicked = false, reopened = false;
            QTimer menuStep;
            menuStep.setInterval(20);
            QObject::connect(&menuStep, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (QDialog* cover = ActiveCoverArtDialog()) {
                    menuStep.stop();
                    reopened = cover->isVisible() && Xdo({"key", "Escape"});
                } else if (menu && !menuClicked) {
                    for (QAction* action : menu->actions())
                        if (action->text() == "Cover Art...")
                            menuClicked = ClickAt(menu, menu->actionGeometry(action).center());
                }
            });
            menuStep.start();
            auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
            const QPoint row = view->viewport()->mapToGlobal(
                view->visualRect(view->model()->index(0, 0)).center());
            ASSERT_TRUE(Xdo(
                {"mousemove", QString::number(row.x()), QString::number(row.y()), "click", "3"}));
            ASSERT_TRUE(twtest::WaitFor(
                [&] { return reopened && QApplication::activeModalWidget() == ui::ToQt(dlg); },
                20000))
                << "menu clicked " << menuClicked << ", reopened " << reopened;
            dlg.EndDialog(ui::IDCANCEL);
        },
        90000);
}

TEST_F(CoverArtXInputTest, AnImageDroppedOnTheDialogIsAddedToTheFourFilesAndCtrlZTakesItBack) {
    MakeFiles();
    const std::string image = tree.Copy("pictures/front.jpg", "images/new.jpg");

    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_NO_FATAL_FAILURE(SelectAllRows(dlg));
            // The dialog, once it shows: the image dragged from another program onto it.
            std::string dropped, question;
            ASSERT_NO_FATAL_FAILURE(AddThroughDialog(
                dlg,
                [&](QDialog& cover) {
                    dropped = twtest::DropThroughX({image}, &cover, cover.rect().center());
                    return "dropped \"" + dropped + "\"";
                },
                &question));
            EXPECT_EQ(dropped, "copy");
            EXPECT_EQ(question, "Set the front cover of 4 files?");
            ExpectAdded(image, "image/jpeg");
            ASSERT_NO_FATAL_FAILURE(UndoAndExpectRestored());
            EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;
            dlg.EndDialog(ui::IDCANCEL);
        },
        90000);
}

} // namespace
