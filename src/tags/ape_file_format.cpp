// Monkey's Audio, WavPack, Musepack and TrueAudio files through the APE layer of
// platform/ape: the window's attribute names mapped onto the APE tag's keys, and the layer's
// outcomes onto the tag layer's.
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/ape/ape.h"
#include "platform/id3/id3.h"
#include "platform/text/ascii.h"
#include "tags/builtin_formats.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"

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

struct ApeCapture : FormatCapture {
    ape::TagRegion region;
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
};

} // namespace

FileFormat& ApeFileFormat() {
    static ApeFormat format;
    return format;
}
