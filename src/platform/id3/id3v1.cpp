#include "platform/id3/id3v1.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/id3/id3_text.h"

namespace id3::detail {

namespace {

struct Slot {
    std::size_t offset, size;
};
constexpr Slot kTitle{3, 30}, kArtist{33, 30}, kAlbum{63, 30}, kYear{93, 4}, kComment{97, 30};
constexpr std::size_t kTrackMarker = 125, kTrack = 126, kGenre = 127;

std::string Text(const std::uint8_t* tag, Slot slot) {
    const std::uint8_t* p = tag + slot.offset;
    std::size_t n = 0;
    while (n < slot.size && p[n] != 0)
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return Latin1ToUtf8(p, n);
}

void PutText(std::uint8_t* tag, Slot slot, const std::string& latin1) {
    std::memset(tag + slot.offset, 0, slot.size);
    std::memcpy(tag + slot.offset, latin1.data(), std::min(latin1.size(), slot.size));
}

bool HasTrack(const std::uint8_t* tag) {
    return tag[kTrackMarker] == 0 && tag[kTrack] != 0;
}

// The leading decimal number of a text ("3/12" gives 3, "1999-05-03" 1999), 0 when none.
unsigned LeadingNumber(std::string_view text) {
    unsigned v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

Fields ReadV1(const std::uint8_t* tag) {
    Fields f;
    f.title = Text(tag, kTitle);
    f.artist = Text(tag, kArtist);
    f.album = Text(tag, kAlbum);
    const unsigned year = LeadingNumber(Text(tag, kYear));
    if (year != 0)
        f.year = std::to_string(year);
    f.comment = Text(tag, HasTrack(tag) ? Slot{kComment.offset, 28} : kComment);
    if (HasTrack(tag))
        f.track = std::to_string(tag[kTrack]);
    if (tag[kGenre] != 255)
        f.genre = std::to_string(tag[kGenre]);
    return f;
}

void SetV1(std::uint8_t* tag, Field field, const std::string& value, int genreByte) {
    switch (field) {
    case Field::Title:
        PutText(tag, kTitle, ToLatin1(value));
        break;
    case Field::Artist:
        PutText(tag, kArtist, ToLatin1(value));
        break;
    case Field::Album:
        PutText(tag, kAlbum, ToLatin1(value));
        break;
    case Field::Year: {
        const unsigned year = LeadingNumber(value);
        PutText(tag, kYear, year != 0 ? std::to_string(year) : std::string());
        break;
    }
    case Field::Comment:
        // In ID3v1.1 the comment's last two bytes hold the track.
        PutText(tag, HasTrack(tag) ? Slot{kComment.offset, 28} : kComment, ToLatin1(value));
        break;
    case Field::Track: {
        const unsigned track = LeadingNumber(value);
        if (track == 0 || track > 255) {
            if (HasTrack(tag))
                tag[kTrack] = 0;
        } else {
            tag[kTrackMarker] = 0;
            tag[kTrack] = static_cast<std::uint8_t>(track);
        }
        break;
    }
    case Field::Genre:
        tag[kGenre] = static_cast<std::uint8_t>(genreByte);
        break;
    }
}

} // namespace id3::detail
