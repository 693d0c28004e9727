#include "app/tag_editor_app.h"

// The one application object; RunApplication finds it and calls its InitInstance.
static CTagEditorApp theApp;

int main(int argc, char** argv) {
    return ui::RunApplication(argc, argv);
}
