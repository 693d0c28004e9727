// What the format implementations share: the window's attribute names of the seven fields (by
// their column), the computed ones, decimal text, the name's ending, the outcomes every format
// library names alike, the audio details every library reports alike, the write options that
// carry the genre table, the capture of a tag region, and the details of a format that has no
// tag header.
#pragma once

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/ascii.h"
#include "tags/file_format.h"
#include "tags/genre_table.h"
#include "tags/media_tag_access.h"
#include "tags/tag_result.h"
#include "tags/tag_snapshot.h"

inline constexpr char kDurationAttribute[] = "Duration";
inline constexpr char kBitrateAttribute[] = "Bitrate";

// The column (0 Title ... 6 Genre, the order of the format libraries' Field enums) of a
// window's attribute name; both track names are the Track column.
inline std::optional<int> FieldColumnNamed(std::string_view name) {
    constexpr std::pair<const char*, int> kNames[] = {
        {"Title", 0},
        {"Author", 1},
        {"WM/AlbumTitle", 2},
        {"WM/Year", 3},
        {"Description", 4},
        {kLegacyTrackAttribute, 5},
        {kTrackNumberAttribute, 5},
        {"WM/Genre", 6},
    };
    for (const auto& [attribute, column] : kNames)
        if (name == attribute)
            return column;
    return std::nullopt;
}

// The field of a window's attribute name in a format library's Field enum, whose seven fields
// are in the columns' order.
template <typename Field> std::optional<Field> FieldNamedAs(std::string_view name) {
    const std::optional<int> column = FieldColumnNamed(name);
    return column ? std::optional(static_cast<Field>(*column)) : std::nullopt;
}

// Duration and Bitrate: computed from the audio, never written.
inline bool IsComputedAttribute(std::string_view name) {
    return name == kDurationAttribute || name == kBitrateAttribute;
}

