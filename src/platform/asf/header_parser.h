// Checks an ASF header and finds its objects and attributes in place, without copying.
// Private to platform/asf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/asf/asf_format.h"
#include "platform/asf/metadata_editor.h"

namespace asf::detail {

inline constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

// An object inside the header buffer: offset of its GUID and its whole size.
struct ObjectRef {
    std::size_t offset = kAbsent;
    std::size_t size = 0;
    bool present() const { return offset != kAbsent; }
};

struct Layout {
    std::size_t headerSize = 0;
    ObjectRef fileProperties;
    ObjectRef contentDescription;
    ObjectRef extendedContentDescription;
    ObjectRef headerExtension;
    ObjectRef metadata;        // inside the Header Extension
    ObjectRef metadataLibrary; // inside the Header Extension
    ObjectRef streamBitrate;
    // A second Content Description, Extended Content Description, Header Extension, Metadata
    // or Metadata Library object. Such a file is read (the first one counts) but not written.
    bool duplicates = false;
    bool digitalSignature = false;
    std::uint64_t paddingSize = 0;
};

// Checks the whole header (data holds exactly headerSize bytes, the size stored at 16) and
// records where its objects are. Every size, count and length is checked against the bytes
// that remain before it is used.
Result ParseHeader(const std::uint8_t* data, std::size_t size, Layout* layout);

// One attribute record of an Extended Content Description, Metadata or Metadata Library object,
// pointing into the header.
struct RawRecord {
    Place place;
    std::uint16_t language; // Metadata Library language index (Metadata: the reserved field)
    std::uint16_t stream;   // always 0 in the Extended Content Description
    const std::uint8_t* name;
    std::size_t nameSize; // bytes, as stored (normally with a NUL)
    std::uint16_t diskType;
    const std::uint8_t* value;
    std::size_t valueSize;
};

// Calls visit(const RawRecord&) for each record of the object in order until it returns false.
// Returns false if the object's records do not fit in it.
template <typename Visit>
bool WalkRecords(const std::uint8_t* object, std::size_t objectSize, Place place, Visit&& visit);

// The index of "Title", "Author", "Copyright", "Description", "Rating" (0-4), or -1.
int ContentDescriptionIndex(std::u16string_view name);
inline constexpr std::u16string_view kContentDescriptionNames[5] = {
    u"Title", u"Author", u"Copyright", u"Description", u"Rating"};

// Field i of a Content Description object (bytes as stored, NUL normally included).
void ContentDescriptionField(const std::uint8_t* object, int index, const std::uint8_t** data,
                             std::size_t* size);

// UTF-16 units of a stored name before its first NUL (an odd last byte is ignored).
std::size_t NameUnits(const std::uint8_t* stored, std::size_t storedSize);

// A stored name (UTF-16LE, up to its first NUL) compared with name, exactly or ignoring the
// case of ASCII letters.
bool NameEquals(const std::uint8_t* stored, std::size_t storedSize, std::u16string_view name);
bool NameEqualsIgnoringAsciiCase(const std::uint8_t* stored, std::size_t storedSize,
                                 std::u16string_view name);

// The head of a WM/Picture value: the picture type (1 byte), the data's length (32-bit), the MIME
// type and the description (UTF-16LE, each ending in a NUL); the data follows it.
struct PictureHead {
    std::uint32_t length = 0;       // of the data, as stored
    std::size_t mimeEnd = 0;        // the MIME type's NUL
    std::size_t descriptionEnd = 0; // the description's NUL
    std::size_t size = 0;           // the head's bytes: where the data starts
};

// Parses the head at the start of the size bytes at value; false when it does not end in them.
bool ParsePictureHead(const std::uint8_t* value, std::size_t size, PictureHead* head);

// "Duration": Play Duration minus the preroll, in 100-ns units. False for a broadcast file.
bool ComputeDuration(const std::uint8_t* header, const Layout& layout, std::uint64_t* duration);
// "Bitrate": bits per second, from the Stream Bitrate Properties, else the audio streams, else
// the File Properties' maximum.
std::uint32_t ComputeBitrate(const std::uint8_t* header, const Layout& layout);
// The sample rate and channel count of the first audio stream; both 0 when there is none.
void FirstAudioFormat(const std::uint8_t* header, const Layout& layout, int* sampleRate,
                      int* channels);

// ---- template definition ----

template <typename Visit>
bool WalkRecords(const std::uint8_t* object, std::size_t objectSize, Place place, Visit&& visit) {
    if (objectSize < kRecordListFixed)
        return false;
    const std::size_t count = Le16(object + kRecordCountOffset);
    std::size_t pos = kRecordListFixed;
    for (std::size_t i = 0; i < count; ++i) {
        RawRecord r{};
        r.place = place;
        std::size_t left = objectSize - pos;
        const std::uint8_t* p = object + pos;
        if (place == Place::ExtendedContentDescription) {
            // name length, name, type, value length, value
            if (left < 2)
                return false;
            r.nameSize = Le16(p);
            if (left - 2 < r.nameSize)
                return false;
            r.name = p + 2;
            std::size_t used = 2 + r.nameSize;
            if (left - used < kDescriptorFixed - 2)
                return false;
            r.diskType = Le16(p + used);
            r.valueSize = Le16(p + used + 2);
            used += kDescriptorFixed - 2;
            if (left - used < r.valueSize)
                return false;
            r.value = p + used;
            used += r.valueSize;
            r.language = 0;
            r.stream = 0;
            pos += used;
        } else {
            // language or reserved, stream, name length, type, value length (32), name, value
            if (left < kMetadataRecordFixed)
                return false;
            r.language = Le16(p);
            r.stream = Le16(p + kMetadataStreamOffset);
            r.nameSize = Le16(p + kMetadataNameLengthOffset);
            r.diskType = Le16(p + kMetadataTypeOffset);
            r.valueSize = Le32(p + kMetadataValueLengthOffset);
            std::size_t used = kMetadataRecordFixed;
            if (left - used < r.nameSize)
                return false;
            r.name = p + used;
            used += r.nameSize;
            if (left - used < r.valueSize)
                return false;
            r.value = p + used;
            used += r.valueSize;
            pos += used;
        }
        if (!visit(static_cast<const RawRecord&>(r)))
            return true;
    }
    return true;
}

} // namespace asf::detail
