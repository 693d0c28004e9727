// Builds a new header from a parsed one with changed attributes. Private to platform/asf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asf/header_parser.h"

namespace asf::detail {

struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct Record {
    std::uint16_t language = 0;
    std::uint16_t stream = 0;
    Bytes name; // UTF-16LE as stored
    std::uint16_t diskType = DiskCode(Type::String);
    Bytes value;
    bool keep = false; // the value just written: not a stale copy
};

// The attribute objects of a header as editable lists. Unchanged records point into the
// original header, which must outlive the model; everything else is kept byte for byte.
class HeaderModel {
public:
    HeaderModel(const std::uint8_t* header, const Layout& layout);

    // Stores a string value (UTF-16LE bytes, NUL included) under the name at stream 0 and
    // removes every other stream-0 copy of the name. Values of 64 KiB or more go to the
    // Metadata Library.
    Result SetString(std::u16string_view name, const std::uint8_t* value, std::size_t size);

    // Removes every copy of the name at the stream (see MetadataEditor::RemoveAttribute); false
    // when there was none.
    bool Remove(std::uint16_t stream, std::u16string_view name);

    // The named attributes as the model holds them (see MetadataEditor::CaptureAttributes).
    void CaptureNamed(const std::vector<std::u16string>& names, Capture* capture) const;
    // Puts captured attributes back (see MetadataEditor::RestoreAttributes). On failure the
    // model is unchanged.
    Result Restore(const Capture& capture);

    // The new header without padding: objects in their old order with the Padding Objects left
    // out, new attribute objects at the end. filePropertiesAt receives the offsets of the File
    // Properties objects in it.
    Result Build(std::vector<std::uint8_t>* out, std::vector<std::size_t>* filePropertiesAt) const;

private:
    Bytes Own(const std::uint8_t* data, std::size_t size);
    Bytes OwnName(std::u16string_view name);
    void EmitContentDescription(std::vector<std::uint8_t>& out) const;
    void EmitRecords(std::vector<std::uint8_t>& out, const Guid& guid, Place place,
                     const std::vector<Record>& records) const;
    Result EmitHeaderExtension(std::vector<std::uint8_t>& out) const;
    bool ExtensionHoldsOthers() const;

    const std::uint8_t* header_;
    const Layout& layout_;
    // Each flag: the object is written (an object of the old header is left out when false).
    // The Header Extension is also written while it holds a Metadata or Metadata Library object.
    bool contentDescription_ = false;
    Bytes fields_[5];
    bool extended_ = false;
    bool metadata_ = false;
    bool library_ = false;
    bool extension_ = false;
    std::vector<Record> extendedRecords_;
    std::vector<Record> metadataRecords_;
    std::vector<Record> libraryRecords_;
    std::deque<std::vector<std::uint8_t>> owned_;
};

// Appends the head of a Padding Object of paddingSize bytes (0: none; otherwise at least 24) to
// a header made by Build, and sets the header's size and child count. Each File Size field is
// moved by the change of the header's size from oldHeaderSize (the bytes after the header stay
// the same), not set to the file's size. The padding's body (zeros, readers ignore it) is not
// held in memory: the header's size in the file, returned, is header.size() plus that body.
std::uint64_t FinishHeader(std::vector<std::uint8_t>& header,
                           const std::vector<std::size_t>& filePropertiesAt,
                           std::uint64_t paddingSize, std::uint64_t oldHeaderSize);

} // namespace asf::detail