inline std::string DecimalText(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// The text of a window's attribute name: a computed one from the audio details (Audio has
// duration100ns and bitrate; no bitrate is ""), a field's as fieldText(field) gives it, "" for a
// name of neither.
template <typename Field, typename Audio, typename FieldText>
std::string NamedText(std::string_view name, const Audio& audio, FieldText fieldText) {
    if (name == kDurationAttribute)
        return DecimalText(audio.duration100ns);
    if (name == kBitrateAttribute)
        return audio.bitrate != 0 ? DecimalText(audio.bitrate) : std::string();
    const std::optional<Field> field = FieldNamedAs<Field>(name);
    return field ? fieldText(*field) : std::string();
}

// The row's texts of kTagFields, each as textOf(attribute name) gives it.
template <typename TextOf> void FillRowTexts(TagRow* row, TextOf textOf) {
    for (int i = 0; i < kTagFieldCount; ++i)
        row->texts[static_cast<std::size_t>(i)] = textOf(kTagFields[i].attribute);
}

// ReadText's answer from the text read: NotFound when it is empty, else r.
inline TagResult TextOrNotFound(std::string shown, const TagResult& r, std::string* text) {
    *text = std::move(shown);
    return text->empty() ? TagFailure(TagStatus::NotFound) : r;
}

// The changes of a write of texts (a format library's Changes: pairs of Field and text), each
// name to its field; ReadOnly for a computed attribute, Unsupported with noSuchField (why) for a
// name the format has no field of. Ok: *changes holds them all.
template <typename Field>
TagResult FieldChanges(const TagTexts& values, const char* noSuchField,
                       std::vector<std::pair<Field, std::string>>* changes) {
    for (const auto& [name, value] : values) {
        if (IsComputedAttribute(name))
            return TagFailure(TagStatus::ReadOnly);
        const std::optional<Field> field = FieldNamedAs<Field>(name);
        if (!field)
            return {TagStatus::Unsupported, noSuchField, 0};
        changes->emplace_back(*field, value);
    }
    return {};
}

// Whether the path ends in one of the endings, in any ASCII letter case.
inline bool NameEndsWith(std::string_view path, std::span<const std::string_view> endings) {
    for (const std::string_view ending : endings)
        if (path.size() >= ending.size() &&
            text::EqualsNoCase(path.substr(path.size() - ending.size()), ending))
            return true;
    return false;
}

inline bool NameEndsWith(std::string_view path, std::initializer_list<std::string_view> endings) {
    return NameEndsWith(path, std::span(endings.begin(), endings.size()));
}

// A format library's result in the tag layer's terms, for the results every library names
// alike (Result::Ok, OpenFailed, Malformed, ...); notOurs is its "not of this format". A result
// it does not know is WriteFailed.
template <typename Result> TagStatus CommonStatusOf(Result r, Result notOurs) {
    if (r == notOurs)
        return TagStatus::UnsupportedFormat;
    constexpr std::pair<Result, TagStatus> kCommon[] = {
        {Result::Ok, TagStatus::Ok},
        {Result::OpenFailed, TagStatus::OpenFailed},
        {Result::Malformed, TagStatus::Malformed},
        {Result::Unsupported, TagStatus::Unsupported},
        {Result::InUse, TagStatus::InUse},
        {Result::NotRegularFile, TagStatus::NotRegularFile},
        {Result::FileChanged, TagStatus::FileChanged},
        {Result::WriteFailed, TagStatus::WriteFailed},
        {Result::Damaged, TagStatus::Damaged},
        {Result::HardLinked, TagStatus::HardLinked},
        {Result::OwnerNotKept, TagStatus::OwnerNotKept},
        {Result::AttributesNotKept, TagStatus::AttributesNotKept},
        {Result::TooLarge, TagStatus::TooLarge},
    };
    for (const auto& [result, status] : kCommon)
        if (r == result)
            return status;
    return TagStatus::WriteFailed;
}

// The audio details every format reports.
inline AudioInfo StreamAudio(std::uint64_t fileSize, bool hasDuration, std::uint64_t duration100ns,
                             std::uint32_t bitrate, int frequency, int channels) {
    AudioInfo out;
    out.fileSize = fileSize;
    out.hasDuration = hasDuration;
    out.duration100ns = duration100ns;
    out.bitrate = bitrate;
    out.frequency = frequency;
    out.channels = channels;
    return out;
}

// ... from a library's details that name them alike (fileSize, duration100ns, bitrate,
// sampleRate, channels); the duration is known.
template <typename In> AudioInfo StreamAudio(const In& in) {
    return StreamAudio(in.fileSize, true, in.duration100ns, in.bitrate, in.sampleRate, in.channels);
}

// ... and the sample size and codec name of a library that reports them.
template <typename In> AudioInfo SampledAudio(const In& in) {
    AudioInfo out = StreamAudio(in);
    out.bitsPerSample = in.bitsPerSample;
    out.codec = in.codec;
    return out;
}

// A format library's write options (genreNames, genreCount, ops) with the window's genre table.
template <typename Options> Options GenreOptions(safe_write::FileOps* ops) {
    Options options;
    options.genreNames = kGenreTable;
    options.genreCount = kGenreCount;
    options.ops = ops;
    return options;
}

// A restore's check of the file as its write sees it under the lock: the stamp expected.
inline auto StampIs(const FileStamp& expected) {
    return [&expected](const struct stat& st) { return StampOfStatus(st) == expected; };
}

// The capture of a tag region into a format's record (Captured: a FormatCapture with a region):
// captureInto(&region) reads it and gives the result; *capture holds the record when it is Ok.
template <typename Captured, typename CaptureInto>
TagResult CaptureRegion(std::shared_ptr<const FormatCapture>* capture, CaptureInto captureInto) {
    auto captured = std::make_shared<Captured>();
    const TagResult r = captureInto(&captured->region);
    if (r.Ok())
        *capture = std::move(captured);
    return r;
}

// The region of a record that CaptureRegion<Captured> made.
template <typename Captured> const auto& CapturedRegion(const FormatCapture& capture) {
    return static_cast<const Captured&>(capture).region;
}

// A format by its name and the names' endings that suggest it.
class NamedFormat : public FileFormat {
public:
    NamedFormat(const char* name, std::initializer_list<std::string_view> endings)
        : name_(name), endings_(endings) {}

    const char* Name() const override { return name_; }
    bool NameSuggests(std::string_view path) const override { return NameEndsWith(path, endings_); }

private:
    const char* name_;
    std::vector<std::string_view> endings_;
};

// ... whose row holds all it reads: the track is the Track column's text, the details are the
// row's (a format that reads its details alone overrides ReadDetails).
class RowFormat : public NamedFormat {
public:
    using NamedFormat::NamedFormat;

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        return ReadText(path, kTrackNumberAttribute, text);
    }
    TagResult ReadDetails(const std::string& path, FileDetails* details) override;
};

// The audio details of a format without a tag header: those of its row.
inline TagResult RowFormat::ReadDetails(const std::string& path, FileDetails* details) {
    TagRow row;
    const TagResult r = ReadRow(path, &row);
    if (r.Ok())
        details->audio = *row.audio;
    return r;
}
