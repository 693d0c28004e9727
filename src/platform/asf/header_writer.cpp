/*
 * Edits the metadata of a checked ASF header in memory and writes a new header from it. The
 * HeaderModel constructor loads the fields and records as pointers into the original buffer;
 * SetString, Remove and Restore change those lists, with new bytes held in owned_. Build then
 * walks the original children again, puts the edited objects in their old places, copies the
 * others and leaves padding out. FinishHeader comes last: it takes Build's output and its File
 * Properties offsets, adds the padding object's start and adjusts the sizes. The original buffer
 * must outlive the model, since both the records and Build read from it.
 */
#include "platform/asf/header_writer.h"

#include <algorithm>
#include <limits>

namespace asf::detail {
namespace {

// The records keep pointers into the header, not copies. The result of WalkRecords is not looked
// at because ParseHeader has already walked the same object in full.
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

// Whether the record is a stream-0 copy of the name, which a write of the name replaces.
// ffmpeg writes a lower-case "title" descriptor beside the Content Description field and matches
// names without regard to case, so for the five field names the case of ASCII letters does not
// count.
bool IsStream0Copy(const Record& r, std::u16string_view name, bool fieldName) {
    if (r.stream != 0)
        return false;
    return fieldName ? NameEqualsIgnoringAsciiCase(r.name.data, r.name.size, name)
                     : NameEquals(r.name.data, r.name.size, name);
}

// A record marked keep survives, which is how SetString protects the one it has just written. For
// a field name such as "Title", a "title" record goes as well; other names must match exactly.
void RemoveStaleCopies(std::vector<Record>& records, std::u16string_view name) {
    const bool fieldName = ContentDescriptionIndex(name) >= 0;
    std::erase_if(records,
                  [&](const Record& r) { return !r.keep && IsStream0Copy(r, name, fieldName); });
}

// Whether the record is a stream-0 copy of one of the names.
bool IsCopyOfAny(const Record& r, const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) {
        if (IsStream0Copy(r, name, ContentDescriptionIndex(name) >= 0))
            return true;
    }
    return false;
}

// The terminating NUL is part of the stored size: "Title" becomes 12 bytes.
std::vector<std::uint8_t> StoredName(std::u16string_view name) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * name.size() + 2);
    for (char16_t c : name)
        Append16(bytes, c);
    Append16(bytes, 0);
    return bytes;
}

// Record counts, and the value lengths outside the Metadata and Metadata Library objects, are
// stored in 16 bits.
constexpr std::size_t kMaxCount = 0xFFFF;
constexpr std::size_t kMaxShortValue = 0xFFFF;

} // namespace

// The layout must come from a ParseHeader call that returned Ok for this buffer. Whether an object
// exists is held apart from its contents, so an object that was present but empty is still written
// back.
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
    extension_ = layout.headerExtension.present();
}

// Copies the bytes into owned_ and returns a view of that copy, so the caller's buffer may go away
// afterwards. The entry has to stay in owned_ as long as a field or record points at it.
Bytes HeaderModel::Own(const std::uint8_t* data, std::size_t size) {
    owned_.emplace_back(data, data + size);
    return {owned_.back().data(), size};
}

Bytes HeaderModel::OwnName(std::u16string_view name) {
    owned_.push_back(StoredName(name));
    return {owned_.back().data(), owned_.back().size()};
}

