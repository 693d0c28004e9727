// The real main window on a scratch folder of real files, with what the naming tests need: rows
// by name, selections, the Custom Format dialog that Format Options opens, the state of the
// field controls, and the tags as mutagen reads them.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace twtest {

using Strings = std::vector<std::string>;

struct FileTags {
    std::string artist = {}, title = {}, album = {}, year = {}, comment = {}, track = {};
};

// A copy of the untagged fixture under the name, with the tags given (empty ones not written).
inline std::string MakeFile(const ScratchDir& dir, const std::string& name, const FileTags& t) {
    const std::string path = dir.Copy("plain.wma", name);
    CMediaTagAccess a;
    if (!t.artist.empty())
        a.SetArtist(path, t.artist);
    if (!t.title.empty())
        a.SetTitle(path, t.title);
    if (!t.album.empty())
        a.SetAlbum(path, t.album);
    if (!t.year.empty())
        a.SetYear(path, t.year);
    if (!t.comment.empty())
        a.SetComment(path, t.comment);
    if (!t.track.empty())
        a.SetTrack(path, t.track);
    return path;
}

class NamingWindowTest : public MainWindowTest {
protected:
    static int RowOf(const CTagEditorDlg& dlg, const std::string& name) {
        return dlg.m_listFiles.FindItemExact(-1, name);
    }
    static void SelectNames(const CTagEditorDlg& dlg, std::initializer_list<std::string> names) {
        bool first = true;
        for (const std::string& name : names) {
            const int row = RowOf(dlg, name);
            ASSERT_GE(row, 0) << name;
            ClickRow(dlg, IDC_FILE_LIST, row, Qt::LeftButton,
                     first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
    }

    // Presses Format Options; act works the Custom Format dialog through its control IDs and
    // ends it (a click on OK or Cancel).
    static void FormatOptions(CTagEditorDlg& dlg,
                              const std::function<void(const ui::Window&)>& act) {
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (acted || !modal || modal == ui::ToQt(dlg) || !modal->isVisible())
                return;
            acted = true;
            poll.stop();
            act(ui::Adopt(modal));
        });
        poll.start();
        Click(dlg, IDC_FORMAT_OPTIONS);
        poll.stop();
        EXPECT_TRUE(acted) << "the Custom Format dialog did not show";
    }
    static void ClickIn(const ui::Window& dialog, int id) {
        Click(ui::ToQt(dialog.GetDlgItem(id)));
    }
    // Presses Format Options and builds the rule from the field boxes clicked in this order
    // (Artist and Title start checked), with the option boxes given, then OK.
    static void ChooseRule(CTagEditorDlg& dlg, const std::vector<int>& clicks) {
        FormatOptions(dlg, [&](const ui::Window& d) {
            for (int id : clicks)
                ClickIn(d, id);
            ClickIn(d, ui::IDOK);
        });
    }

    // Enabled and checked states of a field's edit and check box.
    struct FieldState {
        bool editEnabled;
        bool boxEnabled;
        bool boxChecked;
        friend bool operator==(const FieldState&, const FieldState&) = default;
        friend void PrintTo(const FieldState& s, std::ostream* os) {
            *os << "{edit " << (s.editEnabled ? "on" : "off") << ", box "
                << (s.boxEnabled ? "on" : "off") << (s.boxChecked ? " checked" : " unchecked")
                << "}";
        }
    };
    static FieldState State(const CTagEditorDlg& dlg, int edit, int box) {
        const ui::Button check(dlg.GetDlgItem(box).Handle());
        return {dlg.GetDlgItem(edit).IsWindowEnabled(), check.IsWindowEnabled(),
                check.GetCheck() == ui::Button::kChecked};
    }
};

} // namespace twtest
