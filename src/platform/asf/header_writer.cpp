#include "platform/asf/header_writer.h"

#include <algorithm>
#include <limits>

namespace asf::detail {
namespace {

void LoadRecords(const std::uint8_t* header, const ObjectRef& ref, Place place,
                 std::vector<Record>* records) {
    WalkRecords(header + ref.offset, ref.size, place, [records](const RawRecord& r) {
        Record rec;
        rec.language = r.language;
        rec.stream = r.stream;
        rec.name = {r.name, r.nameSize};
        rec.diskType = r.diskType;
        rec.value = {r.value, r.valueSize};
        records->push_back(rec);
        return true;
    });
}

// Index of the first stream-0 record with the name, or -1.
std::ptrdiff_t FindStream0(const std::vector<Record>& records, std::u16string_view name) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].stream == 0 && NameEquals(records[i].name.data, records[i].name.size, name))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void RemoveStaleCopies(std::vector<Record>& records, std::u16string_view name, bool ignoreCase) {
    std::erase_if(records, [&](const Record& r) {
        if (r.keep || r.stream != 0)
            return false;
        return ignoreCase ? NameEqualsIgnoringAsciiCase(r.name.data, r.name.size, name)
                          : NameEquals(r.name.data, r.name.size, name);
    });
}

constexpr std::size_t kMaxCount = 0xFFFF;
constexpr std::size_t kMaxShortValue = 0xFFFF;

} // namespace

HeaderModel::HeaderModel(const std::uint8_t* header, const Layout& layout)
    : header_(header), layout_(layout) {
    if (layout.contentDescription.present()) {
        contentDescription_ = true;
        for (int i = 0; i < 5; ++i) {
            ContentDescriptionField(header + layout.contentDescription.offset, i, &fields_[i].data,
                                    &fields_[i].size);
        }
    }
    if (layout.extendedContentDescription.present()) {
        extended_ = true;
        LoadRecords(header, layout.extendedContentDescription, Place::ExtendedContentDescription,
                    &extendedRecords_);
    }
    if (layout.metadata.present()) {
        metadata_ = true;
        LoadRecords(header, layout.metadata, Place::Metadata, &metadataRecords_);
    }
    if (layout.metadataLibrary.present()) {
        library_ = true;
        LoadRecords(header, layout.metadataLibrary, Place::MetadataLibrary, &libraryRecords_);
    }
}

Bytes HeaderModel::Own(const std::uint8_t* data, std::size_t size) {
    owned_.emplace_back(data, data + size);
    return {owned_.back().data(), size};
}

Bytes HeaderModel::OwnName(std::u16string_view name) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * name.size() + 2);
    for (char16_t c : name)
        Append16(bytes, c);
    Append16(bytes, 0);
    owned_.push_back(std::move(bytes));
    return {owned_.back().data(), owned_.back().size()};
}

Result HeaderModel::SetString(std::u16string_view name, const std::uint8_t* value,
                              std::size_t size) {
    const int field = ContentDescriptionIndex(name);
    if (field >= 0) {
        if (size > kMaxShortValue)
            return Result::TooLarge;
        fields_[field] = Own(value, size);
        contentDescription_ = true;
        // ffmpeg writes a lower-case "title" descriptor beside the field and matches names
        // without regard to case, so such copies are stale too.
        RemoveStaleCopies(extendedRecords_, name, true);
        RemoveStaleCopies(metadataRecords_, name, true);
        RemoveStaleCopies(libraryRecords_, name, true);
        return Result::Ok;
    }
    if (2 * name.size() + 2 > kMaxShortValue)
        return Result::TooLarge;
    if (size > UINT32_MAX)
        return Result::TooLarge;

    Record* target = nullptr;
    if (size > kMaxShortValue) {
        // Only the Metadata Library holds values of 64 KiB or more.
        const std::ptrdiff_t i = FindStream0(libraryRecords_, name);
        if (i >= 0)
            target = &libraryRecords_[i];
    } else {
        for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_}) {
            const std::ptrdiff_t i = FindStream0(*list, name);
            if (i >= 0) {
                target = &(*list)[i];
                break;
            }
        }
    }
    if (!target) {
        std::vector<Record>& list = size > kMaxShortValue ? libraryRecords_ : extendedRecords_;
        if (list.size() >= kMaxCount)
            return Result::TooLarge;
        list.push_back(Record{0, 0, OwnName(name), DiskCode(Type::String), {}, false});
        (size > kMaxShortValue ? library_ : extended_) = true;
        target = &list.back();
    }
    target->diskType = DiskCode(Type::String);
    target->value = Own(value, size);
    target->keep = true;
    for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_}) {
        RemoveStaleCopies(*list, name, false);
        for (Record& r : *list)
            r.keep = false;
    }
    return Result::Ok;
}

