// Where the tag fields of tags/ show in the main window: the file-list column each one fills and
// the edit control that edits it. AddFileRow fills a row's tag cells from this table; the tag
// writers take each writable field's text from its edit control and write it with its setter.
#pragma once

#include "app/file_list_columns.h"
#include "resources/resource.h"
#include "tags/media_tag_access.h"

struct TagFieldColumn {
    const TagField* field; // a row of kTagFields
    int column;
    int editControl; // 0 for the read-only fields, which have no edit control
};

// One row per tag field, in column order.
inline constexpr TagFieldColumn kTagFieldColumns[] = {
    {&kTagFields[0], kColTitle, IDC_TITLE},     {&kTagFields[1], kColArtist, IDC_ARTIST},
    {&kTagFields[2], kColAlbum, IDC_ALBUM},     {&kTagFields[3], kColYear, IDC_YEAR},
    {&kTagFields[4], kColComment, IDC_COMMENT}, {&kTagFields[5], kColTrack, IDC_TRACK},
    {&kTagFields[6], kColGenre, IDC_GENRE},     {&kTagFields[7], kColLength, 0},
    {&kTagFields[8], kColBitrate, 0},
};
static_assert(std::size(kTagFieldColumns) == std::size(kTagFields));
