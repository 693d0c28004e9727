// An ID3v2 frame walker of the tests' own, independent of the tool's parser: the layout of the
// tag at the start of a file (version, extended header, frames as raw bytes, padding, footer),
// so that a test can check that a write kept every frame it did not edit byte for byte.
// Header-only, free of Qt and GoogleTest (the fuzz targets use it too); of the tool it knows only
// the names of the fields (platform/id3/id3.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/id3/id3.h"

namespace twtest {

// Every field of the MP3 layer, in column order.
inline constexpr id3::Field kAllId3Fields[] = {
    id3::Field::Title,   id3::Field::Artist, id3::Field::Album, id3::Field::Year,
    id3::Field::Comment, id3::Field::Track,  id3::Field::Genre};

struct Id3Frame {
    std::string id;                  // "TIT2" (ID3v2.2: "TT2")
    std::uint16_t flags = 0;         // the two flag bytes (none in ID3v2.2)
    std::size_t offset = 0;          // where its header starts in the file
    std::vector<std::uint8_t> bytes; // header and body, as stored
};

struct Id3Walk {
    bool present = false; // the file starts with an ID3v2 tag header (version 2 to 4)
    bool ok = false;      // ... and every frame up to the padding or the tag's end walked
    std::string why;      // what stopped the walk
    int version = 0;      // 2, 3 or 4
    std::uint8_t flags = 0;
    std::size_t framesStart = 0, framesEnd = 0; // the frames, after the extended header
    std::size_t end = 0;                        // where the tag ends (after padding and footer)
    bool footer = false;
    std::vector<std::uint8_t> extended; // the extended header, as stored
    std::vector<Id3Frame> frames;
};

namespace id3walk {

inline std::uint32_t Be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// A syncsafe integer (7 bits a byte); false when a byte has its top bit set.
inline bool Syncsafe(const std::uint8_t* p, std::uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] & 0x80)
            return false;
        *v = *v << 7 | p[i];
    }
    return true;
}

} // namespace id3walk

inline Id3Walk WalkId3(const std::uint8_t* data, std::size_t size) {
    using id3walk::Be;
    Id3Walk w;
    auto stop = [&w](const char* why) {
        w.why = why;
        return w;
    };
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0)
        return stop("no ID3v2 tag at the start");
    w.version = data[3];
    w.flags = data[5];
    std::uint32_t tagSize = 0;
    if (w.version < 2 || w.version > 4 || data[4] == 0xFF || !id3walk::Syncsafe(data + 6, &tagSize))
        return stop("not an ID3v2.2, 2.3 or 2.4 header");
    w.present = true;
    const std::size_t frameArea = 10 + static_cast<std::size_t>(tagSize);
    w.footer = w.version == 4 && (w.flags & 0x10) != 0;
    w.end = frameArea + (w.footer ? 10 : 0);
    if (w.end > size)
        return stop("the tag runs past the file");
    if (w.footer && std::memcmp(data + frameArea, "3DI", 3) != 0)
        return stop("no footer where the header says");
    if (w.version < 4 && (w.flags & 0x80) != 0)
        return stop("the whole tag is unsynchronised");
    if (w.version == 2 && (w.flags & 0x40) != 0)
        return stop("a compressed ID3v2.2 tag");
    std::size_t pos = 10;
    if (w.version > 2 && (w.flags & 0x40) != 0) {
        if (pos + 6 > frameArea)
            return stop("the extended header runs past the tag");
        std::uint32_t extSize = Be(data + pos, 4);
        if (w.version == 3) {
            extSize += 4; // its size field does not count itself
        } else if (!id3walk::Syncsafe(data + pos, &extSize)) {
            return stop("a bad extended header size");
        }
        if (extSize < 6 || pos + extSize > frameArea)
            return stop("the extended header runs past the tag");
        w.extended.assign(data + pos, data + pos + extSize);
        pos += extSize;
    }
    w.framesStart = pos;
    const std::size_t idSize = w.version == 2 ? 3 : 4;
    const std::size_t headerSize = w.version == 2 ? 6 : 10;
    while (pos < frameArea && data[pos] != 0) {
        if (pos + headerSize > frameArea)
            return stop("a frame header runs past the tag");
        for (std::size_t i = 0; i < idSize; ++i) {
            const std::uint8_t c = data[pos + i];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return stop("a frame ID that is not A-Z, 0-9");
        }
        std::uint32_t bodySize = 0;
        if (w.version == 2) {
            bodySize = Be(data + pos + 3, 3);
        } else if (w.version == 3) {
            bodySize = Be(data + pos + 4, 4);
        } else if (!id3walk::Syncsafe(data + pos + 4, &bodySize)) {
            return stop("a frame size that is not syncsafe");
        }
        if (bodySize > frameArea - pos - headerSize)
            return stop("a frame runs past the tag");
        Id3Frame f;
        f.id.assign(reinterpret_cast<const char*>(data + pos), idSize);
        f.flags = w.version == 2 ? 0 : static_cast<std::uint16_t>(Be(data + pos + 8, 2));
        f.offset = pos;
        f.bytes.assign(data + pos, data + pos + headerSize + bodySize);
        w.frames.push_back(std::move(f));
        pos += headerSize + bodySize;
    }
    w.framesEnd = pos;
    for (; pos < frameArea; ++pos)
        if (data[pos] != 0)
            return stop("non-zero bytes in the padding");
    w.ok = true;
    return w;
}