void HeaderModel::EmitContentDescription(std::vector<std::uint8_t>& out) const {
    std::uint64_t size = kContentDescriptionFixed;
    for (const Bytes& f : fields_)
        size += f.size;
    Append(out, kContentDescriptionGuid);
    Append64(out, size);
    for (const Bytes& f : fields_)
        Append16(out, static_cast<std::uint16_t>(f.size));
    for (const Bytes& f : fields_)
        Append(out, f.data, f.size);
}

void HeaderModel::EmitRecords(std::vector<std::uint8_t>& out, const Guid& guid, Place place,
                              const std::vector<Record>& records) const {
    std::uint64_t size = kRecordListFixed;
    for (const Record& r : records) {
        size +=
            r.name.size + r.value.size +
            (place == Place::ExtendedContentDescription ? kDescriptorFixed : kMetadataRecordFixed);
    }
    Append(out, guid);
    Append64(out, size);
    Append16(out, static_cast<std::uint16_t>(records.size()));
    for (const Record& r : records) {
        if (place == Place::ExtendedContentDescription) {
            Append16(out, static_cast<std::uint16_t>(r.name.size));
            Append(out, r.name.data, r.name.size);
            Append16(out, r.diskType);
            Append16(out, static_cast<std::uint16_t>(r.value.size));
            Append(out, r.value.data, r.value.size);
        } else {
            Append16(out, r.language);
            Append16(out, r.stream);
            Append16(out, static_cast<std::uint16_t>(r.name.size));
            Append16(out, r.diskType);
            Append32(out, static_cast<std::uint32_t>(r.value.size));
            Append(out, r.name.data, r.name.size);
            Append(out, r.value.data, r.value.size);
        }
    }
}

Result HeaderModel::EmitHeaderExtension(std::vector<std::uint8_t>& out) const {
    const std::size_t start = out.size();
    if (layout_.headerExtension.present()) {
        // GUID and size (set below), reserved GUID and field as they were, data size.
        Append(out, header_ + layout_.headerExtension.offset, kHeaderExtensionDataSizeOffset);
    } else {
        Append(out, kHeaderExtensionGuid);
        Append64(out, 0);
        Append(out, kHeaderExtensionReservedGuid);
        Append16(out, kHeaderExtensionReservedValue);
    }
    Append32(out, 0);
    if (layout_.headerExtension.present()) {
        const ObjectRef& he = layout_.headerExtension;
        WalkChildren(header_, he.offset + kHeaderExtensionFixed, he.offset + he.size,
                     [&](const ChildObject& c) {
                         if (c.offset == layout_.metadata.offset)
                             EmitRecords(out, kMetadataGuid, Place::Metadata, metadataRecords_);
                         else if (c.offset == layout_.metadataLibrary.offset)
                             EmitRecords(out, kMetadataLibraryGuid, Place::MetadataLibrary,
                                         libraryRecords_);
                         else if (!GuidAt(c.head, kPaddingGuid))
                             Append(out, c.head, static_cast<std::size_t>(c.size));
                         return Result::Ok;
                     });
    }
    if (metadata_ && !layout_.metadata.present())
        EmitRecords(out, kMetadataGuid, Place::Metadata, metadataRecords_);
    if (library_ && !layout_.metadataLibrary.present())
        EmitRecords(out, kMetadataLibraryGuid, Place::MetadataLibrary, libraryRecords_);
    const std::uint64_t size = out.size() - start;
    if (size - kHeaderExtensionFixed > UINT32_MAX)
        return Result::TooLarge;
    SetLe64(out.data() + start + kObjectSizeOffset, size);
    SetLe32(out.data() + start + kHeaderExtensionDataSizeOffset,
            static_cast<std::uint32_t>(size - kHeaderExtensionFixed));
    return Result::Ok;
}

