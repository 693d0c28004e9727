// The application object: runs the main window modally and ends when it closes.
#pragma once

#include "platform/ui/services.h"

class CTagEditorApp : public ui::Application {
public:
    bool InitInstance() override;
};
