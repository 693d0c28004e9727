/*
 * Validates an ASF header once, then answers questions about it from recorded offsets. ParseHeader
 * walks the top-level children, ParseChild checks the kinds it knows and notes where they lie, and
 * the first Header Extension is walked in turn for its nested metadata objects. ComputeDuration,
 * ComputeBitrate and FirstAudioFormat take the resulting Layout with the same buffer and trust its
 * offsets and the stored counts, so ParseHeader must have returned Ok first. The other functions
 * compare stored UTF-16LE names, locate Content Description fields and parse the head of a picture
 * value.
 */
#include "platform/asf/header_parser.h"

namespace asf::detail {
namespace {

// Five 16-bit lengths add up to at most 327,675, so total cannot wrap. The size test has to
// precede the unsigned subtraction. Bytes left over after the five fields are accepted.
bool CheckContentDescription(const std::uint8_t* object, std::size_t size) {
    if (size < kContentDescriptionFixed)
        return false;
    std::size_t total = 0;
    for (int i = 0; i < 5; ++i)
        total += Le16(object + kContentDescriptionLengthsOffset + 2 * i);
    return total <= size - kContentDescriptionFixed;
}

// The visitor accepts each record, so the walk runs to the last one and false can only mean that
// something does not fit in the object.
bool CheckRecordList(const std::uint8_t* object, std::size_t size, Place place) {
    return WalkRecords(object, size, place, [](const RawRecord&) { return true; });
}

// Keeps the first object of a kind; a later one only raises the duplicates flag and leaves the
// recorded reference alone.
void Note(ObjectRef* ref, std::size_t offset, std::size_t size, bool* duplicates) {
    if (ref->present()) {
        *duplicates = true;
        return;
    }
    ref->offset = offset;
    ref->size = size;
}

// The objects nested in a Header Extension: they fill its data exactly.
Result ParseHeaderExtension(const std::uint8_t* header, std::size_t offset, std::size_t size,
                            Layout* layout) {
    if (size < kHeaderExtensionFixed)
        return Result::Malformed;
    const std::uint8_t* object = header + offset;
    // The stored data size must agree exactly with the object's own size. The subtraction is
    // unsigned and depends on the test above.
    if (Le32(object + kHeaderExtensionDataSizeOffset) != size - kHeaderExtensionFixed)
        return Result::Malformed;
    return WalkChildren(header, offset + kHeaderExtensionFixed, offset + size,
                        [&](const ChildObject& c) {
                            const std::size_t n = static_cast<std::size_t>(c.size);
                            const std::size_t at = static_cast<std::size_t>(c.offset);
                            // Records are checked before Note is called, so a duplicate with
                            // broken records still makes the header malformed.
                            if (GuidAt(c.head, kMetadataGuid)) {
                                if (!CheckRecordList(c.head, n, Place::Metadata))
                                    return Result::Malformed;
                                Note(&layout->metadata, at, n, &layout->duplicates);
                            } else if (GuidAt(c.head, kMetadataLibraryGuid)) {
                                if (!CheckRecordList(c.head, n, Place::MetadataLibrary))
                                    return Result::Malformed;
                                Note(&layout->metadataLibrary, at, n, &layout->duplicates);
                            } else if (GuidAt(c.head, kPaddingGuid)) {
                                // Nested padding goes into the same total as the padding at the
                                // top level.
                                layout->paddingSize += n;
                            }
                            return Result::Ok;
                        });
}

Result ParseChild(const std::uint8_t* data, const ChildObject& c, Layout* layout) {
    const std::uint8_t* object = c.head;
    const std::size_t n = static_cast<std::size_t>(c.size);
    const std::size_t pos = static_cast<std::size_t>(c.offset);
    if (GuidAt(object, kFilePropertiesGuid)) {
        if (n < kFilePropertiesSize)
            return Result::Malformed;
        // A further File Properties object is still size-checked, but it is not recorded and does
        // not set duplicates.
        if (!layout->fileProperties.present())
            layout->fileProperties = {pos, n};
    } else if (GuidAt(object, kStreamPropertiesGuid)) {
        if (n < kStreamPropertiesFixed)
            return Result::Malformed;
        // Widened to 64 bits before the addition: in 32 bits 0xFFFFFFFF + 1 would wrap to 0 and
        // pass the test below.
        const std::uint64_t specific = Le32(object + kTypeSpecificLengthOffset);
        const std::uint64_t correction = Le32(object + kErrorCorrectionLengthOffset);
        if (specific + correction > n - kStreamPropertiesFixed)
            return Result::Malformed;
    } else if (GuidAt(object, kStreamBitratePropertiesGuid)) {
        // The count is compared with the number of whole records that fit. ComputeBitrate relies
        // on this when it loops over the stored count without a bounds test of its own.
        if (n < kBitrateRecordsOffset ||
            Le16(object + kBitrateCountOffset) > (n - kBitrateRecordsOffset) / kBitrateRecordSize)
            return Result::Malformed;
        if (!layout->streamBitrate.present())
            layout->streamBitrate = {pos, n};
    } else if (GuidAt(object, kContentDescriptionGuid)) {
        if (!CheckContentDescription(object, n))
            return Result::Malformed;
        Note(&layout->contentDescription, pos, n, &layout->duplicates);
    } else if (GuidAt(object, kExtendedContentDescriptionGuid)) {
        if (!CheckRecordList(object, n, Place::ExtendedContentDescription))
            return Result::Malformed;
        Note(&layout->extendedContentDescription, pos, n, &layout->duplicates);
    } else if (GuidAt(object, kHeaderExtensionGuid)) {
        // Must be read before Note, which makes the reference present. The children of a second
        // Header Extension are neither checked nor recorded.
        const bool first = !layout->headerExtension.present();
        Note(&layout->headerExtension, pos, n, &layout->duplicates);
        if (first)
            return ParseHeaderExtension(data, pos, n, layout);
    } else if (GuidAt(object, kPaddingGuid)) {
        layout->paddingSize += n;
    } else if (GuidAt(object, kDigitalSignatureGuid)) {
        layout->digitalSignature = true;
    }
    return Result::Ok;
}

char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

} // namespace

// The layout is reset first and filled during the walk, so after a result other than Ok it may be
// partly filled and should not be used.
Result ParseHeader(const std::uint8_t* data, std::size_t size, Layout* layout) {
    *layout = Layout{};
    if (size < kHeaderObjectFixed || !GuidAt(data, kHeaderGuid))
        return Result::NotAsf;
    if (Le64(data + kObjectSizeOffset) != size)
        return Result::Malformed;
    if (data[kHeaderReserved1Offset] != 0x01 || data[kHeaderReserved2Offset] != 0x02)
        return Result::Malformed;
    layout->headerSize = size;
    const std::uint64_t count = Le32(data + kHeaderChildCountOffset);
    std::uint64_t children = 0;
    const Result r = WalkChildren(data, kHeaderObjectFixed, size, [&](const ChildObject& c) {
        // The stored count must be the number of children that fill the header.
        if (++children > count)
            return Result::Malformed;
        return ParseChild(data, c, layout);
    });
    if (r != Result::Ok)
        return r;
    // A stored count that is too small stops the walk above; one that is too large is caught here.
    // Because File Properties is required, ComputeDuration and ComputeBitrate can use its offset
    // without asking whether it is present.
    if (children != count || !layout->fileProperties.present())
        return Result::Malformed;
    return Result::Ok;
}

// "Title" stored with its NUL takes 12 bytes and gives 5; without the NUL, 10 bytes also give 5.
// Seven bytes are looked at as three units.
std::size_t NameUnits(const std::uint8_t* stored, std::size_t storedSize) {
    const std::size_t n = storedSize / 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (Le16(stored + 2 * i) == 0)
            return i;
    }
    return n;
}

