// The Cover Art dialog in the real window, driven by X input (xdotool) under openbox: four rows
// (two MP3, a WMA and a FLAC file) clicked, Ctrl+I opens the dialog on the clicked file with its
// thumbnail, Add... takes an image typed into the file dialog, the real question is answered Yes,
// and Ctrl+Z puts every file's old pictures back byte for byte; the context menu's "Cover Art...",
// clicked, opens it too.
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
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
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
};

TEST_F(CoverArtXInputTest, CtrlIShowsTheThumbnailAddSetsFourFilesAndCtrlZPutsThemBack) {
    twtest::ScratchDir tree;
    const std::vector<std::string> paths = {
        tree.Copy("pictures/two-v24.mp3", "a.mp3"), tree.Copy("pictures/two-v23.mp3", "b.mp3"),
        tree.Copy("pictures/two.wma", "c.wma"), tree.Copy("pictures/two.flac", "d.flac")};
    const std::string image = tree.Copy("pictures/back.png", "images/new.png");
    const Bytes added = twtest::ReadBytes(image);
    std::vector<std::vector<std::string>> before;
    std::vector<Bytes> bytesBefore;
    for (const std::string& path : paths) {
        before.push_back(PicturesOf(path));
        bytesBefore.push_back(twtest::ReadBytes(path));
    }

    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 4);
            auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
            ASSERT_NE(view, nullptr);
            for (int row = 0; row < 4; ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                ASSERT_TRUE(ClickAt(view->viewport(), view->visualRect(index).center(), row > 0));
                ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_nCurrentItem == row; }));
            }
            ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_listFiles.GetSelectedCount() == 4; }));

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
            // The dialog, once it shows: the clicked file's front cover as a thumbnail, then Add.
            bool thumbnail = false, addClicked = false;
            QTimer dialogStep;
            dialogStep.setInterval(20);
            QObject::connect(&dialogStep, &QTimer::timeout, [&] {
                QDialog* cover = ActiveCoverArtDialog();
                if (!cover)
                    return;
                dialogStep.stop();
                for (QLabel* label : cover->findChildren<QLabel*>())
                    thumbnail = thumbnail || !label->pixmap().isNull();
                QPushButton* add = ButtonOf(cover, "&Add...");
                addClicked = add && ClickMiddle(add);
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
                << "thumbnail " << thumbnail << ", Add clicked " << addClicked << ", file dialogs "
                << fileDialogs << ", answered " << yes.sent << ", pictures "
                << PicturesOf(paths[0]).size();
            EXPECT_TRUE(thumbnail);
            EXPECT_TRUE(addClicked);
            EXPECT_EQ(fileDialogs, 1);
            EXPECT_EQ(yes.text, "Set the front cover of 4 files?");
            EXPECT_EQ(yes.defaultButton, QMessageBox::No);
            const std::string added3 = "3|image/png||" + std::string(added.begin(), added.end());
            // Each file keeps its two pictures and holds the new one (where is the format's
            // business).
            for (std::size_t i = 0; i < paths.size(); ++i) {
                std::vector<std::string> expected = before[i], after = PicturesOf(paths[i]);
                expected.push_back(added3);
                std::sort(expected.begin(), expected.end());
                std::sort(after.begin(), after.end());
                EXPECT_TRUE(after == expected) << paths[i];
            }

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
            // An MP3's tag comes back byte for byte, and so does the whole file; a FLAC file's
            // metadata too.
            EXPECT_EQ(twtest::ReadBytes(paths[0]), bytesBefore[0]);
            EXPECT_EQ(twtest::ReadBytes(paths[1]), bytesBefore[1]);
            EXPECT_EQ(twtest::ReadBytes(paths[3]), bytesBefore[3]);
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

} // namespace
