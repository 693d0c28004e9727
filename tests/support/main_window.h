// A fixture for GUI tests of the real main window on a scratch folder of its own. Header-only;
// a test program that includes it links tw_window.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace twtest {

// The texts of one column, top to bottom.
inline std::vector<std::string> Column(const ui::ListView& list, int column) {
    std::vector<std::string> cells;
    for (int row = 0; row < list.GetItemCount(); ++row)
        cells.push_back(list.GetItemText(row, column));
    return cells;
}

class MainWindowTest : public GuiTest {
protected:
    // Runs the window on the scratch folder; body runs once it shows, then the window closes.
    void Run(const std::function<void(CTagEditorDlg&)>& body) {
        CTagEditorDlg dlg(tree.Path());
        RunModal(dlg, [&](ui::Dialog&) {
            body(dlg);
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    // A click on the first row, Ctrl+clicks on the others.
    static void SelectRows(const CTagEditorDlg& dlg, std::initializer_list<int> rows) {
        bool first = true;
        for (int row : rows) {
            ClickRow(dlg, IDC_FILE_LIST, row, Qt::LeftButton,
                     first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const ui::MessageBoxRecord& r : boxes.records)
            texts.push_back(r.text);
        return texts;
    }
    // Runs act; each message box it shows is recorded in boxes as usual, and the wait cursor's
    // count at that moment is returned, in order.
    std::vector<int> CursorsAtBoxes(const std::function<void()>& act) {
        std::vector<int> cursors;
        ui::SetMessageBoxRecorder([&](const ui::MessageBoxRecord& r) {
            cursors.push_back(ui::WaitCursorCount());
            boxes.records.push_back(r);
        });
        act();
        ui::SetMessageBoxRecorder(
            [this](const ui::MessageBoxRecord& r) { boxes.records.push_back(r); });
        return cursors;
    }
    ScratchDir tree;
};

} // namespace twtest
