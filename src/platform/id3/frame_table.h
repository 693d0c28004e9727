// The one table of the fields' places in the tags: each field's member of Fields, its frame
// identifier in each ID3v2 version and its slot in an ID3v1 tag. Everything in this layer that
// goes over the fields loops over this table; a new field is a row here (and its Field and
// Fields member in id3.h).
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/id3/id3.h"

namespace id3::detail {

// How an ID3v1 tag holds a field: a text of ISO-8859-1 bytes, the year's digits, the comment
// (whose last two bytes hold the track in ID3v1.1), the track byte, the genre byte, or not at all.
enum class V1Kind { None, Text, Year, Comment, Track, Genre };

struct V1Slot {
    V1Kind kind = V1Kind::None;
    std::size_t offset = 0; // in the 128 bytes
    std::size_t size = 0;
};

struct FieldFrames {
    Field field;
    std::string Fields::*value;
    const char* v22; // the ID3v2.2 frame identifier
    const char* v23; // ID3v2.3
    const char* v24; // ID3v2.4
    V1Slot v1;
};

inline constexpr FieldFrames kFieldFrames[] = {
    {Field::Title, &Fields::title, "TT2", "TIT2", "TIT2", {V1Kind::Text, 3, 30}},
    {Field::Artist, &Fields::artist, "TP1", "TPE1", "TPE1", {V1Kind::Text, 33, 30}},
    {Field::Album, &Fields::album, "TAL", "TALB", "TALB", {V1Kind::Text, 63, 30}},
    {Field::Year, &Fields::year, "TYE", "TYER", "TDRC", {V1Kind::Year, 93, 4}},
    {Field::Comment, &Fields::comment, "COM", "COMM", "COMM", {V1Kind::Comment, 97, 30}},
    {Field::Track, &Fields::track, "TRK", "TRCK", "TRCK", {V1Kind::Track, 126, 1}},
    {Field::Genre, &Fields::genre, "TCO", "TCON", "TCON", {V1Kind::Genre, 127, 1}},
};

// The rows stand in the order of Field, one per field.
constexpr bool RowsInFieldOrder() {
    for (std::size_t i = 0; i < std::size(kFieldFrames); ++i) {
        if (static_cast<std::size_t>(kFieldFrames[i].field) != i)
            return false;
    }
    return std::size(kFieldFrames) == static_cast<std::size_t>(kFieldCount);
}
static_assert(RowsInFieldOrder(), "kFieldFrames holds one row per Field, in its order");

inline const FieldFrames& FramesOf(Field field) {
    return kFieldFrames[static_cast<std::size_t>(field)];
}

// The frame identifier of a field in a tag version (2, 3 or 4).
inline const char* FieldFrameId(Field field, int major) {
    const FieldFrames& row = FramesOf(field);
    return major == 2 ? row.v22 : major == 3 ? row.v23 : row.v24;
}

// The field whose frame a tag version names id, or -1.
inline int FieldOfFrame(std::string_view id, int major) {
    for (const FieldFrames& row : kFieldFrames) {
        if (id == FieldFrameId(row.field, major))
            return static_cast<int>(row.field);
    }
    return -1;
}

} // namespace id3::detail
