// Monkey's Audio, WavPack, Musepack and TrueAudio files through the APE layer of
// platform/ape: the window's attribute names mapped onto the APE tag's keys, and the layer's
// outcomes onto the tag layer's.
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/ape/ape.h"
#include "platform/id3/id3.h"
#include "platform/text/ascii.h"
#include "tags/builtin_formats.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"
#include "tags/picture.h"

namespace {

constexpr char kDuration[] = "Duration";
constexpr char kBitrate[] = "Bitrate";

// The field of a window attribute name; both track names reach Track. kTagFields lists the
// seven fields in ape::Field's order.
std::optional<ape::Field> ApeFieldNamed(std::string_view name) {
    if (name == kTrackNumberAttribute)
        return ape::Field::Track;
    for (int i = 0; i < ape::kFieldCount; ++i)
        if (name == kTagFields[i].attribute)
            return static_cast<ape::Field>(i);
    return std::nullopt;
}

std::string DecimalText(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// The seven fields' texts as the window shows them: an ID3v1 genre number by its name.
std::array<std::string, ape::kFieldCount> ShownTexts(const ape::Contents& contents) {
    std::array<std::string, ape::kFieldCount> shown = ape::ShownFields(contents);
    std::string& genre = shown[static_cast<std::size_t>(ape::Field::Genre)];
    if (!contents.hasApe) {
        const int number = id3::GenreNumber(genre);
        if (number >= 0 && number < kGenreCount)
            genre = kGenreTable[number];
    }
    return shown;
}

std::string TextNamed(std::string_view name, const ape::Contents& contents) {
    if (name == kDuration)
        return DecimalText(contents.audio.duration100ns);
    if (name == kBitrate)
        return contents.audio.bitrate != 0 ? DecimalText(contents.audio.bitrate) : std::string();
    const std::optional<ape::Field> field = ApeFieldNamed(name);
    if (!field)
        return std::string();
    return ShownTexts(contents)[static_cast<std::size_t>(*field)];
}

TagStatus StatusOf(ape::Result r) {
    switch (r) {
    case ape::Result::Ok:
        return TagStatus::Ok;
    case ape::Result::OpenFailed:
        return TagStatus::OpenFailed;
    case ape::Result::NotApe:
        return TagStatus::UnsupportedFormat;
    case ape::Result::Malformed:
        return TagStatus::Malformed;
    case ape::Result::Unsupported:
        return TagStatus::Unsupported;
    case ape::Result::InUse:
        return TagStatus::InUse;
    case ape::Result::NotRegularFile:
        return TagStatus::NotRegularFile;
    case ape::Result::FileChanged:
        return TagStatus::FileChanged;
    case ape::Result::WriteFailed:
        return TagStatus::WriteFailed;
    case ape::Result::Damaged:
        return TagStatus::Damaged;
    case ape::Result::HardLinked:
        return TagStatus::HardLinked;
    case ape::Result::OwnerNotKept:
        return TagStatus::OwnerNotKept;
    case ape::Result::AttributesNotKept:
        return TagStatus::AttributesNotKept;
    case ape::Result::TooLarge:
        return TagStatus::TooLarge;
    }
    return TagStatus::WriteFailed;
}

TagResult From(const ape::Status& s) {
    return {StatusOf(s.result), s.text, s.systemError};
}

AudioInfo ShownAudio(const ape::AudioDetails& in) {
    AudioInfo out;
    out.fileSize = in.fileSize;
    out.hasDuration = in.duration100ns != 0;
    out.duration100ns = in.duration100ns;
    out.bitrate = in.bitrate;
    out.frequency = in.sampleRate;
    out.channels = in.channels;
    if (in.channels > 2) // the window names one and two channels itself
        out.mode = std::to_string(in.channels) + " channels";
    out.bitsPerSample = in.bitsPerSample;
    out.codec = ape::CodecName(in.codec);
    return out;
}

ape::WriteOptions OptionsWith(safe_write::FileOps* ops) {
    ape::WriteOptions options;
    options.genreNames = kGenreTable;
    options.genreCount = kGenreCount;
    options.ops = ops;
    return options;
}

const char* ItemType(ape::ItemKind kind) {
    switch (kind) {
    case ape::ItemKind::Text:
        return "UTF-8";
    case ape::ItemKind::Binary:
        return "BINARY";
    case ape::ItemKind::Link:
        return "LINK";
    case ape::ItemKind::Reserved:
        break;
    }
    return "RESERVED";
}

// The keys of the picture items by picture type (0 to 20), as other programs name them; matched
// in any ASCII case.
constexpr const char* kPictureKeys[kPictureTypeCount] = {
    "Cover Art (Other)",
    "Cover Art (Icon)",
    "Cover Art (Other Icon)",
    "Cover Art (Front)",
    "Cover Art (Back)",
    "Cover Art (Leaflet)",
    "Cover Art (Media)",
    "Cover Art (Lead Artist)",
    "Cover Art (Artist)",
    "Cover Art (Conductor)",
    "Cover Art (Band)",
    "Cover Art (Composer)",
    "Cover Art (Lyricist)",
    "Cover Art (Recording Location)",
    "Cover Art (During Recording)",
    "Cover Art (During Performance)",
    "Cover Art (Video Capture)",
    "Cover Art (Fish)",
    "Cover Art (Illustration)",
    "Cover Art (Band Logotype)",
    "Cover Art (Publisher Logotype)",
};

constexpr std::uint32_t kBinaryFlags = static_cast<std::uint32_t>(ape::ItemKind::Binary) << 1;

// The picture type of a binary item by its key; -1 for an item that is no picture.
int PictureTypeOf(const ape::Item& item) {
    if (item.kind() != ape::ItemKind::Binary)
        return -1;
    for (int type = 0; type < kPictureTypeCount; ++type)
        if (text::EqualsNoCase(item.key, kPictureKeys[type]))
            return type;
    return -1;
}

// A picture item's value is a file name (the description), NUL, the image; a value without an
// image after its first NUL but with one at its start has no name. The offset of the image in
// the value (of which bytes are at hand).
std::size_t ImageStart(const std::uint8_t* value, std::size_t bytes) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(value, 0, bytes));
    if (nul == nullptr)
        return 0;
    const std::size_t after = static_cast<std::size_t>(nul - value) + 1;
    if (ImageMimeType(value + after, bytes - after) == nullptr &&
        ImageMimeType(value, bytes) != nullptr)
        return 0;
    return after;
}