// Each TooLarge return comes before the first change, so a refused value leaves the model as it
// was. The five field names go to the Content Description object; other names go to one stream-0
// record, and further stream-0 copies of the name are erased.
Result HeaderModel::SetString(std::u16string_view name, const std::uint8_t* value,
                              std::size_t size) {
    const int field = ContentDescriptionIndex(name);
    if (field >= 0) {
        if (size > kMaxShortValue)
            return Result::TooLarge;
        fields_[field] = Own(value, size);
        contentDescription_ = true;
        // The value now lives in the field, so copies in the record lists would disagree with it.
        // No record is marked keep at this point, so every stream-0 match goes.
        RemoveStaleCopies(extendedRecords_, name);
        RemoveStaleCopies(metadataRecords_, name);
        RemoveStaleCopies(libraryRecords_, name);
        return Result::Ok;
    }
    // The name length is stored in 16 bits and includes the NUL: 32,766 units take 65,534 bytes
    // and fit, 32,767 take 65,536 and do not.
    if (2 * name.size() + 2 > kMaxShortValue)
        return Result::TooLarge;
    if (size > UINT32_MAX)
        return Result::TooLarge;

    // Points into one of the vectors, so it is valid only until that vector grows or loses
    // records. It is set after the push_back and last used before the erasing loop.
    Record* target = nullptr;
    if (size > kMaxShortValue) {
        // Only the Metadata Library holds values of 64 KiB or more.
        const std::ptrdiff_t i = FindStream0(libraryRecords_, name);
        if (i >= 0)
            target = &libraryRecords_[i];
    } else {
        // An existing record is reused where it stands, in this order of preference, so a short
        // value already in the Metadata Library stays there if the other two lists have no such
        // name.
        for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_}) {
            const std::ptrdiff_t i = FindStream0(*list, name);
            if (i >= 0) {
                target = &(*list)[i];
                break;
            }
        }
    }
    if (!target) {
        // A new value of 65,535 bytes still goes to the Extended Content Description; one of
        // 65,536 goes to the Metadata Library.
        std::vector<Record>& list = size > kMaxShortValue ? libraryRecords_ : extendedRecords_;
        // One more record than this would not fit the 16-bit count that EmitRecords writes.
        if (list.size() >= kMaxCount)
            return Result::TooLarge;
        // Language and stream are 0; the empty value is filled in below, on the path shared with
        // an existing record.
        list.push_back(Record{0, 0, OwnName(name), DiskCode(Type::String), {}, false});
        (size > kMaxShortValue ? library_ : extended_) = true;
        target = &list.back();
    }
    // A reused record may have held another type, so its type is replaced along with its value.
    target->diskType = DiskCode(Type::String);
    target->value = Own(value, size);
    // Marks the survivor by flag because erasing moves records and would make an index or pointer
    // stale. If a name is in both the extended and the library list, the extended record gets the
    // new value and the library one is erased.
    target->keep = true;
    for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_}) {
        RemoveStaleCopies(*list, name);
        // Cleared at once, or a later write of the same name would spare this record as well.
        for (Record& r : *list)
            r.keep = false;
    }
    return Result::Ok;
}

// Returns whether something was there to remove; a field that is already empty does not count. The
// flags for the objects themselves stay set, so an object emptied here is still written, without
// those entries.
bool HeaderModel::Remove(std::uint16_t stream, std::u16string_view name) {
    // The five fields belong to stream 0. For another stream, "Title" is an ordinary record name
    // and is compared exactly.
    const int field = stream == 0 ? ContentDescriptionIndex(name) : -1;
    bool removed = false;
    if (field >= 0 && fields_[field].size > 0) {
        fields_[field] = {};
        removed = true;
    }
    auto copy = [&](const Record& r) {
        if (stream == 0)
            return IsStream0Copy(r, name, field >= 0);
        return r.stream == stream && NameEquals(r.name.data, r.name.size, name);
    };
    for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_}) {
        if (std::erase_if(*list, copy) > 0)
            removed = true;
    }
    return removed;
}

// Copies the named attributes and the presence of each object, so that Restore can undo later
// edits. The copies own their bytes and do not depend on the model or the header buffer.
void HeaderModel::CaptureNamed(const std::vector<std::u16string>& names, Capture* capture) const {
    Capture& c = *capture;
    c.names = names;
    c.entries.clear();
    c.contentDescription = contentDescription_;
    c.extendedContentDescription = extended_;
    c.metadata = metadata_;
    c.metadataLibrary = library_;
    // The same condition as in Build, so it records whether a Header Extension would be written at
    // this moment.
    c.headerExtension = extension_ || metadata_ || library_;
    // Marking the fields first means that a name listed twice still gives one entry.
    bool field[5] = {};
    for (const std::u16string& name : names) {
        if (const int i = ContentDescriptionIndex(name); i >= 0)
            field[i] = true;
    }
    for (int i = 0; i < 5; ++i) {
        if (!field[i])
            continue;
        // An empty field is captured too, with a value of size 0.
        CapturedAttribute a;
        a.place = Place::ContentDescription;
        a.index = static_cast<std::size_t>(i);
        a.name = StoredName(kContentDescriptionNames[i]);
        a.typeCode = DiskCode(Type::String);
        a.value.assign(fields_[i].data, fields_[i].data + fields_[i].size);
        c.entries.push_back(std::move(a));
    }
    for (auto [list, place] : {std::pair{&extendedRecords_, Place::ExtendedContentDescription},
                               std::pair{&metadataRecords_, Place::Metadata},
                               std::pair{&libraryRecords_, Place::MetadataLibrary}}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Record& r = (*list)[i];
            if (!IsCopyOfAny(r, names))
                continue;
            CapturedAttribute a;
            a.place = place;
            // The position in the whole list, counting records that are not captured. Restore
            // needs this position, and also the ascending order in which the entries are added
            // here.
            a.index = i;
            a.stream = r.stream;
            a.language = r.language;
            a.name.assign(r.name.data, r.name.data + r.name.size);
            a.typeCode = r.diskType;
            a.value.assign(r.value.data, r.value.data + r.value.size);
            c.entries.push_back(std::move(a));
        }
    }
}

