// The window's attribute names of the ID3 fields and their texts as the window shows them, for
// the formats whose tags are ID3 fields (MP3; the ID3 chunk and RIFF INFO of WAV and AIFF).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/id3/id3.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"

namespace id3_texts {

struct NamedField {
    const char* attribute;
    id3::Field field;
};

// The window's attribute names of the ID3 fields; both track names reach the track.
inline constexpr NamedField kNamedFields[] = {
    {"Title", id3::Field::Title},
    {"Author", id3::Field::Artist},
    {"WM/AlbumTitle", id3::Field::Album},
    {"WM/Year", id3::Field::Year},
    {"Description", id3::Field::Comment},
    {kLegacyTrackAttribute, id3::Field::Track},
    {kTrackNumberAttribute, id3::Field::Track},
    {"WM/Genre", id3::Field::Genre},
};
inline constexpr char kDuration[] = "Duration";
inline constexpr char kBitrate[] = "Bitrate";

inline std::optional<id3::Field> FieldNamed(std::string_view name) {
    for (const NamedField& named : kNamedFields)
        if (name == named.attribute)
            return named.field;
    return std::nullopt;
}

// The window's name of a field (the first of kNamedFields).
inline const char* AttributeOf(id3::Field field) {
    for (const NamedField& named : kNamedFields)
        if (named.field == field)
            return named.attribute;
    return "";
}

inline std::string Decimal(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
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
    if (name == kDuration)
        return Decimal(info.duration100ns);
    if (name == kBitrate)
        return info.bitrate != 0 ? Decimal(info.bitrate) : std::string();
    const std::optional<id3::Field> field = FieldNamed(name);
    if (!field)
        return std::string();
    return *field == id3::Field::Genre ? ShownGenre(fields[*field]) : fields[*field];
}

} // namespace id3_texts
