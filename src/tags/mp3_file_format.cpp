// MPEG audio files through the MP3 layer of platform/id3: the window's attribute names mapped
// onto ID3 fields, and the layer's outcomes onto the tag layer's.
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/id3/id3.h"
#include "platform/id3/id3_pictures.h"
#include "platform/text/ascii.h"
#include "tags/builtin_formats.h"
#include "tags/genre_table.h"
#include "tags/id3_field_texts.h"
#include "tags/id3_picture_texts.h"
#include "tags/media_tag_access.h"

namespace {

using namespace id3_texts;

TagStatus StatusOf(id3::Result r) {
    switch (r) {
    case id3::Result::Ok:
        return TagStatus::Ok;
    case id3::Result::OpenFailed:
        return TagStatus::OpenFailed;
    case id3::Result::NotMpeg:
        return TagStatus::UnsupportedFormat;
    case id3::Result::Malformed:
        return TagStatus::Malformed;
    case id3::Result::Unsupported:
        return TagStatus::Unsupported;
    case id3::Result::InUse:
        return TagStatus::InUse;
    case id3::Result::NotRegularFile:
        return TagStatus::NotRegularFile;
    case id3::Result::FileChanged:
        return TagStatus::FileChanged;
    case id3::Result::WriteFailed:
        return TagStatus::WriteFailed;
    case id3::Result::Damaged:
        return TagStatus::Damaged;
    case id3::Result::HardLinked:
        return TagStatus::HardLinked;
    case id3::Result::OwnerNotKept:
        return TagStatus::OwnerNotKept;
    case id3::Result::AttributesNotKept:
        return TagStatus::AttributesNotKept;
    case id3::Result::TooLarge:
        return TagStatus::TooLarge;
    case id3::Result::YearNotStorable:
        return TagStatus::Unsupported; // with its own text (id3::ResultText)
    }
    return TagStatus::WriteFailed;
}

// The layer's outcome in the tag layer's terms, worded by the layer.
TagResult From(id3::Result r, int error) {
    return {StatusOf(r), id3::ResultText(r), error};
}

AudioInfo ShownAudio(const id3::AudioInfo& in) {
    AudioInfo out;
    out.fileSize = in.fileSize;
    out.hasDuration = true;
    out.duration100ns = in.duration100ns;
    out.bitrate = in.bitrate;
    out.frequency = in.sampleRate;
    out.channels = in.channels;
    out.mpeg = true;
    out.mode = in.mode;
    // "MPEG-2.5" -> "2.5"
    const std::string_view version = in.mpegVersion;
    out.mpegVersion = std::string(version.substr(version.find('-') + 1));
    out.layer = in.layer;
    out.crc = in.crc;
    out.copyrighted = in.copyrighted;
    out.original = in.original;
    out.emphasis = in.emphasis;
    return out;
}

struct Mp3Capture : FormatCapture {
    id3::TagRegion region;
    std::size_t Bytes() const override { return region.head.size() + region.v1.size(); }
};

class Mp3Format final : public FileFormat {
public:
    const char* Name() const override { return "MP3"; }

