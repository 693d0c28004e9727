// The frame of a benchmark program on the real main window: the application object, running a
// dialog as its main window, and the exit code. Header-only; the program links tw_window.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/services.h"

namespace bench {

// Runs the dialog modally as the application's main window.
inline void RunAsMainWindow(ui::Dialog& dlg) {
    ui::Application* app = ui::Application::Instance();
    app->m_pMainWnd = &dlg;
    dlg.DoModal();
    app->m_pMainWnd = nullptr;
}

// The application: its start runs body with the command-line arguments, which returns the
// program's exit code (0 a good run, 1 a wrong result, 2 wrong arguments). One static instance
// per program, as the framework wants.
class WindowBenchApp : public ui::Application {
public:
    using Body = int (*)(const std::vector<std::string>& args);
    explicit WindowBenchApp(Body body) : body_(body) {}

    bool InitInstance() override {
        exitCode_ = body_(Arguments());
        return false;
    }
    // Runs the application; the body's exit code unless it is 0, then the framework's.
    int Run(int argc, char** argv) {
        const int result = ui::RunApplication(argc, argv);
        return exitCode_ != 0 ? exitCode_ : result;
    }

private:
    Body body_;
    int exitCode_ = 0;
};

} // namespace bench
