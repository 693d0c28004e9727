// The application object: one static instance, started by RunApplication, which makes the GUI,
// hands over the arguments and returns the exit code of the quit request.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/services.h"

namespace {

const ui::ControlTemplate kControls[] = {
    {1000, ui::ControlKind::PushButton, "Exit", 10, 10, 50, 14, ui::kNoStyle},
};
const ui::DialogTemplate kMain{
    98,       "Main", 100, 40, "MS Sans Serif", 8, ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    kControls};

class ExitingDialog : public ui::Dialog {
public:
    ExitingDialog() : ui::Dialog(kMain) {}
    bool OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        PostCommand(1000);
        return true;
    }
    void OnExit() { ui::PostQuitMessage(5); }
    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const ui::MessageEntry map[] = {
            ui::On<&ExitingDialog::OnExit>(1000, ui::Event::Command)};
        return map;
    }
};

class TestApp : public ui::Application {
public:
    bool InitInstance() override {
        arguments = Arguments();
        ExitingDialog dialog;
        m_pMainWnd = &dialog;
        result = dialog.DoModal();
        m_pMainWnd = nullptr;
        return false;
    }
    std::vector<std::string> arguments;
    int result = 0;
};

TestApp theApp;

TEST(ApplicationTest, RunsTheStartUpStepAndReturnsTheQuitCode) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EXPECT_EQ(ui::Application::Instance(), &theApp);
    char program[] = "tagwright";
    char folder[] = "/music";
    char* argv[] = {program, folder, nullptr};
    EXPECT_EQ(ui::RunApplication(2, argv), 5);
    EXPECT_EQ(theApp.arguments, (std::vector<std::string>{"/music"}));
    EXPECT_EQ(theApp.result, ui::IDCANCEL);
    EXPECT_FALSE(ui::TakeQuitRequest());
}

} // namespace
