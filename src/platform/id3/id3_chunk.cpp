// ID3v2 tags in memory (AIFF and WAV chunks), over the frame-level parse and edit of
// id3v2_tag.h with a reader of the buffer.
#include "platform/id3/id3_chunk.h"

#include <algorithm>
#include <cstring>

#include "platform/id3/id3_text.h"
#include "platform/id3/id3v2_tag.h"

namespace id3 {

namespace {

using namespace detail;

ReadAt BufferReader(std::span<const std::uint8_t> bytes) {
    return [bytes](std::uint8_t* data, std::size_t size, std::uint64_t offset) -> long long {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
        std::memcpy(data, bytes.data() + offset, n);
        return static_cast<long long>(n);
    };
}

// A frame's body as stored (in the resynchronised bytes of an unsynchronised ID3v2.2/2.3 tag).
std::vector<std::uint8_t> BodyOf(const V2Tag& tag, const V2Frame& frame,
                                 std::span<const std::uint8_t> bytes) {
    const std::uint64_t at = frame.at + frame.headerSize;
    std::span<const std::uint8_t> space = bytes;
    std::uint64_t start = at;
    if (tag.unsynchronised) {
        constexpr std::uint64_t kHeader = 10;
        space = tag.resynced;
        start = at - kHeader;
    }
    if (start > space.size() || frame.size > space.size() - start)
        return {};
    const auto begin = space.begin() + static_cast<std::ptrdiff_t>(start);
    return std::vector<std::uint8_t>(begin, begin + frame.size);
}

// A text frame's values (not TXXX, whose first string is a description), when its body is
// stored plainly (no compression, encryption or other format flag).
bool DecodedText(const V2Frame& f, const std::vector<std::uint8_t>& body, std::string* text) {
    if (f.id.empty() || f.id[0] != 'T' || f.id == "TXXX" || f.id == "TXX" ||
        (f.flags & 0xFF) != 0 || body.empty() || body[0] > 3)
        return false;
    const std::vector<std::string> values =
        DecodeValues(static_cast<Encoding>(body[0]), body.data() + 1, body.size() - 1);
    text->clear();
    for (const std::string& v : values)
        *text += text->empty() ? v : " / " + v;
    return true;
}

bool FourDigits(const std::string& year) {
    return year.size() == 4 &&
           std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tag parsed from bytes, and whether it may be edited.
bool ParseComplete(std::span<const std::uint8_t> bytes, V2Tag* tag) {
    const ReadAt read = BufferReader(bytes);
    ParseV2(read, bytes.size(), tag);
    if (!tag->present)
        return true;
    bool zero = false;
    return tag->walked && tag->total <= bytes.size() && PaddingIsZero(read, *tag, &zero) && zero;
}

} // namespace

ChunkTag ParseChunkTag(std::span<const std::uint8_t> bytes, bool withBodies) {
    V2Tag tag;
    ChunkTag out;
    out.complete = ParseComplete(bytes, &tag);
    out.present = tag.present;
    out.major = tag.major;
    out.total = tag.total;
    out.fields = V2Fields(tag);
    for (const V2Frame& f : tag.frames) {
        ChunkFrame frame;
        frame.id = f.id;
        // A comment with a description (iTunNORM, ...) is another frame, not the field.
        const bool isField = f.field >= 0 && f.decoded &&
                             (f.field != static_cast<int>(Field::Comment) || f.emptyDescription);
        frame.field = isField ? f.field : -1;
        if (isField) {
            frame.isText = true;
            frame.text = f.text;
        } else if (withBodies) {
            frame.body = BodyOf(tag, f, bytes);
            frame.isText = DecodedText(f, frame.body, &frame.text);
            if (frame.isText)
                frame.body.clear();
        }
        out.frames.push_back(std::move(frame));
    }
    return out;
}

Result BuildChunkTag(std::span<const std::uint8_t> old, const Changes& changes,
                     std::size_t growthPadding, std::vector<std::uint8_t>* out) {
    out->clear();
    V2Tag tag;
    if (!ParseComplete(old, &tag))
        return Result::Malformed;
    const bool yearRefused = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
        return c.first == Field::Year && tag.present && tag.major < 4 && !c.second.empty() &&
               !FourDigits(c.second);
    });
    if (yearRefused)
        return Result::YearNotStorable;
    const ReadAt read = BufferReader(old);
    NewTag built;
    const Result r = BuildV2(tag, std::vector<FieldChange>(changes.begin(), changes.end()),
                             growthPadding, read, &built);
    if (r != Result::Ok)
        return r;
    return Materialise(built, read, 0, built.total, out) ? Result::Ok : Result::Malformed;
}

} // namespace id3
