// ID3v2 tags of AIFF and WAV chunks, over the frame-level parse and edit of id3v2_tag.h with a
// reader of the chunk (or of bytes in memory).
#include "platform/id3/id3_chunk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/id3/frame_edits.h"
#include "platform/id3/id3_chunk_pictures.h"
#include "platform/id3/id3_picture_plans.h"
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

// The tag parsed through read, and whether it may be edited (every frame walked, zero padding,
// inside the chunk); false when the reader fails.
bool Parse(const ReadAt& read, std::uint64_t size, V2Tag* tag, bool* complete) {
    *complete = false;
    if (!ParseV2(read, size, tag))
        return false;
    if (!tag->present) {
        *complete = true;
        return true;
    }
    if (!tag->walked || tag->total > size)
        return true;
    bool zero = false;
    if (!PaddingIsZero(read, *tag, &zero))
        return false;
    *complete = zero;
    return true;
}

} // namespace

bool ParseChunkTag(const ChunkReader& read, std::uint64_t size, bool withBodies, ChunkTag* out) {
    *out = ChunkTag();
    V2Tag tag;
    if (!Parse(read, size, &tag, &out->complete))
        return false;
    out->present = tag.present;
    out->major = tag.major;
    out->total = tag.total;
    out->fields = V2Fields(tag);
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
            frame.body = StoredBody(tag, f, read);
            frame.isText = DecodedText(f, frame.body, &frame.text);
            if (frame.isText)
                frame.body.clear();
        }
        out->frames.push_back(std::move(frame));
    }
    return true;
}

ChunkTag ParseChunkTag(std::span<const std::uint8_t> bytes, bool withBodies) {
    ChunkTag tag;
    ParseChunkTag(BufferReader(bytes), bytes.size(), withBodies, &tag);
    return tag;
}

Result BuildChunkTag(std::span<const std::uint8_t> old, const Changes& changes,
                     std::size_t growthPadding, std::vector<std::uint8_t>* out) {
    out->clear();
    const ReadAt read = BufferReader(old);
    V2Tag tag;
    bool complete = false;
    if (!Parse(read, old.size(), &tag, &complete) || !complete)
        return Result::Malformed;
    const bool yearRefused = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
        return c.first == Field::Year && tag.present && tag.major < 4 && !c.second.empty() &&
               !FourDigits(c.second);
    });
    if (yearRefused)
        return Result::YearNotStorable;
    NewTag built;
    const Result r = BuildV2(tag, std::vector<FieldChange>(changes.begin(), changes.end()),
                             growthPadding, read, &built);
    if (r != Result::Ok)
        return r;
    return Materialise(built, read, 0, built.total, out) ? Result::Ok : Result::Malformed;
}

} // namespace id3

// --- pictures -----------------------------------------------------------------------------

namespace id3 {

namespace {

// The tag at the start of the chunk parsed for its pictures; OpenFailed (errno in *error) when
// the reader fails.
Result ParsedForPictures(const ReadAt& read, std::uint64_t size, V2Tag* tag, bool* complete,
                         int* error) {
    if (Parse(read, size, tag, complete))
        return Result::Ok;
    *error = errno;
    return Result::OpenFailed;
}

// The edited tag: the field changes and the frame edits plan makes (none of either: out left
// empty), built as BuildChunkTag builds.
template <class Plan>
Result BuiltWithPictures(std::span<const std::uint8_t> old, const Changes& changes,
                         std::size_t growthPadding, std::vector<std::uint8_t>* out, Plan plan) {
    out->clear();
    const ReadAt read = BufferReader(old);
    V2Tag tag;
    bool complete = false;
    int error = 0;
    Result r = ParsedForPictures(read, old.size(), &tag, &complete, &error);
    if (r != Result::Ok || !complete)
        return Result::Malformed;
    FrameEdits edits;
    r = plan(tag, read, &edits);
    if (r != Result::Ok || (edits.empty() && changes.empty()))
        return r;
    NewTag built;
    r = BuildV2(tag, std::vector<FieldChange>(changes.begin(), changes.end()), edits, growthPadding,
                read, &built);
    if (r != Result::Ok)
        return r;
    return Materialise(built, read, 0, built.total, out) ? Result::Ok : Result::Malformed;
}

} // namespace

Result ListChunkPictures(const ChunkReader& read, std::uint64_t size,
                         std::vector<PictureInfo>* pictures, int* error) {
    pictures->clear();
    V2Tag tag;
    bool complete = false;
    Result r = ParsedForPictures(read, size, &tag, &complete, error);
    std::vector<Found> found;
    if (r == Result::Ok)
        r = CollectPictures(tag, read, &found, error);
    for (const Found& p : found)
        pictures->push_back(p.info);
    return r;
}

Result ReadChunkPicture(const ChunkReader& read, std::uint64_t size, std::size_t index,
                        PictureData* picture, bool* found, int* error) {
    *picture = PictureData();
    *found = false;
    V2Tag tag;
    bool complete = false;
    Result r = ParsedForPictures(read, size, &tag, &complete, error);
    std::vector<Found> pictures;
    if (r == Result::Ok)
        r = CollectPictures(tag, read, &pictures, error);
    if (r != Result::Ok || index >= pictures.size())
        return r;
    return ReadFoundPicture(tag, read, pictures[index], picture, found, error);
}

Result BuildChunkTagWithPicture(std::span<const std::uint8_t> old, const Changes& changes,
                                const PictureData& picture, std::size_t growthPadding,
                                std::vector<std::uint8_t>* out, const char** refusal) {
    *refusal = nullptr;
    return BuiltWithPictures(old, changes, growthPadding, out,
                             [&](const V2Tag& tag, const ReadAt& read, FrameEdits* edits) {
                                 int error = 0;
                                 return PlanSetPicture(tag, read, picture, edits, &error, refusal);
                             });
}

Result BuildChunkTagWithoutPicture(std::span<const std::uint8_t> old, const Changes& changes,
                                   std::size_t index, std::size_t growthPadding,
                                   std::vector<std::uint8_t>* out, bool* found) {
    *found = false;
    return BuiltWithPictures(old, changes, growthPadding, out,
                             [&](const V2Tag& tag, const ReadAt& read, FrameEdits* edits) {
                                 int error = 0;
                                 return PlanRemovePicture(tag, read, index, edits, found, &error);
                             });
}

} // namespace id3
