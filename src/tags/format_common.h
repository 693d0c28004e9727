// What the format implementations share: the window's attribute names of the seven fields (by
// their column), the computed ones, decimal text, the name's ending, the outcomes every format
// library names alike, and the details of a format that has no tag header.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "tags/file_format.h"
#include "tags/media_tag_access.h"
#include "tags/tag_result.h"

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

inline std::string DecimalText(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// Whether the path ends in one of the endings, in any ASCII letter case.
inline bool NameEndsWith(std::string_view path, std::initializer_list<std::string_view> endings) {
    for (const std::string_view ending : endings)
        if (path.size() >= ending.size() &&
            text::EqualsNoCase(path.substr(path.size() - ending.size()), ending))
            return true;
    return false;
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

// The audio details of a format without a tag header: those of its row.
inline TagResult DetailsFromRow(FileFormat& format, const std::string& path, FileDetails* details) {
    TagRow row;
    const TagResult r = format.ReadRow(path, &row);
    if (r.Ok())
        details->audio = *row.audio;
    return r;
}
