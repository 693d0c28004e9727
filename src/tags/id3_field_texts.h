// The ID3 fields' texts as the window shows them, for the formats whose tags are ID3 fields
// (MP3; the ID3 chunk and RIFF INFO of WAV and AIFF).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/id3/id3.h"
#include "tags/format_common.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"

namespace id3_texts {

// The library's fields are in the columns' order.
static_assert(static_cast<int>(id3::Field::Title) == 0 &&
              static_cast<int>(id3::Field::Comment) == 4 &&
              static_cast<int>(id3::Field::Genre) == 6);

inline std::optional<id3::Field> FieldNamed(std::string_view name) {
    return FieldNamedAs<id3::Field>(name);
}

// The window's name of a field (its column's; WM/Track for the track).
inline const char* AttributeOf(id3::Field field) {
    return kTagFields[static_cast<int>(field)].attribute;
}

// A numeric genre ("17", "(17)") shows as the name of that number in the genre table.
inline std::string ShownGenre(const std::string& stored) {
    const int number = id3::GenreNumber(stored);
    return number >= 0 && number < kGenreCount ? kGenreTable[number] : stored;
}

// The text of a named attribute; "" when absent or when the name has no ID3 counterpart. Info:
// a format's audio details with duration100ns and bitrate.
template <typename Info>
std::string TextOf(std::string_view name, const id3::Fields& fields, const Info& info) {
    return NamedText<id3::Field>(name, info, [&](id3::Field field) {
        return field == id3::Field::Genre ? ShownGenre(fields[field]) : fields[field];
    });
}

} // namespace id3_texts
