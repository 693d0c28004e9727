// Edits of whole frames beside the fields' edits: frames of the old tag replaced or removed,
// new frames added after the others, every other frame kept as stored. What the picture calls
// (id3_pictures.cpp) build on. Private to platform/id3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/id3/id3_file.h"
#include "platform/id3/id3v2_tag.h"

namespace id3::detail {

struct FrameEdits {
    // Old frames by their index in V2Tag::frames, each with its new bytes (header included, as
    // WrapFrame makes them); empty bytes remove the frame.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> replaced;
    // New frames, after every kept one.
    std::vector<std::vector<std::uint8_t>> appended;

    bool empty() const { return replaced.empty() && appended.empty(); }
};

// BuildV2 with the frame edits applied as well.
Result BuildV2(const V2Tag& old, const std::vector<FieldChange>& changes, const FrameEdits& edits,
               std::size_t growthPadding, const ReadAt& read, NewTag* tag);

// A frame of the old tag's version (major: the new tag's) around a body: its header, the
// per-frame unsynchronisation of an ID3v2.4 tag with the flag, the unsynchronisation of an
// unsynchronised ID3v2.2/2.3 tag. TooLarge when the body exceeds what the version holds.
Result WrapFrame(const V2Tag& old, int major, const std::string& id, std::vector<std::uint8_t> body,
                 std::vector<std::uint8_t>* frame);

// n bytes of the tag's frame space at `at` (see V2Frame); false when fewer are there (errno 0)
// or the read fails (errno set).
bool ReadFrameSpace(const V2Tag& tag, const ReadAt& read, std::uint64_t at, std::size_t n,
                    std::uint8_t* out);

// A frame's body as stored (in the resynchronised bytes of an unsynchronised ID3v2.2/2.3 tag):
// what a listing of a tag's frames shows of a frame that is not text; empty when it cannot be
// read.
std::vector<std::uint8_t> StoredBody(const V2Tag& tag, const V2Frame& frame, const ReadAt& read);

// The part of a frame's body (as read, or its first bytes) that its flags leave to decode: the
// grouping byte and data length taken off, per-frame unsynchronisation undone. False for a
// compressed or encrypted body.
bool DecodedBody(const V2Tag& tag, const V2Frame& frame, std::vector<std::uint8_t>* body);

// Writes the frame edits that plan makes from the file as it is under the write's lock (none:
// nothing written), as Write writes: in place within one block or as a new file, the file
// checked before; the tag checked as Write checks it (Malformed when its frames do not walk).
using FramePlan =
    std::function<Result(const Inspected& file, const Reader& reader, FrameEdits* edits)>;
Result WriteFrameEdits(const std::string& path, const FramePlan& plan, int* systemError,
                       const WriteOptions& options);

} // namespace id3::detail
