// The tag fields in the main window: one row per field, in column order, that the fields panel,
// the field check boxes, the row copies, the writers and the naming-rule controls loop over.
// A row points to the field's tags/ part (attribute, getter, setter: kTagFields) and naming part
// (token, TagRecord member: kRuleFields) and says where the field shows in the window.
#pragma once

#include <string>

#include "app/file_list_columns.h"
#include "app/tag_editor_dlg.h"
#include "naming/tag_format.h"
#include "resources/resource.h"
#include "tags/media_tag_access.h"

// The control of a field, whatever its type (an edit, or the genre box).
template <auto Member> ui::Window& FieldControl(CTagEditorDlg& dlg) {
    return dlg.*Member;
}

struct WindowTagField {
    const TagField* tag;
    int column; // the file-list column it fills
    // The rest is for the fields the window edits; null or 0 for Length and Bitrate.
    const RuleField* rule;
    std::string CTagEditorDlg::*member; // the text written; filled from the row's cell
    ui::Button CTagEditorDlg::*check;   // greys out the control; written only when ticked
    ui::Window& (*control)(CTagEditorDlg& dlg);
    int controlId;
    // The text fields' edit: exchanged with member (at most 256 characters), emptied by
    // ResetFields. Null for the genre, whose member is bound to nothing: the genre box shows
    // it (SelectGenreInBox) and the user's pick sets it.
    ui::Edit CTagEditorDlg::*edit;
    int initialLimit;  // the edit's typing limit at start-up; 0: none
    int writeOrder;    // Write Tags writes the fields in this order, from 1 (Genre before Track)
    int exchangeOrder; // the data exchange takes the texts in this order, from 1; 0: none
};

// The table; the struct only lets the rows name the window's members briefly (and may be the
// window's friend).
struct WindowTagFields {
    using D = CTagEditorDlg;
    static constexpr WindowTagField kRows[] = {
        {&TagFieldNamed("Title"), kColTitle, &RuleFieldNamed("Title"), &D::m_strTitle,
         &D::m_checkTitle, &FieldControl<&D::m_editTitle>, IDC_TITLE, &D::m_editTitle, 30, 1, 4},
        {&TagFieldNamed("Artist"), kColArtist, &RuleFieldNamed("Artist"), &D::m_strArtist,
         &D::m_checkArtist, &FieldControl<&D::m_editArtist>, IDC_ARTIST, &D::m_editArtist, 30, 2,
         2},
        {&TagFieldNamed("Album"), kColAlbum, &RuleFieldNamed("Album"), &D::m_strAlbum,
         &D::m_checkAlbum, &FieldControl<&D::m_editAlbum>, IDC_ALBUM, &D::m_editAlbum, 30, 3, 1},
        {&TagFieldNamed("Year"), kColYear, &RuleFieldNamed("Year"), &D::m_strYear, &D::m_checkYear,
         &FieldControl<&D::m_editYear>, IDC_YEAR, &D::m_editYear, 4, 4, 5},
        {&TagFieldNamed("Comment"), kColComment, &RuleFieldNamed("Comment"), &D::m_strComment,
         &D::m_checkComment, &FieldControl<&D::m_editComment>, IDC_COMMENT, &D::m_editComment, 28,
         5, 3},
        {&TagFieldNamed("Track"), kColTrack, &RuleFieldNamed("Track"), &D::m_strTrack,
         &D::m_checkTrack, &FieldControl<&D::m_editTrack>, IDC_TRACK, &D::m_editTrack, 0, 7, 6},
        {&TagFieldNamed("Genre"), kColGenre, &RuleFieldNamed("Genre"), &D::m_strGenre,
         &D::m_checkGenre, &FieldControl<&D::m_comboGenre>, IDC_GENRE, nullptr, 0, 6, 0},
        {&TagFieldNamed("Length"), kColLength, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0,
         0},
        {&TagFieldNamed("Bitrate"), kColBitrate, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0,
         0, 0},
    };
};
inline constexpr const auto& kWindowTagFields = WindowTagFields::kRows;
static_assert(std::size(kWindowTagFields) == std::size(kTagFields));

// The row of a tag field name; a name that is not there fails to compile where the row is a
// constant.
constexpr const WindowTagField& WindowTagFieldNamed(std::string_view name) {
    for (const WindowTagField& row : kWindowTagFields) {
        if (name == row.tag->field)
            return row;
    }
    throw "no window tag field of that name";
}

// Calls handle with every row that has a rank in order (writeOrder, exchangeOrder), by rank.
template <class Handle> void ForEachTagFieldInOrder(int WindowTagField::*order, Handle handle) {
    for (int rank = 1; rank <= static_cast<int>(std::size(kWindowTagFields)); ++rank) {
        for (const WindowTagField& row : kWindowTagFields) {
            if (row.*order == rank)
                handle(row);
        }
    }
}

// Calls handle with the rows of the fields the window edits (Title to Genre), in column order.
template <class Handle> void ForEachEditedTagField(Handle handle) {
    for (const WindowTagField& row : kWindowTagFields) {
        if (row.member)
            handle(row);
    }
}
