// WM/Picture values parsed and built, and the picture list edited as a capture of the name's
// attributes put back changed (MetadataEditor::RestoreAttributes), so that every other
// attribute and object stays as it is.
#include "platform/asf/pictures.h"

#include <cstdint>
#include <limits>

#include "platform/asf/asf_format.h"
#include "platform/asf/header_parser.h"
#include "platform/asf/text.h"

namespace asf {

namespace {

using namespace detail;

constexpr std::uint16_t kBytesCode = DiskCode(Type::Binary); // the bytes type, as stored
constexpr std::size_t kMaxShortValue = 0xFFFF;
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// A picture's value parsed: the type, texts and where its data lies; false when it does not
// parse. The value may hold its head only, the rest unread.
struct Parsed {
    PictureInfo info;
    std::size_t dataAt = 0;
};

bool Parse(const CapturedAttribute& a, Parsed* p) {
    const std::vector<std::uint8_t>& v = a.value;
    PictureHead head;
    if (a.typeCode != kBytesCode || !ParsePictureHead(v.data(), v.size(), &head))
        return false;
    p->dataAt = head.size;
    if (v.size() + a.unread - p->dataAt < head.length)
        return false;
    p->info.type = v[0];
    p->info.mime = Utf16LeToUtf8(v.data() + 5, head.mimeEnd - 5);
    p->info.description =
        Utf16LeToUtf8(v.data() + head.mimeEnd + 2, head.descriptionEnd - head.mimeEnd - 2);
    p->info.size = head.length;
    p->info.place = a.place;
    return true;
}

std::vector<std::uint8_t> StoredValue(const PictureData& picture) {
    // Reserved whole: one allocation for a picture of megabytes (and no reallocation path, on
    // which GCC 12 sees a false out-of-bounds copy).
    std::vector<std::uint8_t> v;
    v.reserve(5 + 2 * (picture.mime.size() + picture.description.size() + 2) + picture.data.size());
    v.push_back(static_cast<std::uint8_t>(picture.type));
    Append32(v, static_cast<std::uint32_t>(picture.data.size()));
    for (const std::string* text : {&picture.mime, &picture.description}) {
        const std::vector<std::uint8_t> stored = Utf8ToStoredString(*text);
        v.insert(v.end(), stored.begin(), stored.end());
    }
    v.insert(v.end(), picture.data.begin(), picture.data.end());
    return v;
}

// The WM/Picture attributes of the open header (pictures or not), and which of them are
// pictures: parsed, with their positions in the capture's entries.
struct Listing {
    Capture capture;
    std::vector<std::size_t> at;
    std::vector<Parsed> parsed;
};

Result Listed(const MetadataEditor& editor, Listing* listing) {
    const Result r = editor.CaptureAttributes({kPictureName}, &listing->capture);
    if (r != Result::Ok)
        return r;
    for (std::size_t i = 0; i < listing->capture.entries.size(); ++i) {
        Parsed p;
        if (Parse(listing->capture.entries[i], &p)) {
            listing->at.push_back(i);
            listing->parsed.push_back(std::move(p));
        }
    }
    return Result::Ok;
}

// Drops the entries marked, and puts the rest back.
Result Restored(MetadataEditor& editor, Capture capture, const std::vector<bool>& dropped) {
    std::vector<CapturedAttribute> kept;
    for (std::size_t i = 0; i < capture.entries.size(); ++i) {
        if (i >= dropped.size() || !dropped[i])
            kept.push_back(std::move(capture.entries[i]));
    }
    capture.entries = std::move(kept);
    return editor.RestoreAttributes(capture);
}

CapturedAttribute NewEntry(std::vector<std::uint8_t> value) {
    CapturedAttribute a;
    a.place =
        value.size() > kMaxShortValue ? Place::MetadataLibrary : Place::ExtendedContentDescription;
    a.index = kAll; // after the others
    const std::vector<std::uint8_t> name = Utf8ToStoredString("WM/Picture");
    a.name = name;
    a.typeCode = kBytesCode;
    a.value = std::move(value);
    return a;
}

} // namespace

Result ListPictures(const MetadataEditor& editor, std::vector<PictureInfo>* pictures) {
    pictures->clear();
    Listing l;
    const Result r = Listed(editor, &l);
    for (Parsed& p : l.parsed)
        pictures->push_back(std::move(p.info));
    return r;
}

Result ReadPicture(const MetadataEditor& editor, std::size_t index, PictureData* picture) {
    *picture = PictureData();
    Listing l;
    const Result r = Listed(editor, &l);
    if (r != Result::Ok)
        return r;
    if (index >= l.parsed.size())
        return Result::NotFound;
    const Parsed& p = l.parsed[index];
    CapturedAttribute& entry = l.capture.entries[l.at[index]];
    const Result read = editor.ReadRest(&entry); // this picture's data only
    if (read != Result::Ok)
        return read;
    const std::vector<std::uint8_t>& v = entry.value;
    picture->type = p.info.type;
    picture->mime = p.info.mime;
    picture->description = p.info.description;
    picture->data.assign(v.begin() + static_cast<std::ptrdiff_t>(p.dataAt),
                         v.begin() + static_cast<std::ptrdiff_t>(p.dataAt + p.info.size));
    return Result::Ok;
}

Result SetPicture(MetadataEditor& editor, const PictureData& picture) {
    if (picture.data.size() > UINT32_MAX - 1024)
        return Result::TooLarge;
    Listing l;
    const Result r = Listed(editor, &l);
    if (r != Result::Ok)
        return r;
    std::vector<std::uint8_t> value = StoredValue(picture);
    std::vector<bool> dropped(l.capture.entries.size(), false);
    bool placed = false;
    for (std::size_t k = 0; k < l.parsed.size(); ++k) {
        if (l.parsed[k].info.type != picture.type ||
            l.parsed[k].info.description != picture.description)
            continue;
        CapturedAttribute& entry = l.capture.entries[l.at[k]];
        if (placed ||
            (entry.place == Place::ExtendedContentDescription && value.size() > kMaxShortValue)) {
            dropped[l.at[k]] = true;
            continue;
        }
        entry.value = value;
        placed = true;
    }
    if (!placed)
        l.capture.entries.push_back(NewEntry(std::move(value)));
    return Restored(editor, std::move(l.capture), dropped);
}

Result RemovePicture(MetadataEditor& editor, std::size_t index) {
    Listing l;
    const Result r = Listed(editor, &l);
    if (r != Result::Ok)
        return r;
    if (l.parsed.empty() || (index != kAll && index >= l.parsed.size()))
        return Result::NotFound;
    std::vector<bool> dropped(l.capture.entries.size(), false);
    for (std::size_t k = 0; k < l.parsed.size(); ++k) {
        if (index == kAll || index == k)
            dropped[l.at[k]] = true;
    }
    return Restored(editor, std::move(l.capture), dropped);
}

} // namespace asf