    bool NameSuggests(std::string_view path) const override {
        constexpr std::string_view kEnding = ".mp3";
        return path.size() >= kEnding.size() &&
               text::EqualsNoCase(path.substr(path.size() - kEnding.size()), kEnding);
    }

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        id3::Fields fields;
        id3::AudioInfo info;
        const bool computed = name == kDuration || name == kBitrate;
        int error = 0;
        const id3::Result r =
            id3::Read(path, computed ? nullptr : &fields, computed ? &info : nullptr, &error);
        if (r != id3::Result::Ok)
            return From(r, error);
        *text = TextOf(name, fields, info);
        if (text->empty())
            return TagFailure(TagStatus::NotFound);
        return From(r, error);
    }

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        id3::Fields fields;
        id3::AudioInfo info;
        int error = 0;
        const id3::Result r = id3::Read(path, &fields, &info, &error);
        if (r != id3::Result::Ok)
            return From(r, error);
        for (int i = 0; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = TextOf(kTagFields[i].attribute, fields, info);
        row->audio = ShownAudio(info);
        return From(r, error);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        id3::Changes changes;
        for (const auto& [name, value] : values) {
            if (name == kDuration || name == kBitrate)
                return TagFailure(TagStatus::ReadOnly);
            const std::optional<id3::Field> field = FieldNamed(name);
            if (!field)
                return {TagStatus::Unsupported,
                        "an MP3 file has no such field, so it is not written", 0};
            changes.emplace_back(*field, value);
        }
        id3::WriteOptions options;
        options.genreNames = kGenreTable;
        options.genreCount = kGenreCount;
        options.ops = ops;
        int error = 0;
        const id3::Result r = id3::Write(path, changes, &error, options);
        return From(r, error);
    }

    // The fields the file has, in kTagFields order, in the columns of an ASF listing: place
    // "ID3", stream 0, type STRING; not the computed Duration and Bitrate.
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        TagRow row;
        const TagResult r = ReadRow(path, &row);
        if (!r.Ok())
            return r;
        for (int i = 0; i < kTagFieldCount; ++i) {
            std::string& text = row.texts[static_cast<std::size_t>(i)];
            if (kTagFields[i].setter == nullptr || text.empty())
                continue;
            ListedAttribute listed;
            listed.place = "ID3";
            listed.name = kTagFields[i].attribute;
            listed.type = "STRING";
            listed.text = std::move(text);
            attributes->push_back(std::move(listed));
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
        auto captured = std::make_shared<Mp3Capture>();
        int error = 0;
        const id3::Result r = id3::CaptureTagRegion(path, &captured->region, &error);
        if (r == id3::Result::Ok)
            *capture = std::move(captured);
        return From(r, error);
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        // The stamp is checked again under the lock, against the status the write is checked
        // against.
        int error = 0;
        const id3::Result r = id3::RestoreTagRegion(
            path, static_cast<const Mp3Capture&>(capture).region,
            [&](const struct stat& st) { return StampOfStatus(st) == expected; }, &error, ops);
        return From(r, error);
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        std::vector<id3::Field> fields;
        for (int i = 0; i < id3::kFieldCount; ++i)
            fields.push_back(static_cast<id3::Field>(i));
        int error = 0;
        id3::WriteOptions options;
        options.ops = ops;
        const id3::Result r = id3::Remove(path, fields, &error, options);
        return From(r, error);
    }

    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        std::vector<id3::PictureInfo> stored;
        int error = 0;
        const id3::Result r = id3::ListPictures(path, &stored, &error);
        id3_texts::AppendPictures(stored, pictures);
        return From(r, error);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        id3::PictureData stored;
        bool found = false;
        int error = 0;
        const id3::Result r = id3::ReadPicture(path, index, &stored, &found, &error);
        if (r == id3::Result::Ok && !found)
            return TagFailure(TagStatus::NotFound);
        *picture = id3_texts::PictureOf(std::move(stored));
        return From(r, error);
    }

    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        const id3::PictureData stored = id3_texts::StoredPicture(picture);
        id3::WriteOptions options;
        options.ops = ops;
        int error = 0;
        const char* refusal = nullptr;
        const id3::Result r = id3::SetPicture(path, stored, &error, options, &refusal);
        TagResult result = From(r, error);
        if (refusal != nullptr)
            result.text = refusal;
        return result;
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        id3::WriteOptions options;
        options.ops = ops;
        bool found = false;
        int error = 0;
        const id3::Result r = id3::RemovePicture(path, index, &found, &error, options);
        if (r == id3::Result::Ok && !found)
            return TagFailure(TagStatus::NotFound);
        return From(r, error);
    }
};

} // namespace

FileFormat& Mp3FileFormat() {
    static Mp3Format format;
    return format;
}
