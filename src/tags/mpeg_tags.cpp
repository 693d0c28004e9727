#include "tags/mpeg_tags.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/id3/id3.h"
#include "platform/text/ascii.h"
#include "tags/genre_table.h"

namespace mpeg_tags {

namespace {

struct NamedField {
    const char* attribute;
    id3::Field field;
};

// The window's attribute names of the ID3 fields; both track names reach TRCK.
constexpr NamedField kNamedFields[] = {
    {"Title", id3::Field::Title},
    {"Author", id3::Field::Artist},
    {"WM/AlbumTitle", id3::Field::Album},
    {"WM/Year", id3::Field::Year},
    {"Description", id3::Field::Comment},
    {kLegacyTrackAttribute, id3::Field::Track},
    {kTrackNumberAttribute, id3::Field::Track},
    {"WM/Genre", id3::Field::Genre},
};
constexpr char kDuration[] = "Duration";
constexpr char kBitrate[] = "Bitrate";

std::optional<id3::Field> FieldNamed(std::string_view name) {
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

// A numeric genre ("17", "(17)") shows as the name of that number in the genre table.
std::string ShownGenre(const std::string& stored) {
    const int number = id3::GenreNumber(stored);
    return number >= 0 && number < kGenreCount ? kGenreTable[number] : stored;
}

// The text of a named attribute; "" when absent or when the name has no ID3 counterpart.
std::string TextOf(std::string_view name, const id3::Fields& fields, const id3::AudioInfo& info) {
    if (name == kDuration)
        return Decimal(info.duration100ns);
    if (name == kBitrate)
        return info.bitrate != 0 ? Decimal(info.bitrate) : std::string();
    const std::optional<id3::Field> field = FieldNamed(name);
    if (!field)
        return std::string();
    return *field == id3::Field::Genre ? ShownGenre(fields[*field]) : fields[*field];
}

asf::Result AsResult(id3::Result r) {
    switch (r) {
    case id3::Result::Ok:
        return asf::Result::Ok;
    case id3::Result::OpenFailed:
        return asf::Result::OpenFailed;
    case id3::Result::NotMpeg:
        return asf::Result::NotAsf;
    case id3::Result::Malformed:
        return asf::Result::Malformed;
    case id3::Result::Unsupported:
        return asf::Result::Unsupported;
    case id3::Result::InUse:
        return asf::Result::InUse;
    case id3::Result::NotRegularFile:
        return asf::Result::NotRegularFile;
    case id3::Result::FileChanged:
        return asf::Result::FileChanged;
    case id3::Result::WriteFailed:
        return asf::Result::WriteFailed;
    case id3::Result::Damaged:
        return asf::Result::Damaged;
    case id3::Result::HardLinked:
        return asf::Result::HardLinked;
    case id3::Result::OwnerNotKept:
        return asf::Result::OwnerNotKept;
    case id3::Result::AttributesNotKept:
        return asf::Result::AttributesNotKept;
    case id3::Result::TooLarge:
        return asf::Result::TooLarge;
    case id3::Result::YearNotStorable:
        return asf::Result::Unsupported; // with its own text (id3::ResultText)
    }
    return asf::Result::WriteFailed;
}

Outcome From(id3::Result r, int error) {
    return {AsResult(r), id3::ResultText(r), error};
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

} // namespace

Outcome FromId3(id3::Result r, int systemError) {
    return From(r, systemError);
}

bool NamedLikeMpeg(const std::string& path) {
    constexpr std::string_view kEnding = ".mp3";
    return path.size() >= kEnding.size() &&
           text::EqualsNoCase(std::string_view(path).substr(path.size() - kEnding.size()), kEnding);
}

Outcome ReadText(const std::string& path, const std::string& name, std::string* text) {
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
        return {asf::Result::NotFound, asf::ResultText(asf::Result::NotFound), 0};
    return From(r, error);
}

Outcome ReadRow(const std::string& path, TagRow* row) {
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

Outcome WriteTexts(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   safe_write::FileOps* ops) {
    id3::Changes changes;
    for (const auto& [name, value] : values) {
        if (name == kDuration || name == kBitrate)
            return {asf::Result::ReadOnly, asf::ResultText(asf::Result::ReadOnly), 0};
        const std::optional<id3::Field> field = FieldNamed(name);
        if (!field)
            return {asf::Result::Unsupported, "an MP3 file has no such field, so it is not written",
                    0};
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

Outcome ListTexts(const std::string& path,
                  std::vector<std::pair<std::string, std::string>>* values) {
    values->clear();
    TagRow row;
    const Outcome outcome = ReadRow(path, &row);
    if (outcome.result != asf::Result::Ok)
        return outcome;
    for (int i = 0; i < kTagFieldCount; ++i)
        if (kTagFields[i].setter != nullptr && !row.texts[static_cast<std::size_t>(i)].empty())
            values->emplace_back(kTagFields[i].attribute, row.texts[static_cast<std::size_t>(i)]);
    return outcome;
}

} // namespace mpeg_tags