// Puts the captured names back as they were and leaves attributes with other names alone. A name
// with no entries in the capture ends up absent, which undoes a write that created it.
Result HeaderModel::Restore(const Capture& capture) {
    // Everything is checked before the model changes.
    std::size_t count[4] = {};
    for (auto [list, place] : {std::pair{&extendedRecords_, Place::ExtendedContentDescription},
                               std::pair{&metadataRecords_, Place::Metadata},
                               std::pair{&libraryRecords_, Place::MetadataLibrary}}) {
        // Counts the records that will remain once the copies are erased. The array is indexed by
        // Place, so the values of Place must lie in 0 to 3.
        for (const Record& r : *list)
            count[static_cast<int>(place)] += !IsCopyOfAny(r, capture.names);
    }
    for (const CapturedAttribute& a : capture.entries) {
        if (a.unread != 0)
            return Result::Unsupported; // a value read in part is never written back
        // These two places store the value's length in 16 bits, the other two in 32.
        const bool shortValue =
            a.place == Place::ContentDescription || a.place == Place::ExtendedContentDescription;
        if (a.name.size() > kMaxShortValue || (shortValue && a.value.size() > kMaxShortValue) ||
            a.value.size() > UINT32_MAX)
            return Result::TooLarge;
        // Fields have five fixed slots and take no part in the record counts.
        if (a.place == Place::ContentDescription) {
            if (a.index >= 5)
                return Result::Unsupported;
            continue;
        }
        // A descriptor has no stream field, so EmitRecords could not write the number.
        if (a.place == Place::ExtendedContentDescription && a.stream != 0)
            return Result::Unsupported;
        // With 65,535 records of which one is a copy, 65,534 remain: one captured entry fits and a
        // second is refused.
        if (++count[static_cast<int>(a.place)] > kMaxCount)
            return Result::TooLarge;
    }

    // Erases what is there now under these names, including records written since the capture, so
    // the entries put back do not become duplicates.
    for (auto* list : {&extendedRecords_, &metadataRecords_, &libraryRecords_})
        std::erase_if(*list, [&](const Record& r) { return IsCopyOfAny(r, capture.names); });
    for (const std::u16string& name : capture.names) {
        if (const int i = ContentDescriptionIndex(name); i >= 0)
            fields_[i] = {};
    }
    // Entries come in the order of their lists, so each goes in where it was among those
    // already back.
    for (const CapturedAttribute& a : capture.entries) {
        // Copied into owned_, so the capture may be destroyed after this call.
        const Bytes value = Own(a.value.data(), a.value.size());
        if (a.place == Place::ContentDescription) {
            fields_[a.index] = value;
            continue;
        }
        std::vector<Record>& list = a.place == Place::ExtendedContentDescription ? extendedRecords_
                                    : a.place == Place::Metadata                 ? metadataRecords_
                                                                                 : libraryRecords_;
        Record r{a.language, a.stream, Own(a.name.data(), a.name.size()), a.typeCode, value, false};
        // With A, T, B captured for T at index 1, erasing leaves A, B and inserting at 1 gives A,
        // T, B again. The minimum puts the record at the end if the list has become shorter than
        // the index.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(a.index, list.size())), r);
    }

    // An object that the write made is left out again when nothing is left in it.
    bool fields = false;
    for (const Bytes& f : fields_)
        fields = fields || f.size > 0;
    contentDescription_ = fields || capture.contentDescription;
    extended_ = !extendedRecords_.empty() || capture.extendedContentDescription;
    metadata_ = !metadataRecords_.empty() || capture.metadata;
    library_ = !libraryRecords_.empty() || capture.metadataLibrary;
    // Metadata and library contents need no mention here, since Build writes the extension
    // whenever either flag is set.
    extension_ = capture.headerExtension || ExtensionHoldsOthers();
    return Result::Ok;
}

