// Undo and redo by their keys as a user presses them: X input from xdotool on a display of its
// own with openbox (run-under-openbox.sh). Two Write Tags steps over an ASF and an MP3 file, then
// Ctrl+Z twice, Ctrl+Shift+Z and Ctrl+Y, each checked on the files. Ctrl+L, the window's other
// new key, the same way: with no row selected it says so.
#include <QApplication>
#include <QLineEdit>

#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/command_steps.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "support/x_input.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ClickMiddle;
using twtest::Xdo;

class UndoKeysXInputTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
    }
    twtest::ScratchDir tree;
};

TEST_F(UndoKeysXInputTest, CtrlZUndoesCtrlShiftZAndCtrlYRedo) {
    const std::vector<std::string> paths = {tree.Copy("plain.wma", "a.wma"),
                                            tree.Copy("untagged.mp3", "b.mp3")};
    const auto albums = [&] {
        std::vector<std::string> texts;
        for (const std::string& path : paths)
            texts.push_back(CMediaTagAccess().GetAlbum(path));
        return texts;
    };
    const std::vector<std::string> original = albums();
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
            ASSERT_NO_FATAL_FAILURE(twtest::SelectRowsThroughX(dlg, {0, 1}));
            auto* album = twtest::ControlAs<QLineEdit>(dlg, IDC_ALBUM);
            for (const char* text : {"One", "Two"}) {
                ASSERT_TRUE(ClickMiddle(album));
                ASSERT_TRUE(twtest::WaitFor([&] { return album->hasFocus(); }));
                ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "ctrl+a"}));
                ASSERT_TRUE(Xdo({"type", "--delay", "5", text}));
                ASSERT_TRUE(twtest::WaitFor([&] { return album->text() == text; }));
                ASSERT_TRUE(ClickMiddle(twtest::Control(dlg, IDC_WRITE_TAGS)));
                ASSERT_TRUE(twtest::WaitFor(
                    [&] {
                        return albums() == std::vector<std::string>{text, text};
                    },
                    20000));
            }
            // The focus is on the Write Tags button: the keys are the window's.
            const std::pair<const char*, std::vector<std::string>> steps[] = {
                {"ctrl+z", {"One", "One"}},
                {"ctrl+z", original},
                {"ctrl+shift+z", {"One", "One"}},
                {"ctrl+y", {"Two", "Two"}},
            };
            for (const auto& [key, expected] : steps) {
                ASSERT_TRUE(Xdo({"key", "--clearmodifiers", key}));
                EXPECT_TRUE(twtest::WaitFor([&] { return albums() == expected; }, 20000)) << key;
            }
            dlg.EndDialog(ui::IDCANCEL);
        },
        60000);
    EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;
}

TEST_F(UndoKeysXInputTest, CtrlLWithNoRowSelectedSaysSo) {
    tree.Copy("plain.wma", "a.wma");
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            ASSERT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 1);
            ASSERT_EQ(dlg.m_listFiles.GetSelectedCount(), 0);
            ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "ctrl+l"}));
            EXPECT_TRUE(twtest::WaitFor([&] { return !boxes.records.empty(); }, 20000));
            dlg.EndDialog(ui::IDCANCEL);
        },
        60000);
    ASSERT_EQ(boxes.records.size(), 1u);
    EXPECT_EQ(boxes.records[0].text, kNoItemsSelected);
    boxes.records.clear();
}

} // namespace
