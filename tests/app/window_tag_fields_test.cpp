// The table that places the tag fields in the main window, checked against the real window.
#include <QComboBox>
#include <QLineEdit>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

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

} // namespace
