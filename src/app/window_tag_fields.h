// The tag fields in the main window: one row per field, the edited fields first, in column
// order. The fields panel and its data exchange, the field check boxes and their message-map
// entries, the column headings, the resizer's field rows, the row copies, the writers, Correct
// Case and the naming-rule controls loop over it. A row points to the field's tags/ part
// (attribute, getter, setter: kTagFields) and naming part (token, TagRecord member: kRuleFields)
// and says where the field shows in the window.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "naming/tag_format.h"
#include "resources/resource.h"
#include "tags/media_tag_access.h"

// The control of a field, whatever its type (an edit, or the genre box).
template <auto Member> ui::Window& FieldControl(CTagEditorDlg& dlg) {
    return dlg.*Member;
}

// The window's resizer registers the three controls of a field (control, label, check box) at
// these places, counted from 0, among all its registrations; the window's other controls fill
// the other places in their order (tag_editor_dlg.cpp).
struct ResizerSlots {
    int control;
    int label;
    int check;
};

struct WindowTagField {
    const TagField* tag;
    int column; // the file-list column it fills; its heading is the field's name
    // The rest is for the fields the window edits; null or 0 for Length and Bitrate.
    const RuleField* rule = nullptr;
    std::string CTagEditorDlg::*member = nullptr; // the text written; filled from the row's cell
    ui::Button CTagEditorDlg::*check = nullptr;   // greys out the control; written only when ticked
    ui::Window& (*control)(CTagEditorDlg& dlg) = nullptr;
    int controlId = 0;
    int checkId = 0;
    int labelId = 0;
    // The text fields' edit: exchanged with member (at most 256 characters), emptied by
    // ResetFields. Null for the genre, whose member is bound to nothing: the genre box shows
    // it (SelectGenreInBox) and the user's pick sets it.
    ui::Edit CTagEditorDlg::*edit = nullptr;
    int initialLimit = 0; // the edit's typing limit at start-up; 0: none
    int writeOrder = 0;   // Write Tags writes the fields in this order, from 1 (Genre before Track)
    int exchangeOrder = 0;    // the data exchange takes the texts in this order, from 1; 0: none
    bool correctCase = false; // Correct Case corrects the field's text
    // The genre sits at the right end of its line: its label, box and check box follow the
    // window's right and bottom edges. The other fields' controls widen with the window, their
    // labels keep to the left.
    bool atLineEnd = false;
    ResizerSlots resizer{};
};

// The table; the struct only lets the rows name the window's members briefly (and may be the
// window's friend).
struct WindowTagFields {
    using D = CTagEditorDlg;
    static constexpr WindowTagField kRows[] = {
        {.tag = &TagFieldNamed("Title"),
         .column = kColTitle,
         .rule = &RuleFieldNamed("Title"),
         .member = &D::m_strTitle,
         .check = &D::m_checkTitle,
         .control = &FieldControl<&D::m_editTitle>,
         .controlId = IDC_TITLE,
         .checkId = IDC_CHECK_TITLE,
         .labelId = IDC_LABEL_TITLE,
         .edit = &D::m_editTitle,
         .initialLimit = 30,
         .writeOrder = 1,
         .exchangeOrder = 4,
         .correctCase = true,
         .atLineEnd = false,
         .resizer = {3, 21, 15}},
        {.tag = &TagFieldNamed("Artist"),
         .column = kColArtist,
         .rule = &RuleFieldNamed("Artist"),
         .member = &D::m_strArtist,
         .check = &D::m_checkArtist,
         .control = &FieldControl<&D::m_editArtist>,
         .controlId = IDC_ARTIST,
         .checkId = IDC_CHECK_ARTIST,
         .labelId = IDC_LABEL_ARTIST,
         .edit = &D::m_editArtist,
         .initialLimit = 30,
         .writeOrder = 2,
         .exchangeOrder = 2,
         .correctCase = true,
         .atLineEnd = false,
         .resizer = {4, 20, 16}},
        {.tag = &TagFieldNamed("Album"),
         .column = kColAlbum,
         .rule = &RuleFieldNamed("Album"),
         .member = &D::m_strAlbum,
         .check = &D::m_checkAlbum,
         .control = &FieldControl<&D::m_editAlbum>,
         .controlId = IDC_ALBUM,
         .checkId = IDC_CHECK_ALBUM,
         .labelId = IDC_LABEL_ALBUM,
         .edit = &D::m_editAlbum,
         .initialLimit = 30,
         .writeOrder = 3,
         .exchangeOrder = 1,
         .correctCase = true,
         .atLineEnd = false,
         .resizer = {5, 22, 17}},
        {.tag = &TagFieldNamed("Year"),
         .column = kColYear,
         .rule = &RuleFieldNamed("Year"),
         .member = &D::m_strYear,
         .check = &D::m_checkYear,
         .control = &FieldControl<&D::m_editYear>,
         .controlId = IDC_YEAR,
         .checkId = IDC_CHECK_YEAR,
         .labelId = IDC_LABEL_YEAR,
         .edit = &D::m_editYear,
         .initialLimit = 4,
         .writeOrder = 4,
         .exchangeOrder = 5,
         .correctCase = false,
         .atLineEnd = false,
         .resizer = {6, 23, 7}},
        {.tag = &TagFieldNamed("Comment"),
         .column = kColComment,
         .rule = &RuleFieldNamed("Comment"),
         .member = &D::m_strComment,
         .check = &D::m_checkComment,
         .control = &FieldControl<&D::m_editComment>,
         .controlId = IDC_COMMENT,
         .checkId = IDC_CHECK_COMMENT,
         .labelId = IDC_LABEL_COMMENT,
         .edit = &D::m_editComment,
         .initialLimit = 28,
         .writeOrder = 5,
         .exchangeOrder = 3,
         .correctCase = true,
         .atLineEnd = false,
         .resizer = {11, 25, 18}},
        {.tag = &TagFieldNamed("Track"),
         .column = kColTrack,
         .rule = &RuleFieldNamed("Track"),
         .member = &D::m_strTrack,
         .check = &D::m_checkTrack,
         .control = &FieldControl<&D::m_editTrack>,
         .controlId = IDC_TRACK,
         .checkId = IDC_CHECK_TRACK,
         .labelId = IDC_LABEL_TRACK,
         .edit = &D::m_editTrack,
         .initialLimit = 0,
         .writeOrder = 7,
         .exchangeOrder = 6,
         .correctCase = false,
         .atLineEnd = false,
         .resizer = {12, 24, 19}},
        {.tag = &TagFieldNamed("Genre"),
         .column = kColGenre,
         .rule = &RuleFieldNamed("Genre"),
         .member = &D::m_strGenre,
         .check = &D::m_checkGenre,
         .control = &FieldControl<&D::m_comboGenre>,
         .controlId = IDC_GENRE,
         .checkId = IDC_CHECK_GENRE,
         .labelId = IDC_LABEL_GENRE,
         .edit = nullptr,
         .initialLimit = 0,
         .writeOrder = 6,
         .exchangeOrder = 0,
         .correctCase = false,
         .atLineEnd = true,
         .resizer = {9, 8, 10}},
        {.tag = &TagFieldNamed("Length"), .column = kColLength},
        {.tag = &TagFieldNamed("Bitrate"), .column = kColBitrate},
    };
};
inline constexpr const auto& kWindowTagFields = WindowTagFields::kRows;
static_assert(std::size(kWindowTagFields) == std::size(kTagFields));

