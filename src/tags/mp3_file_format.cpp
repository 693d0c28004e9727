// MPEG audio files through the MP3 layer of platform/id3: the window's attribute names mapped
// onto ID3 fields, and the layer's outcomes onto the tag layer's.
#include <string_view>

#include "platform/id3/id3.h"
#include "platform/id3/id3_pictures.h"
#include "tags/builtin_formats.h"
#include "tags/format_common.h"
#include "tags/id3_field_texts.h"
#include "tags/id3_picture_texts.h"

namespace {

using namespace id3_texts;

// YearNotStorable is Unsupported with its own text (id3::ResultText).
TagStatus StatusOf(id3::Result r) {
    return r == id3::Result::YearNotStorable ? TagStatus::Unsupported
                                             : CommonStatusOf(r, id3::Result::NotMpeg);
}

// The layer's outcome in the tag layer's terms, worded by the layer.
TagResult From(id3::Result r, int error) {
    return {StatusOf(r), id3::ResultText(r), error};
}

AudioInfo ShownAudio(const id3::AudioInfo& in) {
    AudioInfo out = StreamAudio(in);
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

class Mp3Format final : public RowFormat {
public:
    Mp3Format() : RowFormat("MP3", {".mp3"}) {}

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        id3::Fields fields;
        id3::AudioInfo info;
        const bool computed = IsComputedAttribute(name);
        int error = 0;
        const id3::Result r =
            id3::Read(path, computed ? nullptr : &fields, computed ? &info : nullptr, &error);
        if (r != id3::Result::Ok)
            return From(r, error);
        return TextOrNotFound(TextOf(name, fields, info), From(r, error), text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        id3::Fields fields;
        id3::AudioInfo info;
        int error = 0;
        const id3::Result r = id3::Read(path, &fields, &info, &error);
        if (r != id3::Result::Ok)
            return From(r, error);
        FillRowTexts(row, [&](std::string_view name) { return TextOf(name, fields, info); });
        row->audio = ShownAudio(info);
        return From(r, error);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        id3::Changes changes;
        const TagResult refused =
            FieldChanges(values, "an MP3 file has no such field, so it is not written", &changes);
        if (!refused.Ok())
            return refused;
        int error = 0;
        const id3::Result r =
            id3::Write(path, changes, &error, GenreOptions<id3::WriteOptions>(ops));
        return From(r, error);
    }

    // The fields the file has, in kTagFields order, in the columns of an ASF listing: place
    // "ID3", stream 0, type STRING; not the computed Duration and Bitrate. Then the picture
    // frames (APIC; PIC in ID3v2.2) in the tag's order, type BINARY with their bodies as stored,
    // as a WAV or AIFF file's ID3 chunk lists them.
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
        std::vector<id3::ChunkFrame> frames;
        int error = 0;
        const id3::Result listed = id3::ListPictureFrames(path, &frames, &error);
        if (listed != id3::Result::Ok) {
            attributes->clear();
            return From(listed, error);
        }
        for (id3::ChunkFrame& frame : frames) {
            ListedAttribute picture;
            picture.place = "ID3";
            picture.name = frame.id;
            picture.type = "BINARY";
            picture.kind = ListedAttribute::Kind::Bytes;
            picture.bytes = std::move(frame.body);
            attributes->push_back(std::move(picture));
        }
        return r;
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        return CaptureRegion<Mp3Capture>(capture, [&](id3::TagRegion* region) {
            int error = 0;
            const id3::Result r = id3::CaptureTagRegion(path, region, &error);
            return From(r, error);
        });
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        // The stamp is checked again under the lock, against the status the write is checked
        // against.
        int error = 0;
        const id3::Result r = id3::RestoreTagRegion(path, CapturedRegion<Mp3Capture>(capture),
                                                    StampIs(expected), &error, ops);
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