namespace {

// The offset of the NUL ending the UTF-16LE string at pos, or kAbsent.
std::size_t StringEnd(const std::uint8_t* v, std::size_t size, std::size_t pos) {
    // Steps by whole units from pos, so two zero bytes that belong to neighbouring units are not
    // taken for a NUL. With 41 00 00 00 at offset 5 the result is 7.
    for (std::size_t i = pos; i + 1 < size; i += 2) {
        if (v[i] == 0 && v[i + 1] == 0)
            return i;
    }
    return kAbsent;
}

} // namespace

bool ParsePictureHead(const std::uint8_t* value, std::size_t size, PictureHead* head) {
    // One byte of picture type and four of data length come before the MIME type.
    constexpr std::size_t kMimeAt = 5;
    if (size < kMimeAt)
        return false;
    head->length = Le32(value + 1);
    head->mimeEnd = StringEnd(value, size, kMimeAt);
    if (head->mimeEnd == kAbsent)
        return false;
    // mimeEnd + 2 is at most size, so a value that stops right after the MIME type gives an empty
    // search and false. With both strings empty, mimeEnd is 5, descriptionEnd 7 and the head 9
    // bytes long.
    head->descriptionEnd = StringEnd(value, size, head->mimeEnd + 2);
    if (head->descriptionEnd == kAbsent)
        return false;
    head->size = head->descriptionEnd + 2;
    return true;
}

// The comparison is exact: "title" gives -1. The index also selects the field in
// ContentDescriptionField.
int ContentDescriptionIndex(std::u16string_view name) {
    for (int i = 0; i < 5; ++i) {
        if (name == kContentDescriptionNames[i])
            return i;
    }
    return -1;
}

// The fields lie back to back, so a field starts after the lengths before it: with lengths 12, 0
// and 8, field 2 starts 12 bytes into the data and has 8 bytes. The object must have passed
// CheckContentDescription, and index must be 0 to 4.
void ContentDescriptionField(const std::uint8_t* object, int index, const std::uint8_t** data,
                             std::size_t* size) {
    std::size_t pos = kContentDescriptionFixed;
    for (int i = 0; i < index; ++i)
        pos += Le16(object + kContentDescriptionLengthsOffset + 2 * i);
    *data = object + pos;
    *size = Le16(object + kContentDescriptionLengthsOffset + 2 * index);
}

