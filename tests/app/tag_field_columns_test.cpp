// The table that places the tag fields in the main window, checked against the real window.
#include <QComboBox>
#include <QLineEdit>

#include "app/tag_editor_dlg.h"
#include "app/tag_field_columns.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

class TagFieldColumnsTest : public twtest::GuiTest {
protected:
    twtest::ScratchDir tree;
};

TEST_F(TagFieldColumnsTest, NameTheFieldsColumnAndAnEditControlForEveryWritableField) {
    CTagEditorDlg dlg(tree.Path());
    twtest::RunModal(dlg, [&](ui::Dialog&) {
        for (const TagFieldColumn& c : kTagFieldColumns) {
            SCOPED_TRACE(c.field->field);
            // Each column's heading is the name of the field it shows.
            EXPECT_EQ(dlg.m_listFiles.GetColumnHeading(c.column), c.field->field);
            // The writable fields, and only they, are edited in a field of the window: a text
            // field, or the genre box.
            EXPECT_EQ(c.editControl != 0, c.field->setter != nullptr);
            if (c.editControl == 0)
                continue;
            QWidget* control = twtest::Control(dlg, c.editControl);
            auto* edit = qobject_cast<QLineEdit*>(control);
            EXPECT_TRUE((edit && !edit->isReadOnly()) ||
                        (qobject_cast<QComboBox*>(control) && c.column == kColGenre));
        }
        dlg.EndDialog(ui::IDCANCEL);
    });
}

} // namespace
