// F1 in the main window opens the help file beside the executable, whatever has the focus and
// whatever the current folder is; without a viewer for it, the help pages in the browser; and
// when neither opens, a message says where the help lies.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "platform/shell/shell.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/fake_desktop.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

class HelpTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        shell::SetRecorder([this](const shell::Call& call) { calls.push_back(call); });
    }
    void TearDown() override {
        shell::SetRecorder({});
        twtest::GuiTest::TearDown();
    }

    // F1 on the list, a tag field and a button, each with the focus.
    void PressF1Everywhere(const std::string& startFolder) {
        CTagEditorDlg dlg(startFolder);
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            for (int id : {IDC_FILE_LIST, IDC_TITLE, IDC_ABOUT}) {
                ui::ToQt(dlg.GetDlgItem(id))->setFocus();
                twtest::PressKey(dlg, id, Qt::Key_F1);
            }
            dlg.EndDialog(ui::IDCANCEL);
        });
    }

    static std::string HelpFileBesideTheExecutable() {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orbelhelp.chm")
            .string();
    }

    std::vector<shell::Call> calls;
    twtest::ScratchDir tree;
};

TEST_F(HelpTest, F1OpensTheHelpFileBesideTheExecutable) {
    PressF1Everywhere(tree.Path());
    ASSERT_EQ(calls.size(), 3u);
    for (const shell::Call& call : calls) {
        EXPECT_EQ(call.kind, shell::Call::Kind::Help);
        EXPECT_EQ(call.path, HelpFileBesideTheExecutable());
        EXPECT_EQ(call.command, shell::HH_DISPLAY_TOPIC);
    }
}

TEST_F(HelpTest, TheCurrentFolderDoesNotMatter) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(tree.Folder("elsewhere"));
    PressF1Everywhere(tree.Path());
    std::filesystem::current_path(before);
    ASSERT_EQ(calls.size(), 3u);
    for (const shell::Call& call : calls)
        EXPECT_EQ(call.path, HelpFileBesideTheExecutable());
}

// Run by the next test in a copy of this program: the help file it opens.
TEST_F(HelpTest, DISABLED_PrintTheHelpFileOpened) {
    PressF1Everywhere(tree.Path());
    ASSERT_FALSE(calls.empty());
    std::printf("help file: %s\n", calls.front().path.c_str());
}

// Installed, the help lies in share/tagwright/ beside the executable's bin/; the file beside the
// executable (a build tree) comes first.
TEST_F(HelpTest, AnInstalledProgramFindsTheHelpInShare) {
    const std::string program = tree.PathOf("usr/bin/app_help_test");
    std::filesystem::create_directories(tree.PathOf("usr/bin"));
    std::filesystem::copy_file("/proc/self/exe", program);
    const std::string installed = tree.Write("usr/share/tagwright/orbelhelp.chm", "help");
    const auto opened = [&] {
        const std::string command = twtest::ShellQuote(program) +
                                    " --gtest_also_run_disabled_tests"
                                    " --gtest_filter=HelpTest.DISABLED_PrintTheHelpFileOpened";
        const std::string out = twtest::Run(command);
        const std::size_t at = out.find("help file: ");
        return at == std::string::npos ? out : out.substr(at + 11, out.find('\n', at) - at - 11);
    };
    EXPECT_EQ(opened(), installed);
    const std::string beside = tree.Write("usr/bin/orbelhelp.chm", "help");
    EXPECT_EQ(opened(), beside);
    std::filesystem::remove(beside);
    std::filesystem::remove(installed);
    EXPECT_EQ(opened(), beside); // neither: the one beside the executable, for the message
}

// The desktop as stand-in scripts: F1 with a viewer for compiled help, without one, and with
// an opener that fails.
class HelpFallbackTest : public twtest::GuiTest {
protected:
    void PressF1() {
        CTagEditorDlg dlg(tree.Path());
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_F1);
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    static std::string Beside(const std::string& name) {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
    }

    twtest::ScratchDir tree;
    twtest::FakeDesktop desktop;
};

TEST_F(HelpFallbackTest, TheHelpFileOpensWhenTheDesktopHasAViewer) {
    if (!twtest::Exists(Beside("orbelhelp.chm")))
        GTEST_SKIP() << "the help file is not built (no chmcmd)";
    desktop.SetDefaultApplication("chmviewer.desktop");
    desktop.SetOpener(0);
    PressF1();
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{Beside("orbelhelp.chm")});
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(HelpFallbackTest, TheHelpPagesOpenWithoutAViewer) {
    ASSERT_TRUE(twtest::Exists(Beside("help/index.html")));
    desktop.SetDefaultApplication("");
    desktop.SetOpener(0);
    PressF1();
    EXPECT_EQ(desktop.Opened(), std::vector<std::string>{Beside("help/index.html")});
    EXPECT_TRUE(boxes.records.empty());
}

TEST_F(HelpFallbackTest, WhenNothingOpensAMessageSaysWhereTheHelpLies) {
    const bool helpFileBuilt = twtest::Exists(Beside("orbelhelp.chm"));
    const std::string expected = "The help could not be opened. It lies in:\n\n" +
                                 Beside("orbelhelp.chm") + "\n" + Beside("help") + "/\n";
    desktop.SetDefaultApplication("chmviewer.desktop");
    desktop.SetOpener(4);
    PressF1();
    // The viewer was tried, then the pages.
    EXPECT_EQ(desktop.Opened().size(), helpFileBuilt ? 2u : 1u);
    desktop.RemoveOpener();
    PressF1();
    ASSERT_EQ(boxes.records.size(), 2u);
    for (const ui::MessageBoxRecord& box : boxes.records) {
        EXPECT_EQ(box.text, expected);
        EXPECT_EQ(box.icon, ui::MessageIcon::Information);
    }
}

} // namespace
