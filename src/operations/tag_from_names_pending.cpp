// Tagging from file names arrives with the naming rules; until then Write Tags with "Custom
// Format" ticked says so and writes nothing, rather than writing the fields instead.
#include "app/tag_editor_dlg.h"
#include "platform/ui/services.h"

void CTagEditorDlg::TagSelectedFromNames() {
    ui::MessageBox("Tagging from file names is not available.");
}