// A picture item as the tag layer shows it, from the value's first bytes.
PictureInfo PictureOf(const ape::Item& item) {
    PictureInfo info;
    info.type = PictureTypeOf(item);
    const std::uint8_t* v = item.value.data();
    const std::size_t start = ImageStart(v, item.value.size());
    if (start > 0)
        info.description.assign(reinterpret_cast<const char*>(v), start - 1);
    if (const char* mime = ImageMimeType(v + start, item.value.size() - start))
        info.mime = mime;
    info.size = item.valueSize - start;
    return info;
}

struct ApeCapture : FormatCapture {
    ape::TagRegion region;
    std::size_t Bytes() const override { return region.bytes.size(); }
};

class ApeFormat final : public FileFormat {
public:
    const char* Name() const override { return "APE"; }

    bool NameSuggests(std::string_view path) const override {
        for (const std::string_view ending : {".ape", ".wv", ".mpc", ".tta"}) {
            if (text::EndsWithNoCase(path, ending))
                return true;
        }
        return false;
    }

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (!s.ok())
            return From(s);
        *text = TextNamed(name, contents);
        if (text->empty())
            return TagFailure(TagStatus::NotFound);
        return From(s);
    }

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (!s.ok())
            return From(s);
        const std::array<std::string, ape::kFieldCount> shown = ShownTexts(contents);
        for (int i = 0; i < ape::kFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = shown[static_cast<std::size_t>(i)];
        for (int i = ape::kFieldCount; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = TextNamed(kTagFields[i].attribute, contents);
        row->audio = ShownAudio(contents.audio);
        return From(s);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        ape::Changes changes;
        for (const auto& [name, value] : values) {
            if (name == kDuration || name == kBitrate)
                return TagFailure(TagStatus::ReadOnly);
            const std::optional<ape::Field> field = ApeFieldNamed(name);
            if (!field)
                return {TagStatus::Unsupported,
                        "an APE-tagged file has no such field, so it is not written", 0};
            changes.emplace_back(*field, value);
        }
        return From(ape::Write(path, changes, OptionsWith(ops)));
    }

    // Every APE item in the tag's order (place "APE", the key as stored, its type: UTF-8,
    // BINARY, LINK), then the fields of an ID3v1 tag (place "ID3v1", the window's names).
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents);
        if (!s.ok())
            return From(s);
        for (const ape::Item& item : contents.items) {
            ListedAttribute listed;
            listed.place = "APE";
            listed.name = item.key;
            listed.type = ItemType(item.kind());
            if (item.kind() == ape::ItemKind::Text || item.kind() == ape::ItemKind::Link) {
                listed.text = ape::JoinedText(item);
            } else {
                listed.kind = ListedAttribute::Kind::Bytes;
                listed.bytes = item.value;
            }
            attributes->push_back(std::move(listed));
        }
        if (contents.hasV1) {
            ape::Contents v1Only;
            v1Only.hasV1 = true;
            v1Only.v1 = contents.v1;
            const std::array<std::string, ape::kFieldCount> v1 = ShownTexts(v1Only);
            for (int i = 0; i < ape::kFieldCount; ++i) {
                if (v1[static_cast<std::size_t>(i)].empty())
                    continue;
                ListedAttribute listed;
                listed.place = "ID3v1";
                listed.name = kTagFields[i].attribute;
                listed.type = "STRING";
                listed.text = v1[static_cast<std::size_t>(i)];
                attributes->push_back(std::move(listed));
            }
        }
        return From(s);
    }

    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (s.ok())
            details->audio = ShownAudio(contents.audio);
        return From(s);
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        auto captured = std::make_shared<ApeCapture>();
        const ape::Status s = ape::CaptureTagRegion(path, &captured->region);
        if (s.ok())
            *capture = std::move(captured);
        return From(s);
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        return From(ape::RestoreTagRegion(
            path, static_cast<const ApeCapture&>(capture).region,
            [&](const struct stat& st) { return StampOfStatus(st) == expected; }, ops));
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        return From(ape::Remove(path, OptionsWith(ops)));
    }

    // The binary items of the picture keys, in the tag's order; only their first bytes read.
    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        for (const ape::Item& item : contents.items)
            if (PictureTypeOf(item) >= 0)
                pictures->push_back(PictureOf(item));
        return From(s);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents);
        if (!s.ok())
            return From(s);
        for (const ape::Item& item : contents.items) {
            if (PictureTypeOf(item) < 0 || index-- != 0)
                continue;
            const PictureInfo info = PictureOf(item);
            const auto image =
                item.value.begin() + static_cast<std::ptrdiff_t>(item.value.size() - info.size);
            *picture = {info.type, info.mime, info.description,
                        std::vector<std::uint8_t>(image, item.value.end())};
            return From(s);
        }
        return TagFailure(TagStatus::NotFound);
    }

    // The key names the type, and a tag holds one item of a key: a picture replaces the one of
    // its type (whatever its description) in its place, and any further item of that key goes.
    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        return From(ape::EditItems(
            path,
            [&](std::vector<ape::Item>* items) -> ape::Status {
                if (picture.type >= kPictureTypeCount)
                    return {ape::Result::Unsupported,
                            "an APE tag names the picture types 0 to 20 only; nothing was written",
                            0};
                if (picture.description.find('\0') != std::string::npos)
                    return {ape::Result::Unsupported,
                            "an APE picture's description cannot hold a NUL; nothing was written",
                            0};
                ape::Item item;
                item.key = kPictureKeys[picture.type];
                item.flags = kBinaryFlags;
                // Reserved whole: one allocation for a picture of megabytes.
                item.value.reserve(picture.description.size() + 1 + picture.bytes.size());
                item.value.assign(picture.description.begin(), picture.description.end());
                item.value.push_back(0);
                item.value.insert(item.value.end(), picture.bytes.begin(), picture.bytes.end());
                bool placed = false;
                std::vector<ape::Item> out;
                for (ape::Item& old : *items) {
                    if (PictureTypeOf(old) != picture.type) {
                        out.push_back(std::move(old));
                    } else if (!placed) {
                        placed = true;
                        item.key = old.key;
                        out.push_back(std::move(item));
                    }
                }
                if (!placed)
                    out.push_back(std::move(item));
                *items = std::move(out);
                return {};
            },
            OptionsWith(ops)));
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        bool found = index == kAllPictures;
        const TagResult r = From(ape::EditItems(
            path,
            [&](std::vector<ape::Item>* items) {
                std::vector<ape::Item> out;
                std::size_t at = 0;
                for (ape::Item& item : *items) {
                    const bool picture = PictureTypeOf(item) >= 0;
                    if (picture && (index == kAllPictures || at == index))
                        found = true;
                    else
                        out.push_back(std::move(item));
                    at += picture ? 1 : 0;
                }
                *items = std::move(out);
                return ape::Status{};
            },
            OptionsWith(ops)));
        return r.Ok() && !found ? TagFailure(TagStatus::NotFound) : r;
    }
};

} // namespace

FileFormat& ApeFileFormat() {
    static ApeFormat format;
    return format;
}