// Looks at the original header for nested objects besides the recorded Metadata and Metadata
// Library objects and padding. Build would lose such objects if the extension were left out.
bool HeaderModel::ExtensionHoldsOthers() const {
    if (!layout_.headerExtension.present())
        return false;
    const ObjectRef& he = layout_.headerExtension;
    bool others = false;
    WalkChildren(header_, he.offset + kHeaderExtensionFixed, he.offset + he.size,
                 [&](const ChildObject& c) {
                     // The offset of an object that was not found is kAbsent, which matches no
                     // child.
                     others = others || (c.offset != layout_.metadata.offset &&
                                         c.offset != layout_.metadataLibrary.offset &&
                                         !GuidAt(c.head, kPaddingGuid));
                     return Result::Ok;
                 });
    return others;
}

// The five lengths come first and then the five values, in the same order, as
// ContentDescriptionField expects. Loaded lengths were 16-bit already, and SetString and Restore
// refuse longer ones, so the casts lose nothing.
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
    // The size is written before the records, so it must equal what the loop below appends. A
    // 4-byte name with a 6-byte value takes 16 bytes as a descriptor, which has three 16-bit
    // fields, and 22 in the other form, with four 16-bit fields and a 32-bit one.
    std::uint64_t size = kRecordListFixed;
    for (const Record& r : records) {
        size +=
            r.name.size + r.value.size +
            (place == Place::ExtendedContentDescription ? kDescriptorFixed : kMetadataRecordFixed);
    }
    Append(out, guid);
    Append64(out, size);
    // Stays within 16 bits because loaded counts were 16-bit and both SetString and Restore stop
    // at kMaxCount.
    Append16(out, static_cast<std::uint16_t>(records.size()));
    for (const Record& r : records) {
        // The field order has to mirror WalkRecords. A descriptor holds neither language nor
        // stream, and its name comes before the type; in the other form the fixed fields come
        // first.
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

// Appends one Header Extension to out, reusing the original's first bytes when there was one.
// Nested objects keep their order, edited ones are written in their old places, new ones go last
// and padding is dropped. After TooLarge, out holds an unfinished object.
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
    // A placeholder for the data size, which is known only after the nested objects have been
    // written.
    Append32(out, 0);
    if (layout_.headerExtension.present()) {
        const ObjectRef& he = layout_.headerExtension;
        WalkChildren(header_, he.offset + kHeaderExtensionFixed, he.offset + he.size,
                     [&](const ChildObject& c) {
                         // The recorded offset identifies the object that the records came from.
                         // When its flag is off, nothing is written and the object disappears.
                         if (c.offset == layout_.metadata.offset) {
                             if (metadata_)
                                 EmitRecords(out, kMetadataGuid, Place::Metadata, metadataRecords_);
                         } else if (c.offset == layout_.metadataLibrary.offset) {
                             if (library_)
                                 EmitRecords(out, kMetadataLibraryGuid, Place::MetadataLibrary,
                                             libraryRecords_);
                         } else if (!GuidAt(c.head, kPaddingGuid))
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
    // The pointer is taken from out again here because the appends above may have moved its
    // buffer; start is an index and stays valid.
    SetLe64(out.data() + start + kObjectSizeOffset, size);
    SetLe32(out.data() + start + kHeaderExtensionDataSizeOffset,
            static_cast<std::uint32_t>(size - kHeaderExtensionFixed));
    return Result::Ok;
}

// Writes the header without padding and returns in filePropertiesAt where each File Properties
// object starts in the new bytes, for FinishHeader to adjust. Both outputs are cleared first, and
// their contents count only when the result is Ok.
Result HeaderModel::Build(std::vector<std::uint8_t>* outp,
                          std::vector<std::size_t>* filePropertiesAt) const {
    std::vector<std::uint8_t>& out = *outp;
    out.clear();
    out.reserve(layout_.headerSize + 256);
    filePropertiesAt->clear();
    Append(out, kHeaderGuid);
    // Size and child count are placeholders, set at the end. The two bytes after them are the
    // values that ParseHeader insists on.
    Append64(out, 0);
    Append32(out, 0);
    out.push_back(0x01);
    out.push_back(0x02);
    std::uint64_t count = 0;
    // Metadata and Metadata Library objects are nested in the extension, so either one forces it
    // to be written.
    const bool extension = extension_ || metadata_ || library_;
    const Result r =
        WalkChildren(header_, kHeaderObjectFixed, layout_.headerSize, [&](const ChildObject& c) {
            if (GuidAt(c.head, kPaddingGuid))
                return Result::Ok;
            // Objects that the model no longer has are skipped before the count goes up, since the
            // stored count must equal the children written.
            if ((c.offset == layout_.contentDescription.offset && !contentDescription_) ||
                (c.offset == layout_.extendedContentDescription.offset && !extended_) ||
                (c.offset == layout_.headerExtension.offset && !extension))
                return Result::Ok;
            ++count;
            if (c.offset == layout_.contentDescription.offset) {
                EmitContentDescription(out);
            } else if (c.offset == layout_.extendedContentDescription.offset) {
                EmitRecords(out, kExtendedContentDescriptionGuid, Place::ExtendedContentDescription,
                            extendedRecords_);
            } else if (c.offset == layout_.headerExtension.offset) {
                // Passes on TooLarge, which ends the walk and becomes the result of Build.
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
    // Objects that the original did not have are appended after its children; the walk above had
    // no place for them.
    if (contentDescription_ && !layout_.contentDescription.present()) {
        EmitContentDescription(out);
        ++count;
    }
    if (extended_ && !layout_.extendedContentDescription.present()) {
        EmitRecords(out, kExtendedContentDescriptionGuid, Place::ExtendedContentDescription,
                    extendedRecords_);
        ++count;
    }
    if (extension && !layout_.headerExtension.present()) {
        const Result added = EmitHeaderExtension(out);
        if (added != Result::Ok)
            return added;
        ++count;
    }
    // Stops one short of the 32-bit limit, which leaves room for the padding object that
    // FinishHeader may add to the count.
    if (count >= UINT32_MAX)
        return Result::TooLarge;
    SetLe64(out.data() + kObjectSizeOffset, out.size());
    SetLe32(out.data() + kHeaderChildCountOffset, static_cast<std::uint32_t>(count));
    return Result::Ok;
}

// Returns the full header size including padding, although only the padding object's 24 bytes of
// GUID and size are appended. For 1000 bytes and a paddingSize of 500 the vector ends with 1024
// bytes and the result is 1500. A nonzero paddingSize covers those 24 bytes and so must be at
// least 24.
std::uint64_t FinishHeader(std::vector<std::uint8_t>& header,
                           const std::vector<std::size_t>& filePropertiesAt,
                           std::uint64_t paddingSize, std::uint64_t oldHeaderSize) {
    std::uint64_t size = header.size();
    if (paddingSize > 0) {
        Append(header, kPaddingGuid);
        Append64(header, paddingSize);
        // The padding object is one more child, and ParseHeader requires the count to match.
        SetLe32(header.data() + kHeaderChildCountOffset,
                Le32(header.data() + kHeaderChildCountOffset) + 1);
        size += paddingSize;
    }
    SetLe64(header.data() + kObjectSizeOffset, size);
    // The file grows or shrinks by what the header does: the field moves by as much, so that a
    // field that matched the file still does and one that did not (a file cut short) keeps its
    // difference. Clamped at the ends of its range instead of wrapping.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Build's offsets still hold because the padding was added at the end. With an old header of
    // 1200 bytes and a new one of 1500, a stored 10,000 becomes 10,300.
    for (std::size_t at : filePropertiesAt) {
        std::uint8_t* field = header.data() + at + kFileSizeOffset;
        const std::uint64_t stored = Le64(field);
        std::uint64_t moved;
        if (size >= oldHeaderSize) {
            const std::uint64_t grown = size - oldHeaderSize;
            moved = stored > kMax - grown ? kMax : stored + grown;
        } else {
            const std::uint64_t shrunk = oldHeaderSize - size;
            // A stored size of 100 with a header that shrank by 300 gives 0.
            moved = stored < shrunk ? 0 : stored - shrunk;
        }
        SetLe64(field, moved);
    }
    return size;
}

} // namespace asf::detail
