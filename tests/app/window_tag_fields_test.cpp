// The table that places the tag fields in the main window, checked against the real window.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <map>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "resources/templates.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

// The main window with its message map in reach.
class MappedDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;
    using CTagEditorDlg::GetMessageMap;
};

class WindowTagFieldsTest : public twtest::GuiTest {
protected:
    twtest::ScratchDir tree;
};

TEST_F(WindowTagFieldsTest, NameTheFieldsColumnAndAControlForEveryWritableField) {
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(dlg, [&](ui::Dialog&) {
        for (const WindowTagField& f : kWindowTagFields) {
            SCOPED_TRACE(f.tag->field);
            // Each column's heading is the name of the field it shows.
            EXPECT_EQ(dlg.m_listFiles.GetColumnHeading(f.column), f.tag->field);
            // The writable fields, and only they, are edited in a field of the window: a text
            // field, or the genre box.
            EXPECT_EQ(f.member != nullptr, f.tag->setter != nullptr);
            if (!f.member)
                continue;
            QWidget* control = twtest::Control(dlg, f.controlId);
            EXPECT_EQ(twtest::Widget(f.control(dlg)), control);
            auto* edit = qobject_cast<QLineEdit*>(control);
            if (f.edit) {
                EXPECT_TRUE(edit && !edit->isReadOnly());
                EXPECT_EQ(twtest::Widget(dlg.*f.edit), control);
            } else {
                EXPECT_TRUE(qobject_cast<QComboBox*>(control) && f.column == kColGenre);
            }
            // The rule's part is the same field's, and only the genre has no token.
            EXPECT_EQ(f.rule->tag, f.tag);
            EXPECT_EQ(f.rule->token == nullptr, f.column == kColGenre);
        }
        dlg.EndDialog(ui::IDCANCEL);
    });
}

// The table's check box and label of each edited field are that field's, and the message map
// sends a click on any of the boxes to the one handler, which finds the field by the box's ID.
TEST_F(WindowTagFieldsTest, EveryFieldBoxGoesToTheOneHandlerAndEveryLabelNamesItsField) {
    MappedDlg dlg(tree.Path());
    const ui::HandlerFn handler =
        ui::On<&CTagEditorDlg::OnCheckField>(0, ui::Event::Command).handler;
    twtest::RunModal(dlg, [&](ui::Dialog&) {
        ForEachEditedTagField([&](const WindowTagField& f) {
            SCOPED_TRACE(f.tag->field);
            EXPECT_EQ(twtest::Widget(dlg.*f.check), twtest::Control(dlg, f.checkId));
            auto* label = twtest::ControlAs<QLabel>(dlg, f.labelId);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), f.tag->field);
            int routes = 0;
            for (const ui::MessageEntry& e : dlg.GetMessageMap()) {
                if (e.id == f.checkId && e.event == ui::Event::Command) {
                    ++routes;
                    EXPECT_EQ(e.handler, handler);
                }
            }
            EXPECT_EQ(routes, 1);
            EXPECT_EQ(WindowTagFieldOfCheck(f.checkId), &f);
        });
        EXPECT_EQ(WindowTagFieldOfCheck(IDC_CUSTOM_FORMAT), nullptr);
        dlg.EndDialog(ui::IDCANCEL);
    });
}

// The resizer, whose field rows come from the table, registers every control of the window
// once, the three of each field among them.
TEST_F(WindowTagFieldsTest, TheResizerTakesEveryControlOfTheWindowOnce) {
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(dlg, [&](ui::Dialog&) {
        std::map<QWidget*, int> registered;
        for (const auto& entry : dlg.m_resizer.m_arrControls)
            ++registered[twtest::Widget(entry->hWnd)];
        EXPECT_EQ(registered.size(), resources::kMainDialog.controls.size());
        for (const ui::ControlTemplate& control : resources::kMainDialog.controls)
            EXPECT_EQ(registered[twtest::Control(dlg, control.id)], 1) << control.id;
        ForEachEditedTagField([&](const WindowTagField& f) {
            for (int id : {f.controlId, f.labelId, f.checkId})
                EXPECT_EQ(registered[twtest::Control(dlg, id)], 1) << f.tag->field << " " << id;
        });
        dlg.EndDialog(ui::IDCANCEL);
    });
}

} // namespace
