// The application object: runs the main window modally and ends when it closes.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/services.h"

class CTagEditorApp : public ui::Application {
public:
    bool InitInstance() override;
};

// The working folder of the first scan: the root, or the folder the command line names.
std::string StartFolderFromArguments(const std::vector<std::string>& args);
