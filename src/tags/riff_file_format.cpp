// WAV and AIFF files through platform/riff: the window's attribute names mapped onto the ID3
// fields its tag chunks hold (an ID3v2 chunk, or RIFF INFO), and the layer's outcomes onto the
// tag layer's.
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/id3/id3_chunk_pictures.h"
#include "platform/riff/riff.h"
#include "platform/text/ascii.h"
#include "tags/builtin_formats.h"
#include "tags/genre_table.h"
#include "tags/id3_field_texts.h"
#include "tags/id3_picture_texts.h"
#include "tags/media_tag_access.h"

namespace {

using namespace id3_texts;

TagStatus StatusOf(riff::Result r) {
    switch (r) {
    case riff::Result::Ok:
        return TagStatus::Ok;
    case riff::Result::OpenFailed:
        return TagStatus::OpenFailed;
    case riff::Result::NotRiff:
        return TagStatus::UnsupportedFormat;
    case riff::Result::Malformed:
        return TagStatus::Malformed;
    case riff::Result::Unsupported:
    case riff::Result::YearNotStorable:
        return TagStatus::Unsupported;
    case riff::Result::InUse:
        return TagStatus::InUse;
    case riff::Result::NotRegularFile:
        return TagStatus::NotRegularFile;
    case riff::Result::FileChanged:
        return TagStatus::FileChanged;
    case riff::Result::WriteFailed:
        return TagStatus::WriteFailed;
    case riff::Result::Damaged:
        return TagStatus::Damaged;
    case riff::Result::HardLinked:
        return TagStatus::HardLinked;
    case riff::Result::OwnerNotKept:
        return TagStatus::OwnerNotKept;
    case riff::Result::AttributesNotKept:
        return TagStatus::AttributesNotKept;
    case riff::Result::TooLarge:
        return TagStatus::TooLarge;
    }
    return TagStatus::WriteFailed;
}

// The layer's outcome worded by the layer (a damaged file: what is wrong with it).
TagResult From(riff::Result r, const riff::Problem& problem) {
    const char* text = r == riff::Result::Malformed && problem.what != nullptr
                           ? problem.what
                           : riff::ResultText(r);
    return {StatusOf(r), text, problem.systemError};
}

AudioInfo ShownAudio(const riff::AudioInfo& in) {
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

riff::WriteOptions Options(safe_write::FileOps* ops) {
    riff::WriteOptions options;
    options.genreNames = kGenreTable;
    options.genreCount = kGenreCount;
    options.ops = ops;
    return options;
}

// A picture write's outcome: the ID3 edit's refusal in its own words.
TagResult FromPictureWrite(riff::Result r, const riff::Problem& problem, const char* refusal) {
    TagResult result = From(r, problem);
    if (r != riff::Result::Ok && refusal != nullptr)
        result.text = refusal;
    return result;
}

struct RiffCapture : FormatCapture {
    riff::TagRegion region;
    std::size_t Bytes() const override {
        std::size_t bytes = region.header.size();
        for (const riff::TagRegion::Entry& chunk : region.chunks)
            bytes += sizeof chunk + chunk.bytes.size();
        return bytes;
    }
};

class RiffFormat final : public FileFormat {
public:
    const char* Name() const override { return "WAV/AIFF"; }

    bool NameSuggests(std::string_view path) const override {
        for (std::string_view ending : {".wav", ".aif", ".aiff", ".aifc"}) {
            if (path.size() >= ending.size() &&
                text::EqualsNoCase(path.substr(path.size() - ending.size()), ending))
                return true;
        }
        return false;
    }

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        id3::Fields fields;
        riff::AudioInfo info;
        const bool computed = name == kDuration || name == kBitrate;
        riff::Problem problem;
        const riff::Result r = riff::Read(path, computed ? nullptr : &fields,
                                          computed ? &info : nullptr, nullptr, &problem);
        if (r != riff::Result::Ok)
            return From(r, problem);
        *text = TextOf(name, fields, info);
        if (text->empty())
            return TagFailure(TagStatus::NotFound);
        return From(r, problem);
    }

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        id3::Fields fields;
        riff::AudioInfo info;
        riff::Problem problem;
        const riff::Result r = riff::Read(path, &fields, &info, nullptr, &problem);
        if (r != riff::Result::Ok)
            return From(r, problem);
        for (int i = 0; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = TextOf(kTagFields[i].attribute, fields, info);
        row->audio = ShownAudio(info);
        return From(r, problem);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        id3::Changes changes;
        riff::Problem problem;
        for (const auto& [name, value] : values) {
            const std::optional<id3::Field> field = FieldNamed(name);
            if (!field) {
                // Refused as this format's only when the file is of it.
                const riff::Result r = riff::Read(path, nullptr, nullptr, nullptr, &problem);
                if (r != riff::Result::Ok)
                    return From(r, problem);
                if (name == kDuration || name == kBitrate)
                    return TagFailure(TagStatus::ReadOnly);
                return {TagStatus::Unsupported,
                        "a WAV or AIFF file has no such field, so it is not written", 0};
            }
            changes.emplace_back(*field, value);
        }
        const riff::Result r = riff::Write(path, changes, &problem, Options(ops));
        return From(r, problem);
    }

    // Every item of the tag chunks in the file's order, place "ID3" or "RIFF INFO": the fields'
    // by the window's names, the others by their identifiers (binary frames as bytes).
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        std::vector<riff::Item> items;
        riff::Problem problem;
        const riff::Result r = riff::Read(path, nullptr, nullptr, &items, &problem);
        if (r != riff::Result::Ok)
            return From(r, problem);
        for (riff::Item& item : items) {
            ListedAttribute listed;
            listed.place = item.place;
            if (item.field >= 0) {
                listed.name = AttributeOf(static_cast<id3::Field>(item.field));
                const bool genre = item.field == static_cast<int>(id3::Field::Genre);
                listed.text = genre ? ShownGenre(item.text) : std::move(item.text);
            } else {
                listed.name = item.id;
                listed.text = std::move(item.text);
            }
            listed.type = item.binary ? "BINARY" : "STRING";
            if (item.binary) {
                listed.kind = ListedAttribute::Kind::Bytes;
                listed.bytes = std::move(item.bytes);
            }
            attributes->push_back(std::move(listed));
        }
        return From(r, problem);
    }

    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        riff::AudioInfo info;
        riff::Problem problem;
        const riff::Result r = riff::Read(path, nullptr, &info, nullptr, &problem);
        if (r == riff::Result::Ok)
            details->audio = ShownAudio(info);
        return From(r, problem);
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        auto captured = std::make_shared<RiffCapture>();
        riff::Problem problem;
        const riff::Result r = riff::CaptureTagRegion(path, &captured->region, &problem);
        if (r == riff::Result::Ok)
            *capture = std::move(captured);
        return From(r, problem);
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        // The stamp is checked again under the lock.
        riff::Problem problem;
        const riff::Result r = riff::RestoreTagRegion(
            path, static_cast<const RiffCapture&>(capture).region,
            [&](const struct stat& st) { return StampOfStatus(st) == expected; }, &problem, ops);
        return From(r, problem);
    }

    // The pictures of the ID3 chunk's tag (APIC; PIC in ID3v2.2), as an MP3 file's; a file
    // without an ID3 chunk gets one for a picture, starting with the fields RIFF INFO shows.
    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        std::vector<id3::PictureInfo> stored;
        riff::Problem problem;
        const riff::Result r = riff::ReadId3Chunk(
            path,
            [&](const id3::ChunkReader& read, std::uint64_t size) {
                return id3::ListChunkPictures(read, size, &stored, &problem.systemError);
            },
            &problem);
        id3_texts::AppendPictures(stored, pictures);
        return From(r, problem);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        id3::PictureData stored;
        bool found = false;
        riff::Problem problem;
        const riff::Result r = riff::ReadId3Chunk(
            path,
            [&](const id3::ChunkReader& read, std::uint64_t size) {
                return id3::ReadChunkPicture(read, size, index, &stored, &found,
                                             &problem.systemError);
            },
            &problem);
        if (r == riff::Result::Ok && !found)
            return TagFailure(TagStatus::NotFound);
        *picture = id3_texts::PictureOf(std::move(stored));
        return From(r, problem);
    }

    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        const id3::PictureData stored = id3_texts::StoredPicture(picture);
        const char* refusal = nullptr;
        riff::Problem problem;
        const riff::Result r = riff::WriteId3Tag(
            path,
            [&](std::span<const std::uint8_t> old, const id3::Changes& kept,
                std::vector<std::uint8_t>* out) {
                return id3::BuildChunkTagWithPicture(old, kept, stored, id3::kGrowthPadding, out,
                                                     &refusal);
            },
            &problem, Options(ops));
        return FromPictureWrite(r, problem, refusal);
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        bool found = false;
        riff::Problem problem;
        const riff::Result r = riff::WriteId3Tag(
            path,
            [&](std::span<const std::uint8_t> old, const id3::Changes&,
                std::vector<std::uint8_t>* out) {
                // Removing adds no tag: the fields stay where they are.
                return id3::BuildChunkTagWithoutPicture(old, {}, index, id3::kGrowthPadding, out,
                                                        &found);
            },
            &problem, Options(ops));
        if (r == riff::Result::Ok && !found)
            return TagFailure(TagStatus::NotFound);
        return FromPictureWrite(r, problem, nullptr);
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        riff::Problem problem;
        const riff::Result r = riff::Remove(path, &problem, Options(ops));
        return From(r, problem);
    }
};

} // namespace

FileFormat& RiffFileFormat() {
    static RiffFormat format;
    return format;
}