inline Id3Walk WalkId3(const std::vector<std::uint8_t>& file) {
    return WalkId3(file.data(), file.size());
}

// The body of a frame after the bytes its flags put in front (group byte, data length), or
// false when its flags say it is compressed, encrypted or unsynchronised.
inline bool PlainBody(const Id3Walk& w, const Id3Frame& f, std::vector<std::uint8_t>* body) {
    std::size_t skip = w.version == 2 ? 6 : 10;
    if (w.version == 3) {
        if (f.flags & 0x00C0) // compression, encryption
            return false;
        skip += (f.flags & 0x0020) ? 1 : 0; // group byte
    } else if (w.version == 4) {
        if (f.flags & 0x000E) // compression, encryption, unsynchronisation
            return false;
        skip += ((f.flags & 0x0040) ? 1 : 0) + ((f.flags & 0x0001) ? 4 : 0);
    }
    if (skip > f.bytes.size())
        return false;
    body->assign(f.bytes.begin() + static_cast<std::ptrdiff_t>(skip), f.bytes.end());
    return true;
}

inline bool IsCommentFrame(const Id3Frame& f) {
    return f.id == "COMM" || f.id == "COM";
}

// Whether a COMM frame's description is empty (the tool's Comment); a body that cannot be
// read counts as one (a write may take it for the Comment).
inline bool IsPlainComment(const Id3Walk& w, const Id3Frame& f) {
    if (!IsCommentFrame(f))
        return false;
    std::vector<std::uint8_t> b;
    if (!PlainBody(w, f, &b) || b.size() < 5)
        return true;
    if (b[0] == 0 || b[0] == 3)
        return b[4] == 0;
    if (b.size() >= 6 && b[4] == 0 && b[5] == 0)
        return true;
    const bool bom =
        b.size() >= 8 && ((b[4] == 0xFF && b[5] == 0xFE) || (b[4] == 0xFE && b[5] == 0xFF));
    return bom && b[6] == 0 && b[7] == 0;
}

// Whether a frame belongs to a field, in any version: its frame IDs (Year TDRC, TYER or TYE),
// for Comment the COMM frames without a description (or whose body cannot be read).
inline bool IsFrameOf(id3::Field field, const Id3Walk& w, const Id3Frame& f) {
    static const std::pair<id3::Field, const char*> ids[] = {
        {id3::Field::Title, "TIT2"},   {id3::Field::Title, "TT2"},   {id3::Field::Artist, "TPE1"},
        {id3::Field::Artist, "TP1"},   {id3::Field::Album, "TALB"},  {id3::Field::Album, "TAL"},
        {id3::Field::Year, "TDRC"},    {id3::Field::Year, "TYER"},   {id3::Field::Year, "TYE"},
        {id3::Field::Comment, "COMM"}, {id3::Field::Comment, "COM"}, {id3::Field::Track, "TRCK"},
        {id3::Field::Track, "TRK"},    {id3::Field::Genre, "TCON"},  {id3::Field::Genre, "TCO"}};
    for (const auto& [which, id] : ids) {
        if (which == field && f.id == id)
            return field != id3::Field::Comment || IsPlainComment(w, f);
    }
    return false;
}

// Whether a frame belongs to one of the fields.
inline std::function<bool(const Id3Walk&, const Id3Frame&)>
FramesOf(std::vector<id3::Field> fields) {
    return [fields](const Id3Walk& w, const Id3Frame& f) {
        for (id3::Field field : fields)
            if (IsFrameOf(field, w, f))
                return true;
        return false;
    };
}

// The frames that `edited` does not select, as stored, in order.
inline std::vector<std::vector<std::uint8_t>>
KeptFrames(const Id3Walk& w, const std::function<bool(const Id3Walk&, const Id3Frame&)>& edited) {
    std::vector<std::vector<std::uint8_t>> kept;
    for (const Id3Frame& f : w.frames)
        if (!edited(w, f))
            kept.push_back(f.bytes);
    return kept;
}

// One line per frame ("TPE1 0000 17 3f2a..."), for messages.
inline std::string DescribeFrames(const Id3Walk& w) {
    std::string out;
    for (const Id3Frame& f : w.frames) {
        std::uint64_t h = 14695981039346656037ull;
        for (std::uint8_t b : f.bytes)
            h = (h ^ b) * 1099511628211ull;
        char line[80];
        std::snprintf(line, sizeof line, "%s %04x %zu %016llx\n", f.id.c_str(), f.flags,
                      f.bytes.size(), static_cast<unsigned long long>(h));
        out += line;
    }
    return out;
}

} // namespace twtest