// Calls handle with every row that has a rank in order (writeOrder, exchangeOrder), by rank.
template <class Handle>
constexpr void ForEachTagFieldInOrder(int WindowTagField::*order, Handle handle) {
    for (int rank = 1; rank <= static_cast<int>(std::size(kWindowTagFields)); ++rank) {
        for (const WindowTagField& row : kWindowTagFields) {
            if (row.*order == rank)
                handle(row);
        }
    }
}

// The number of fields the window edits (the rows with a control).
inline constexpr int kEditedTagFieldCount = [] {
    int count = 0;
    for (const WindowTagField& row : kWindowTagFields)
        count += row.controlId != 0 ? 1 : 0;
    return count;
}();

// The row whose check box has that ID; null for any other ID.
constexpr const WindowTagField* WindowTagFieldOfCheck(int checkId) {
    for (const WindowTagField& row : kWindowTagFields) {
        if (row.check && row.checkId == checkId)
            return &row;
    }
    return nullptr;
}

// Calls handle with the rows of the fields the window edits (Title to Genre), in column order.
template <class Handle> constexpr void ForEachEditedTagField(Handle handle) {
    for (const WindowTagField& row : kWindowTagFields) {
        if (row.member)
            handle(row);
    }
}

// Row i of the table is field i of kTagFields: the commands name a field by that index.
static_assert([] {
    for (std::size_t i = 0; i < std::size(kWindowTagFields); ++i) {
        if (kWindowTagFields[i].tag != &kTagFields[i])
            return false;
    }
    return true;
}());
constexpr std::size_t FieldIndex(const WindowTagField& row) {
    return static_cast<std::size_t>(row.tag - kTagFields);
}

// The fields in the order Write Tags (and tagging from names) writes them, by field index.
inline constexpr auto kFieldWriteOrder = [] {
    std::array<std::size_t, kEditedTagFieldCount> order{};
    std::size_t next = 0;
    ForEachTagFieldInOrder(&WindowTagField::writeOrder,
                           [&](const WindowTagField& row) { order[next++] = FieldIndex(row); });
    return order;
}();

// The fields Correct Case corrects, by field index.
inline constexpr auto kCorrectCaseFields = [] {
    constexpr std::size_t kCount = [] {
        std::size_t count = 0;
        for (const WindowTagField& row : kWindowTagFields)
            count += row.correctCase ? 1 : 0;
        return count;
    }();
    std::array<std::size_t, kCount> fields{};
    std::size_t next = 0;
    for (const WindowTagField& row : kWindowTagFields) {
        if (row.correctCase)
            fields[next++] = FieldIndex(row);
    }
    return fields;
}();
