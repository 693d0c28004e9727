// MP4 audio files (.m4a, .m4b, .mp4) through platform/mp4: the window's attribute names mapped
// onto the item list's fields, and the layer's outcomes onto the tag layer's.
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/mp4/mp4.h"
#include "platform/text/ascii.h"
#include "tags/builtin_formats.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"
#include "tags/picture.h"

namespace {

struct NamedField {
    const char* attribute;
    mp4::Field field;
};

// The window's attribute names of the fields; both track names reach trkn.
constexpr NamedField kNamedFields[] = {
    {"Title", mp4::Field::Title},
    {"Author", mp4::Field::Artist},
    {"WM/AlbumTitle", mp4::Field::Album},
    {"WM/Year", mp4::Field::Year},
    {"Description", mp4::Field::Comment},
    {kLegacyTrackAttribute, mp4::Field::Track},
    {kTrackNumberAttribute, mp4::Field::Track},
    {"WM/Genre", mp4::Field::Genre},
};
constexpr char kDuration[] = "Duration";
constexpr char kBitrate[] = "Bitrate";
constexpr mp4::GenreNames kGenres{kGenreTable, kGenreCount};

std::optional<mp4::Field> FieldNamed(std::string_view name) {
    for (const NamedField& named : kNamedFields)
        if (name == named.attribute)
            return named.field;
    return std::nullopt;
}

std::string Decimal(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string TextOf(std::string_view name, const std::vector<mp4::Item>& items,
                   const mp4::AudioInfo& info) {
    if (name == kDuration)
        return Decimal(info.duration100ns);
    if (name == kBitrate)
        return info.bitrate != 0 ? Decimal(info.bitrate) : std::string();
    const std::optional<mp4::Field> field = FieldNamed(name);
    return field ? mp4::FieldText(items, *field, kGenres) : std::string();
}

TagStatus StatusOf(mp4::Result r) {
    switch (r) {
    case mp4::Result::Ok:
        return TagStatus::Ok;
    case mp4::Result::OpenFailed:
        return TagStatus::OpenFailed;
    case mp4::Result::NotMp4:
        return TagStatus::UnsupportedFormat;
    case mp4::Result::Malformed:
        return TagStatus::Malformed;
    case mp4::Result::Unsupported:
        return TagStatus::Unsupported;
    case mp4::Result::TooLarge:
        return TagStatus::TooLarge;
    case mp4::Result::InUse:
        return TagStatus::InUse;
    case mp4::Result::NotRegularFile:
        return TagStatus::NotRegularFile;
    case mp4::Result::FileChanged:
        return TagStatus::FileChanged;
    case mp4::Result::WriteFailed:
        return TagStatus::WriteFailed;
    case mp4::Result::Damaged:
        return TagStatus::Damaged;
    case mp4::Result::HardLinked:
        return TagStatus::HardLinked;
    case mp4::Result::OwnerNotKept:
        return TagStatus::OwnerNotKept;
    case mp4::Result::AttributesNotKept:
        return TagStatus::AttributesNotKept;
    }
    return TagStatus::WriteFailed;
}

// The layer's outcome in the tag layer's terms, worded by the layer (its reason when it gave
// one).
TagResult From(mp4::Result r, const char* why, int error) {
    if (r == mp4::Result::Ok)
        return {TagStatus::Ok, "", 0};
    return {StatusOf(r), why != nullptr ? why : mp4::ResultText(r), error};
}

AudioInfo ShownAudio(const mp4::AudioInfo& in) {
    AudioInfo out;
    out.fileSize = in.fileSize;
    out.hasDuration = true;
    out.duration100ns = in.duration100ns;
    out.bitrate = in.bitrate;
    out.frequency = in.sampleRate;
    out.channels = in.channels;
    out.bitsPerSample = in.bitsPerSample;
    out.codec = in.codec;
    return out;
}

TagResult Write(const std::string& path, const mp4::Changes& changes, safe_write::FileOps* ops) {
    mp4::WriteOptions options;
    options.genres = kGenres;
    options.ops = ops;
    const char* why = nullptr;
    int error = 0;
    const mp4::Result r = mp4::Write(path, changes, options, &why, &error);
    return From(r, why, error);
}

// The items and audio details; without covers, the pictures' bytes are not read beyond their
// start (a row, a field's text, a listing).
TagResult ReadItems(const std::string& path, std::vector<mp4::Item>* items, mp4::AudioInfo* info,
                    bool covers = true) {
    const char* why = nullptr;
    int error = 0;
    const mp4::Result r = mp4::Read(path, items, info, &why, &error, covers);
    return From(r, why, error);
}

struct Mp4Capture : FormatCapture {
    mp4::TagRegion region;
    std::size_t Bytes() const override { return region.list.size(); }
};

// The most item-list bytes (pictures included) of one file kept for the undo of a picture
// command.
constexpr std::size_t kMaxKeptList = std::size_t{16} << 20;

// covr's type indicators of the images it can hold.
constexpr struct {
    std::uint32_t indicator;
    const char* mime;
} kCoverTypes[] = {{13, "image/jpeg"}, {14, "image/png"}, {27, "image/bmp"}};

// A cover as the tag layer shows it: a front cover without description (MP4 keeps neither), its
// MIME type by the type indicator, else by the content.
PictureInfo CoverInfo(const mp4::Value& cover) {
    PictureInfo info;
    info.type = kPictureFrontCover;
    for (const auto& t : kCoverTypes)
        if (t.indicator == cover.type)
            info.mime = t.mime;
    if (info.mime.empty())
        if (const char* mime = ImageMimeType(cover.bytes.data(), cover.bytes.size()))
            info.mime = mime;
    info.size = cover.size;
    return info;
}

TagResult EditCovers(const std::string& path, const mp4::CoversEdit& edit,
                     safe_write::FileOps* ops) {
    const char* why = nullptr;
    int error = 0;
    const mp4::Result r = mp4::WriteCovers(path, edit, ops, &why, &error);
    return From(r, why, error);
}

class Mp4Format final : public FileFormat {
public:
    const char* Name() const override { return "MP4"; }

    bool NameSuggests(std::string_view path) const override {
        for (std::string_view ending : {".m4a", ".m4b", ".mp4"})
            if (path.size() >= ending.size() &&
                text::EqualsNoCase(path.substr(path.size() - ending.size()), ending))
                return true;
        return false;
    }

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        std::vector<mp4::Item> items;
        mp4::AudioInfo info;
        const TagResult r = ReadItems(path, &items, &info, false);
        if (!r.Ok())
            return r;
        *text = TextOf(name, items, info);
        return text->empty() ? TagFailure(TagStatus::NotFound) : r;
    }

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        std::vector<mp4::Item> items;
        mp4::AudioInfo info;
        const TagResult r = ReadItems(path, &items, &info, false);
        if (!r.Ok())
            return r;
        for (int i = 0; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = TextOf(kTagFields[i].attribute, items, info);
        row->audio = ShownAudio(info);
        return r;
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        mp4::Changes changes;
        for (const auto& [name, value] : values) {
            if (name == kDuration || name == kBitrate)
                return TagFailure(TagStatus::ReadOnly);
            const std::optional<mp4::Field> field = FieldNamed(name);
            if (!field)
                return {TagStatus::Unsupported,
                        "an MP4 file has no such field, so it is not written", 0};
            changes.emplace_back(*field, value);
        }
        return Write(path, changes, ops);
    }

    // Every value of every item, in the file's order: place "MP4", the item's name, the data
    // atom's type; pictures and other binary values as bytes.
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        std::vector<mp4::Item> items;
        const TagResult r = ReadItems(path, &items, nullptr);
        if (!r.Ok())
            return r;
        for (const mp4::Item& item : items) {
            for (const mp4::Value& value : item.values) {
                ListedAttribute listed;
                listed.place = "MP4";
                listed.name = item.name;
                listed.type = mp4::TypeName(value.type);
                if (!mp4::ValueText(item, value, kGenres, &listed.text)) {
                    listed.kind = ListedAttribute::Kind::Bytes;
                    listed.bytes = value.bytes;
                } else if (value.type == 21 || value.type == 22) {
                    listed.kind = ListedAttribute::Kind::Number;
                }
                attributes->push_back(std::move(listed));
            }
        }
        return r;
    }

    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        TagRow row;
        const TagResult r = ReadRow(path, &row);
        if (r.Ok())
            details->audio = *row.audio;
        return r;
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        auto captured = std::make_shared<Mp4Capture>();
        const char* why = nullptr;
        int error = 0;
        const mp4::Result r = mp4::CaptureTagRegion(path, &captured->region, &why, &error);
        if (r == mp4::Result::Ok)
            *capture = std::move(captured);
        return From(r, why, error);
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        const char* why = nullptr;
        int error = 0;
        const mp4::Result r = mp4::RestoreTagRegion(
            path, static_cast<const Mp4Capture&>(capture).region,
            [&](const struct stat& st) { return StampOfStatus(st) == expected; }, ops, &why,
            &error);
        return From(r, why, error);
    }

    // covr's data atoms, each a front cover without description; their images not read.
    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        std::vector<mp4::Item> items;
        const TagResult r = ReadItems(path, &items, nullptr, false);
        for (const mp4::Value& cover : mp4::CoversOf(items))
            pictures->push_back(CoverInfo(cover));
        return r;
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        std::vector<mp4::Item> items;
        const TagResult r = ReadItems(path, &items, nullptr);
        if (!r.Ok())
            return r;
        mp4::Covers covers = mp4::CoversOf(items);
        if (index >= covers.size())
            return TagFailure(TagStatus::NotFound);
        const PictureInfo info = CoverInfo(covers[index]);
        *picture = {info.type, info.mime, info.description, std::move(covers[index].bytes)};
        return r;
    }

    // MP4 keeps no picture type or description, and shows every cover as a front cover without
    // one: a front cover without description replaces the first cover (the one players show),
    // any other picture is added after the covers; the rest stay. GIF and WebP have no type
    // indicator in covr: refused.
    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        return EditCovers(
            path,
            [&](mp4::Covers* covers, const char** why) {
                mp4::Value cover;
                for (const auto& t : kCoverTypes)
                    if (picture.mime == t.mime)
                        cover.type = t.indicator;
                if (cover.type == 0) {
                    *why = "an MP4 file holds JPEG, PNG and BMP pictures only (covr has no type "
                           "for GIF or WebP); nothing was written";
                    return mp4::Result::Unsupported;
                }
                cover.bytes = picture.bytes;
                if (picture.type == kPictureFrontCover && picture.description.empty() &&
                    !covers->empty())
                    covers->front() = std::move(cover);
                else
                    covers->push_back(std::move(cover));
                return mp4::Result::Ok;
            },
            ops);
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        bool found = true;
        const TagResult r = EditCovers(
            path,
            [&](mp4::Covers* covers, const char**) {
                if (index == kAllPictures)
                    covers->clear();
                else if (index < covers->size())
                    covers->erase(covers->begin() + static_cast<std::ptrdiff_t>(index));
                else
                    found = false;
                return mp4::Result::Ok;
            },
            ops);
        return r.Ok() && !found ? TagFailure(TagStatus::NotFound) : r;
    }

    TagResult CapturePictures(const std::string& path,
                              std::shared_ptr<const FormatCapture>* capture) override {
        std::shared_ptr<const FormatCapture> captured;
        const TagResult r = Capture(path, &captured);
        if (!r.Ok())
            return r;
        if (static_cast<const Mp4Capture&>(*captured).region.list.size() > kMaxKeptList)
            return {TagStatus::TooLarge, "the pictures are too large to keep for undo", 0};
        *capture = std::move(captured);
        return r;
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        mp4::Changes changes;
        for (int i = 0; i < mp4::kFieldCount; ++i)
            changes.emplace_back(static_cast<mp4::Field>(i), std::string());
        return Write(path, changes, ops);
    }
};

} // namespace

FileFormat& Mp4FileFormat() {
    static Mp4Format format;
    return format;
}
