#include <iostream>

#include "app/start_folder.h"
#include "app/tag_editor_app.h"

// The one application object; RunApplication finds it and calls its InitInstance.
static CTagEditorApp theApp;

int main(int argc, char** argv) {
    // Answered before the application object exists, so that they need no display.
    if (const std::optional<int> status = AnswerInfoOptions(
            std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    return ui::RunApplication(argc, argv);
}
