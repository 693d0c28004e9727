// Where the parts of an MPEG audio file lie, and what its audio is, found as players find them:
// the ID3v2 tag at the start, the first MPEG frame after it (past zero padding, further ID3v2
// tags and junk), the trailing tags, and the audio properties. Plain functions over a reader of
// bytes, so that they can be tested on buffers; every length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/id3/id3.h"
#include "platform/id3/mpeg_format.h"

namespace id3::detail {

// Reads up to size bytes at offset into data: the count read (fewer at the end of the file),
// -1 on error with errno set.
using ReadAt = std::function<long long(std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

struct Layout {
    std::uint64_t fileSize = 0;
    // The ID3v2 tag at offset 0: [0, tagEnd) holds its header, extended header, frames, padding
    // and footer, as its header gives them; 0 without one. Only this tag is read and written.
    // May exceed fileSize when the header says so (a damaged tag).
    std::uint64_t tagEnd = 0;
    // The first MPEG audio frame as players find it, and its header. Between tagEnd and it lie
    // bytes kept as they are (zero padding beyond the tag's size, a second ID3v2 tag, junk).
    std::uint64_t audioStart = 0;
    FrameHeader first;
    // Where the audio ends: the start of the trailing tags (APEv2, Lyrics3v2, ID3v1), else the
    // file's end.
    std::uint64_t audioEnd = 0;
    // An ID3v1 tag: the last 128 bytes begin "TAG" and lie wholly after tagEnd.
    bool hasV1 = false;
};

enum class LayoutResult {
    Ok,
    NotMpeg,    // no ID3v2 tag at the start and no MPEG audio found
    NoAudio,    // an ID3v2 tag header at the start, but no MPEG audio after it
    ReadFailed, // the reader failed (errno set)
};

// Finds the layout of a file of fileSize bytes. The search for the first frame is bounded and
// takes a frame header only when the next frame's header confirms it (or the audio ends
// there); the common file costs one or two reads.
LayoutResult FindLayout(const ReadAt& read, std::uint64_t fileSize, Layout* layout);

// The audio properties (everything but fileSize, which the caller sets) from the first frame
// and its Xing/Info or VBRI header; false when the reader fails (errno set).
bool ReadAudioInfo(const ReadAt& read, const Layout& layout, AudioInfo* info);

} // namespace id3::detail
