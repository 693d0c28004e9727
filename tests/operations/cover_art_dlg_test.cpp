// The Cover Art dialog on its own: the clicked file's pictures listed with their pixel sizes and
// a thumbnail, Extract giving the exact stored bytes and replacing a file only after Yes, and a
// dropped image ending the dialog with Add of its bytes as read (a non-image refused).
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <string>

#include "operations/cover_art_dlg.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "tags/pictures.h"

namespace {

using twtest::Bytes;

class CoverArtDlgTest : public twtest::GuiTest {
protected:
    void TearDown() override {
        ui::SetFileDialogDriver({});
        twtest::GuiTest::TearDown();
    }
    // The file dialogs that follow are answered with this name.
    static void AnswerFileDialogsWith(const std::string& name) {
        ui::SetFileDialogDriver([name](ui::Window window) {
            auto* box = qobject_cast<QLineEdit*>(ui::ToQt(window.GetDlgItem(ui::kFileNameBoxId)));
            ASSERT_NE(box, nullptr);
            box->setText(QFile::decodeName(name.c_str()));
            static_cast<QDialog&>(*qobject_cast<QFileDialog*>(ui::ToQt(window))).accept();
        });
    }
    static void Drop(const CCoverArtDlg& dlg, const std::string& path) {
        QWidget* window = twtest::Widget(dlg);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QFile::decodeName(path.c_str()))});
        const QPoint spot = window->rect().center();
        QDragEnterEvent enter(spot, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(spot), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QCoreApplication::sendPostedEvents();
    }
    twtest::ScratchDir dir;
};

TEST_F(CoverArtDlgTest, ListsThePicturesShowsAThumbnailAndExtractsExactBytesReplacingOnlyAfterYes) {
    const std::string file = dir.Copy("pictures/two-v24.mp3", "a.mp3");
    const std::string out = dir.PathOf("cover.png");
    // mutagen stored the back cover first.
    Picture back, front;
    ASSERT_TRUE(ReadPicture(file, 0, &back).Ok());
    ASSERT_TRUE(ReadPicture(file, 1, &front).Ok());
    CCoverArtDlg dlg(file, 3);
    twtest::RunModal(dlg, [&](ui::Dialog&) {
        ASSERT_EQ(dlg.m_listPictures.GetItemCount(), 2);
        const char* row0[] = {"Back cover", "image/png", "8 x 8", "83", "Back"};
        const char* row1[] = {"Front cover", "image/jpeg", "16 x 12", "310", "Front"};
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(dlg.m_listPictures.GetItemText(0, column), row0[column]);
            EXPECT_EQ(dlg.m_listPictures.GetItemText(1, column), row1[column]);
        }
        EXPECT_TRUE(dlg.m_image.HasImage());
        EXPECT_EQ(dlg.m_comboType.GetLBText(dlg.m_comboType.GetCurSel()), "Front cover");

        AnswerFileDialogsWith(out);
        twtest::Click(dlg, IDC_CA_EXTRACT);
        EXPECT_EQ(twtest::ReadBytes(out), back.bytes);
        EXPECT_TRUE(boxes.questions.empty());

        // The front cover onto the same name: No keeps the file, Yes replaces it.
        twtest::ClickRow(dlg, IDC_CA_PICTURES, 1);
        boxes.answer = ui::IDNO;
        twtest::Click(dlg, IDC_CA_EXTRACT);
        ASSERT_EQ(boxes.questions.size(), 1u);
        EXPECT_EQ(boxes.questions[0].text, out + " exists already.\nReplace it?");
        EXPECT_EQ(twtest::ReadBytes(out), back.bytes);
        boxes.answer = ui::IDYES;
        twtest::Click(dlg, IDC_CA_EXTRACT);
        EXPECT_EQ(twtest::ReadBytes(out), front.bytes);
        EXPECT_TRUE(boxes.records.empty());
        dlg.EndDialog(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.m_action, CCoverArtDlg::Action::None);
}

TEST_F(CoverArtDlgTest, ADroppedImageEndsTheDialogWithAddOfItsBytesAndANonImageIsRefused) {
    const std::string file = dir.Copy("pictures/two.wma", "a.wma");
    const std::string text = dir.Write("notes.jpg", "not an image");
    const std::string image = dir.Copy("pictures/back.png", "new.png");
    CCoverArtDlg dlg(file, 1);
    const int result = twtest::RunModal(dlg, [&](ui::Dialog&) {
        Drop(dlg, text);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text,
                  "The file is not a JPEG, PNG, GIF, WebP or BMP image:\n\n" + text + "\n");
        dlg.m_comboType.SetCurSel(kPictureBackCover);
        twtest::Type(dlg, IDC_CA_DESCRIPTION, "Scan");
        Drop(dlg, image);
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(dlg.m_action, CCoverArtDlg::Action::Add);
    EXPECT_EQ(dlg.m_picture.type, kPictureBackCover);
    EXPECT_EQ(dlg.m_picture.description, "Scan");
    EXPECT_EQ(dlg.m_picture.bytes, twtest::ReadBytes(image));
}

} // namespace
