// One folder holding a file of every kind the tool reads, in the real window driven by X input
// (xdotool) under openbox: every row shows the tags its file holds, Write Tags over all the rows
// reaches every file, Ctrl+Z puts every file back byte for byte, and so do Remove Tags and a
// second Ctrl+Z.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "support/x_input.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

namespace {

using twtest::Bytes;
using twtest::ClickAt;
using twtest::ClickMiddle;
using twtest::Xdo;

// A tagged file of each format and tag kind, made by other programs (ffmpeg, mutagen, the peer
// files), under names that sort in this order.
const std::pair<const char*, const char*> kFiles[] = {
    {"mutagen-tagged.wma", "01.wma"}, {"v24.mp3", "02.mp3"},
    {"xiph/tagged.flac", "03.flac"},  {"xiph/tagged.ogg", "04.ogg"},
    {"xiph/tagged.opus", "05.opus"},  {"xiph/tagged.spx", "06.spx"},
    {"xiph/tagged.oga", "07.oga"},    {"mp4/aac-room.m4a", "08.m4a"},
    {"mp4/alac.m4a", "09.m4b"},       {"peer/full.ape", "10.ape"},
    {"ape/tagged.wv", "11.wv"},       {"peer/full.mpc", "12.mpc"},
    {"ape/id3v2.tta", "13.tta"},      {"riff/id3.aiff", "14.aiff"},
    {"riff/id3.aifc", "15.aifc"},     {"riff/id3.wav", "16.wav"},
    {"riff/info.wav", "17.wav"},      {"peer/mpeglayer3.wav", "18.wav"},
};
constexpr int kFileCount = static_cast<int>(std::size(kFiles));

std::string TrimmedRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

class EveryFormatXInputTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
        ui::SetYesNoRecorder({}); // the real question boxes
        ui::SetYesNoCancelRecorder({});
        for (const auto& [fixture, name] : kFiles)
            paths.push_back(tree.Copy(fixture, name));
        for (const std::string& path : paths)
            original[path] = twtest::ReadBytes(path);
    }

    bool AllAsBefore() const {
        for (const std::string& path : paths)
            if (twtest::ReadBytes(path) != original.at(path))
                return false;
        return true;
    }

    // Clicks the button and answers the question it asks with the button named.
    static bool ClickAndAnswer(const CTagEditorDlg& dlg, int button,
                               QMessageBox::StandardButton answer, std::string* question) {
        twtest::BoxAnswerer answerer(
            [answer](QMessageBox& box) { return ClickMiddle(box.button(answer)); });
        auto* push = twtest::ControlAs<QPushButton>(dlg, button);
        if (push == nullptr || !ClickMiddle(push))
            return false;
        const bool answered = twtest::WaitFor(
            [&] {
                return answerer.sent && QApplication::activeModalWidget() == ui::ToQt(dlg) &&
                       !dlg.m_bCommandRunning;
            },
            30000);
        *question = answerer.text;
        return answered;
    }

    twtest::ScratchDir tree;
    std::vector<std::string> paths;
    std::map<std::string, Bytes> original;
};

TEST_F(EveryFormatXInputTest, RowsShowTheirTagsAndWriteRemoveAndUndoReachEveryFormat) {
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), kFileCount);
            // Every row shows what the tag layer reads from its file; all but the WAV of MP3 audio
            // (which holds no tags) have a title.
            std::vector<std::string> titles;
            for (int row = 0; row < kFileCount; ++row) {
                const std::string& path = paths[static_cast<std::size_t>(row)];
                ASSERT_EQ(dlg.GetRowPath(row), path);
                TagRow tags;
                ASSERT_TRUE(ReadTagRow(path, &tags).Ok()) << path;
                for (int field = 0; field < 7; ++field)
                    EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle + field),
                              TrimmedRight(tags.texts[static_cast<std::size_t>(field)]))
                        << path << " field " << field;
                titles.push_back(dlg.m_listFiles.GetItemText(row, kColTitle));
                EXPECT_EQ(titles.back().empty(), row == kFileCount - 1) << path;
                EXPECT_NE(dlg.m_listFiles.GetItemText(row, kColLength), "") << path;
            }

            // Every row selected by a click and Ctrl+A; a new album written to all of them (the
            // other fields, which differ among the files, held back by the answer No).
            auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(
                ClickAt(view->viewport(), view->visualRect(view->model()->index(0, 0)).center()));
            ASSERT_TRUE(twtest::WaitFor([&] { return dlg.m_nCurrentItem == 0; }));
            ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
            ASSERT_TRUE(
                twtest::WaitFor([&] { return dlg.m_listFiles.GetSelectedCount() == kFileCount; }));
            dlg.m_editAlbum.SetWindowText("Every Format");
            std::string question;
            ASSERT_TRUE(ClickAndAnswer(dlg, IDC_WRITE_TAGS, QMessageBox::No, &question));
            EXPECT_NE(question.find("differ among the 18 selected files"), std::string::npos)
                << question;
            EXPECT_TRUE(boxes.records.empty()) << boxes.records.front().text;
            for (int row = 0; row < kFileCount; ++row) {
                const std::string& path = paths[static_cast<std::size_t>(row)];
                EXPECT_EQ(CMediaTagAccess().GetAlbum(path), "Every Format") << path;
                EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColAlbum), "Every Format") << path;
            }

            ASSERT_TRUE(Xdo({"key", "ctrl+z"}));
            ASSERT_TRUE(twtest::WaitFor([&] { return AllAsBefore(); }, 20000));

            // Remove Tags, answered Yes: no file keeps a title; a second Ctrl+Z puts them back.
            ASSERT_TRUE(ClickAndAnswer(dlg, IDC_REMOVE_TAGS, QMessageBox::Yes, &question));
            EXPECT_TRUE(boxes.records.empty()) << boxes.records.front().text;
            for (const std::string& path : paths)
                EXPECT_EQ(CMediaTagAccess().GetTitle(path), "") << path;
            ASSERT_TRUE(Xdo({"key", "ctrl+z"}));
            ASSERT_TRUE(twtest::WaitFor([&] { return AllAsBefore(); }, 20000));
            for (int row = 0; row < kFileCount; ++row)
                EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle),
                          titles[static_cast<std::size_t>(row)])
                    << row;
            dlg.EndDialog(ui::IDCANCEL);
        },
        120000);
}

} // namespace
