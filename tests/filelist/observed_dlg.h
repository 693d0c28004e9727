// The main window with a look into its read pass: the status line and percent text after each
// row, and a hook that runs each time the scan lets events through.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "support/main_window.h" // Column

namespace twtest {

struct ScanState {
    std::string status;
    std::string percent;
    friend bool operator==(const ScanState&, const ScanState&) = default;
    friend void PrintTo(const ScanState& s, std::ostream* os) {
        *os << "{\"" << s.status << "\", \"" << s.percent << "\"}";
    }
};

class ObservedDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;

    // What the status line and percent text showed after each row.
    std::vector<ScanState> states;
    // Runs before the events are let through; the dialog is passed for convenience.
    std::function<void(ObservedDlg&)> onPump;
    int pumps = 0;
    // Runs after the count pass, before the read pass walks the tree.
    std::function<void(ObservedDlg&)> afterCount;

    using CTagEditorDlg::OnRefreshList;

    void OnScanCounted() override {
        if (afterCount)
            afterCount(*this);
    }

protected:
    void PumpPendingMessages() override {
        ++pumps;
        if (onPump)
            onPump(*this);
        CTagEditorDlg::PumpPendingMessages();
    }
    void OnRowRead() override {
        states.push_back({m_staticStatus.GetWindowText(), m_staticPercent.GetWindowText()});
    }
};

} // namespace twtest
