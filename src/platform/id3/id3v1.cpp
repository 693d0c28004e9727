#include "platform/id3/id3v1.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/id3/frame_table.h"
#include "platform/id3/id3_text.h"

namespace id3::detail {

namespace {

// In ID3v1.1 a zero byte here says that the byte after it holds the track.
constexpr std::size_t kTrackMarker = 125;

std::string Text(const std::uint8_t* tag, V1Slot slot) {
    const std::uint8_t* p = tag + slot.offset;
    std::size_t n = 0;
    while (n < slot.size && p[n] != 0)
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return Latin1ToUtf8(p, n);
}

void PutText(std::uint8_t* tag, V1Slot slot, const std::string& latin1) {
    std::memset(tag + slot.offset, 0, slot.size);
    std::memcpy(tag + slot.offset, latin1.data(), std::min(latin1.size(), slot.size));
}

const V1Slot& TrackSlot() {
    return FramesOf(Field::Track).v1;
}

bool HasTrack(const std::uint8_t* tag) {
    return tag[kTrackMarker] == 0 && tag[TrackSlot().offset] != 0;
}

// In ID3v1.1 the comment's last two bytes hold the track.
V1Slot CommentSlot(const std::uint8_t* tag, V1Slot slot) {
    if (HasTrack(tag))
        slot.size = kTrackMarker - slot.offset;
    return slot;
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
    for (const FieldFrames& row : kFieldFrames) {
        std::string& value = f.*row.value;
        const V1Slot& slot = row.v1;
        switch (slot.kind) {
        case V1Kind::None:
            break;
        case V1Kind::Text:
            value = Text(tag, slot);
            break;
        case V1Kind::Year: {
            const unsigned year = LeadingNumber(Text(tag, slot));
            if (year != 0)
                value = std::to_string(year);
            break;
        }
        case V1Kind::Comment:
            value = Text(tag, CommentSlot(tag, slot));
            break;
        case V1Kind::Track:
            if (HasTrack(tag))
                value = std::to_string(tag[slot.offset]);
            break;
        case V1Kind::Genre:
            if (tag[slot.offset] != 255)
                value = std::to_string(tag[slot.offset]);
            break;
        }
    }
    return f;
}

void SetV1(std::uint8_t* tag, Field field, const std::string& value, int genreByte) {
    const V1Slot& slot = FramesOf(field).v1;
    switch (slot.kind) {
    case V1Kind::None:
        break;
    case V1Kind::Text:
        PutText(tag, slot, ToLatin1(value));
        break;
    case V1Kind::Year: {
        const unsigned year = LeadingNumber(value);
        PutText(tag, slot, year != 0 ? std::to_string(year) : std::string());
        break;
    }
    case V1Kind::Comment:
        PutText(tag, CommentSlot(tag, slot), ToLatin1(value));
        break;
    case V1Kind::Track: {
        const unsigned track = LeadingNumber(value);
        if (track == 0 || track > 255) {
            if (HasTrack(tag))
                tag[slot.offset] = 0;
        } else {
            tag[kTrackMarker] = 0;
            tag[slot.offset] = static_cast<std::uint8_t>(track);
        }
        break;
    }
    case V1Kind::Genre:
        tag[slot.offset] = static_cast<std::uint8_t>(genreByte);
        break;
    }
}

} // namespace id3::detail