// Lengths are compared first, which keeps the loop inside both strings. A name stored without its
// NUL can match too.
bool NameEquals(const std::uint8_t* stored, std::size_t storedSize, std::u16string_view name) {
    const std::size_t n = NameUnits(stored, storedSize);
    if (n != name.size())
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (Le16(stored + 2 * i) != name[i])
            return false;
    }
    return true;
}

bool NameEqualsIgnoringAsciiCase(const std::uint8_t* stored, std::size_t storedSize,
                                 std::u16string_view name) {
    const std::size_t n = NameUnits(stored, storedSize);
    if (n != name.size())
        return false;
    // Both sides are folded, so the caller's name may be in either case; letters outside ASCII
    // must match exactly.
    for (std::size_t i = 0; i < n; ++i) {
        if (FoldAscii(Le16(stored + 2 * i)) != FoldAscii(name[i]))
            return false;
    }
    return true;
}

bool ComputeDuration(const std::uint8_t* header, const Layout& layout, std::uint64_t* duration) {
    const std::uint8_t* fp = header + layout.fileProperties.offset;
    // When this returns false, *duration is left untouched.
    if (Le32(fp + kFlagsOffset) & 1)
        return false;
    const std::uint64_t play = Le64(fp + kPlayDurationOffset);
    const std::uint64_t preroll = Le64(fp + kPrerollOffset);
    // The preroll is in milliseconds: a play duration of 50,000,000 with a preroll of 3000 gives
    // 20,000,000, or 2 seconds. A preroll longer than the play duration gives 0.
    constexpr std::uint64_t kUnitsPerMs = 10000;
    // preroll > play / k means preroll * k > play, without computing a product that overflows.
    *duration = preroll > play / kUnitsPerMs ? 0 : play - preroll * kUnitsPerMs;
    return true;
}

std::uint32_t ComputeBitrate(const std::uint8_t* header, const Layout& layout) {
    std::uint64_t sum = 0;
    // Once this object is present its sum is the answer, even when it has no records and the sum
    // is 0. Adding in 64 bits lets the total be clamped instead of wrapping.
    if (layout.streamBitrate.present()) {
        const std::uint8_t* object = header + layout.streamBitrate.offset;
        const std::size_t count = Le16(object + kBitrateCountOffset);
        for (std::size_t i = 0; i < count; ++i) {
            sum += Le32(object + kBitrateRecordsOffset + kBitrateRecordSize * i +
                        kBitrateAverageOffset);
        }
        return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
    }
    // Tells an audio stream with a stored rate of 0 from having no audio stream, which alone leads
    // to the File Properties value.
    bool audio = false;
    WalkChildren(header, kHeaderObjectFixed, layout.headerSize, [&](const ChildObject& c) {
        const std::uint8_t* object = c.head;
        // The object's GUID is tested first because the later offsets mean something only in a
        // Stream Properties object. ParseChild has checked that the type-specific bytes lie inside
        // it, so a large enough length makes the format fields readable.
        if (GuidAt(object, kStreamPropertiesGuid) &&
            GuidAt(object + kStreamTypeOffset, kAudioMediaGuid) &&
            Le32(object + kTypeSpecificLengthOffset) >= kWaveFormatMinimum) {
            audio = true;
            // The format stores bytes per second: 16,000 becomes 128,000 bits per second. The cast
            // keeps the multiplication in 64 bits.
            sum += static_cast<std::uint64_t>(
                       Le32(object + kStreamPropertiesFixed + kWaveFormatAverageBytesOffset)) *
                   8;
        }
        return Result::Ok;
    });
    if (!audio)
        sum = Le32(header + layout.fileProperties.offset + kMaxBitrateOffset);
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

void FirstAudioFormat(const std::uint8_t* header, const Layout& layout, int* sampleRate,
                      int* channels) {
    *sampleRate = 0;
    *channels = 0;
    bool found = false;
    WalkChildren(header, kHeaderObjectFixed, layout.headerSize, [&](const ChildObject& c) {
        const std::uint8_t* object = c.head;
        // The walk goes on to the end of the header, so found is what keeps a later audio stream
        // from replacing the first.
        if (!found && GuidAt(object, kStreamPropertiesGuid) &&
            GuidAt(object + kStreamTypeOffset, kAudioMediaGuid) &&
            Le32(object + kTypeSpecificLengthOffset) >= kWaveFormatMinimum) {
            found = true;
            const std::uint8_t* format = object + kStreamPropertiesFixed;
            *channels = Le16(format + kWaveFormatChannelsOffset);
            // A rate that does not fit in a positive 32-bit int is reported as 0, while the
            // channel count is kept.
            const std::uint32_t rate = Le32(format + kWaveFormatSampleRateOffset);
            *sampleRate = rate > 0x7FFFFFFF ? 0 : static_cast<int>(rate);
        }
        return Result::Ok;
    });
}

} // namespace asf::detail
