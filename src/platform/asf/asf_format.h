// Byte-level facts of the ASF container: object GUIDs, little-endian access, fixed sizes.
// Private to platform/asf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/asf/metadata_editor.h"

namespace asf::detail {

using Guid = std::array<std::uint8_t, 16>;

// GUIDs as they lie on disk (first three groups byte-reversed).
inline constexpr Guid kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kDataGuid = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kFilePropertiesGuid = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kStreamPropertiesGuid = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kHeaderExtensionGuid = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kHeaderExtensionReservedGuid = {
    0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kContentDescriptionGuid = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kExtendedContentDescriptionGuid = {
    0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
inline constexpr Guid kMetadataGuid = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                       0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
inline constexpr Guid kMetadataLibraryGuid = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                              0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
inline constexpr Guid kStreamBitratePropertiesGuid = {
    0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11, 0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
inline constexpr Guid kPaddingGuid = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                      0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
inline constexpr Guid kDigitalSignatureGuid = {0xFC, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                               0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
inline constexpr Guid kAudioMediaGuid = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                         0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

// Every object: GUID, then its size (64-bit, head included).
inline constexpr std::size_t kGuidSize = 16;
inline constexpr std::size_t kObjectSizeOffset = 16;
inline constexpr std::size_t kObjectHeaderSize = 24;

// Header Object: child count (32-bit), two reserved bytes 0x01 0x02, children.
inline constexpr std::size_t kHeaderChildCountOffset = 24;
inline constexpr std::size_t kHeaderReserved1Offset = 28;
inline constexpr std::size_t kHeaderReserved2Offset = 29;
inline constexpr std::size_t kHeaderObjectFixed = 30;

inline constexpr std::size_t kDataObjectFixed = 50;

// File Properties.
inline constexpr std::size_t kFilePropertiesSize = 104;
inline constexpr std::size_t kFileSizeOffset = 40;
inline constexpr std::size_t kPlayDurationOffset = 64;
inline constexpr std::size_t kPrerollOffset = 80;
inline constexpr std::size_t kFlagsOffset = 88;
inline constexpr std::size_t kMaxBitrateOffset = 100;

// Stream Properties: stream type GUID, lengths of the type-specific and error-correction data,
// then the type-specific data (for audio a WAVEFORMATEX).
inline constexpr std::size_t kStreamTypeOffset = 24;
inline constexpr std::size_t kTypeSpecificLengthOffset = 64;
inline constexpr std::size_t kErrorCorrectionLengthOffset = 68;
inline constexpr std::size_t kStreamPropertiesFixed = 78;
inline constexpr std::size_t kWaveFormatAverageBytesOffset = 8; // inside the type-specific data
inline constexpr std::size_t kWaveFormatMinimum = 12;           // up to and including the average
inline constexpr std::size_t kWaveFormatChannelsOffset = 2;     // inside the type-specific data
inline constexpr std::size_t kWaveFormatSampleRateOffset = 4;

// Stream Bitrate Properties: 16-bit record count, then records of flags (16-bit) and average
// bit rate (32-bit).
inline constexpr std::size_t kBitrateCountOffset = 24;
inline constexpr std::size_t kBitrateRecordsOffset = 26;
inline constexpr std::size_t kBitrateRecordSize = 6;
inline constexpr std::size_t kBitrateAverageOffset = 2; // inside a record

// Content Description: five 16-bit lengths, then the five strings.
inline constexpr std::size_t kContentDescriptionLengthsOffset = 24;
inline constexpr std::size_t kContentDescriptionFixed = 34;

// Header Extension: reserved GUID and 16-bit field (always 6), 32-bit data size, nested objects.
inline constexpr std::uint16_t kHeaderExtensionReservedValue = 6;
inline constexpr std::size_t kHeaderExtensionDataSizeOffset = 42;
inline constexpr std::size_t kHeaderExtensionFixed = 46;

// Extended Content Description, Metadata, Metadata Library: 16-bit record count, records.
inline constexpr std::size_t kRecordCountOffset = 24;
inline constexpr std::size_t kRecordListFixed = 26;
// A descriptor: name length, name, type, value length (16-bit each), value.
inline constexpr std::size_t kDescriptorFixed = 6;
// A Metadata (Library) record: language, stream, name length, type (16-bit each), value length
// (32-bit), name, value.
inline constexpr std::size_t kMetadataRecordFixed = 12;
inline constexpr std::size_t kMetadataStreamOffset = 2;
inline constexpr std::size_t kMetadataNameLengthOffset = 4;
inline constexpr std::size_t kMetadataTypeOffset = 6;
inline constexpr std::size_t kMetadataValueLengthOffset = 8;

// The value type codes the file stores, mapped to and from Type here only.
inline constexpr Type TypeFromDisk(std::uint16_t code) {
    switch (code) {
    case 0:
        return Type::String;
    case 1:
        return Type::Binary;
    case 2:
        return Type::Bool;
    case 3:
        return Type::Dword;
    case 4:
        return Type::Qword;
    case 5:
        return Type::Word;
    case 6:
        return Type::Guid;
    default:
        return Type::Unknown;
    }
}
inline constexpr std::uint16_t DiskCode(Type type) {
    for (std::uint16_t code = 0; code <= 6; ++code) {
        if (TypeFromDisk(code) == type)
            return code;
    }
    return 0xFFFF;
}

inline bool GuidAt(const std::uint8_t* p, const Guid& g) {
    return std::memcmp(p, g.data(), g.size()) == 0;
}

inline std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

inline void SetLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void SetLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void SetLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void Append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
}
inline void Append(std::vector<std::uint8_t>& out, const Guid& g) {
    Append(out, g.data(), g.size());
}
inline void Append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    std::uint8_t b[2];
    SetLe16(b, v);
    Append(out, b, 2);
}
inline void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t b[4];
    SetLe32(b, v);
    Append(out, b, 4);
}
inline void Append64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    std::uint8_t b[8];
    SetLe64(b, v);
    Append(out, b, 8);
}

// One object inside a parent, as a walk over its children finds it.
struct ChildObject {
    std::uint64_t offset; // of its GUID, counted as the walk's begin and end are
    std::uint64_t size;   // the whole object, head included
    // Its first kObjectHeaderSize bytes; in a walk over memory, the whole object.
    const std::uint8_t* head;
};

// The walk over objects that lie back to back from begin and fill [begin, end) exactly.
// readHead(offset) gives the kObjectHeaderSize bytes at offset, or nullptr when they cannot be
// read (OpenFailed). visit(const ChildObject&) returns Ok to go on; any other result ends the
// walk and is returned. A child smaller than its head or reaching past end is Malformed.
template <typename ReadHead, typename Visit>
Result WalkObjects(std::uint64_t begin, std::uint64_t end, ReadHead&& readHead, Visit&& visit) {
    std::uint64_t pos = begin;
    while (pos < end) {
        if (end - pos < kObjectHeaderSize)
            return Result::Malformed;
        const std::uint8_t* head = readHead(pos);
        if (!head)
            return Result::OpenFailed;
        const std::uint64_t size = Le64(head + kObjectSizeOffset);
        if (size < kObjectHeaderSize || size > end - pos)
            return Result::Malformed;
        const Result r = visit(static_cast<const ChildObject&>(ChildObject{pos, size, head}));
        if (r != Result::Ok)
            return r;
        pos += size;
    }
    return Result::Ok;
}

// The same walk over the children of an object in memory: [begin, end) counted from base.
template <typename Visit>
Result WalkChildren(const std::uint8_t* base, std::size_t begin, std::size_t end, Visit&& visit) {
    return WalkObjects(
        begin, end, [base](std::uint64_t at) { return base + at; }, std::forward<Visit>(visit));
}

} // namespace asf::detail