Result HeaderModel::Build(std::vector<std::uint8_t>* outp,
                          std::vector<std::size_t>* filePropertiesAt) const {
    std::vector<std::uint8_t>& out = *outp;
    out.clear();
    out.reserve(layout_.headerSize + 256);
    filePropertiesAt->clear();
    Append(out, kHeaderGuid);
    Append64(out, 0);
    Append32(out, 0);
    out.push_back(0x01);
    out.push_back(0x02);
    std::uint64_t count = 0;
    const Result r =
        WalkChildren(header_, kHeaderObjectFixed, layout_.headerSize, [&](const ChildObject& c) {
            if (GuidAt(c.head, kPaddingGuid))
                return Result::Ok;
            ++count;
            if (c.offset == layout_.contentDescription.offset) {
                EmitContentDescription(out);
            } else if (c.offset == layout_.extendedContentDescription.offset) {
                EmitRecords(out, kExtendedContentDescriptionGuid, Place::ExtendedContentDescription,
                            extendedRecords_);
            } else if (c.offset == layout_.headerExtension.offset) {
                return EmitHeaderExtension(out);
            } else {
                if (GuidAt(c.head, kFilePropertiesGuid))
                    filePropertiesAt->push_back(out.size());
                Append(out, c.head, static_cast<std::size_t>(c.size));
            }
            return Result::Ok;
        });
    if (r != Result::Ok)
        return r;
    if (contentDescription_ && !layout_.contentDescription.present()) {
        EmitContentDescription(out);
        ++count;
    }
    if (extended_ && !layout_.extendedContentDescription.present()) {
        EmitRecords(out, kExtendedContentDescriptionGuid, Place::ExtendedContentDescription,
                    extendedRecords_);
        ++count;
    }
    if ((metadata_ || library_) && !layout_.headerExtension.present()) {
        const Result added = EmitHeaderExtension(out);
        if (added != Result::Ok)
            return added;
        ++count;
    }
    if (count >= UINT32_MAX)
        return Result::TooLarge;
    SetLe64(out.data() + kObjectSizeOffset, out.size());
    SetLe32(out.data() + kHeaderChildCountOffset, static_cast<std::uint32_t>(count));
    return Result::Ok;
}

std::uint64_t FinishHeader(std::vector<std::uint8_t>& header,
                           const std::vector<std::size_t>& filePropertiesAt,
                           std::uint64_t paddingSize, std::uint64_t oldHeaderSize) {
    std::uint64_t size = header.size();
    if (paddingSize > 0) {
        Append(header, kPaddingGuid);
        Append64(header, paddingSize);
        SetLe32(header.data() + kHeaderChildCountOffset,
                Le32(header.data() + kHeaderChildCountOffset) + 1);
        size += paddingSize;
    }
    SetLe64(header.data() + kObjectSizeOffset, size);
    // The file grows or shrinks by what the header does: the field moves by as much, so that a
    // field that matched the file still does and one that did not (a file cut short) keeps its
    // difference. Clamped at the ends of its range instead of wrapping.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t at : filePropertiesAt) {
        std::uint8_t* field = header.data() + at + kFileSizeOffset;
        const std::uint64_t stored = Le64(field);
        std::uint64_t moved;
        if (size >= oldHeaderSize) {
            const std::uint64_t grown = size - oldHeaderSize;
            moved = stored > kMax - grown ? kMax : stored + grown;
        } else {
            const std::uint64_t shrunk = oldHeaderSize - size;
            moved = stored < shrunk ? 0 : stored - shrunk;
        }
        SetLe64(field, moved);
    }
    return size;
}

} // namespace asf::detail
