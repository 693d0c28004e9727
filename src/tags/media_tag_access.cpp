#include "tags/media_tag_access.h"

#include <charconv>

#include "platform/asf/metadata_editor.h"
#include "platform/asf/text.h"
#include "tags/format_registry.h"
#include "tags/journaled_ops.h"

namespace {

std::uint64_t LittleEndian(const std::uint8_t* data, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | data[i];
    return v;
}

std::string Decimal(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string LowerHex(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, 16).ptr;
    return std::string(buffer, end);
}

} // namespace

std::string AttributeValueToText(int type, const std::uint8_t* data, std::size_t length) {
    // A fixed-size value shorter than its type reads as absent rather than past its end.
    auto has = [&](std::size_t n) { return data != nullptr && length >= n; };
    switch (static_cast<asf::Type>(type)) {
    case asf::Type::Dword:
        return has(4) ? Decimal(LittleEndian(data, 4)) : std::string();
    case asf::Type::String:
        return has(1) ? asf::Utf16LeToUtf8(data, length) : std::string();
    case asf::Type::Bool:
        return has(4) ? (LittleEndian(data, 4) != 0 ? "true" : "false") : std::string();
    case asf::Type::Qword:
        return has(8) ? Decimal(LittleEndian(data, 8)) : std::string();
    case asf::Type::Word:
        return has(2) ? Decimal(LittleEndian(data, 2)) : std::string();
    case asf::Type::Guid:
        // Two little-endian 64-bit halves in lower-case hex, without leading zeros.
        return has(16) ? LowerHex(LittleEndian(data, 8)) + LowerHex(LittleEndian(data + 8, 8))
                       : std::string();
    case asf::Type::Binary:
    default:
        return std::string();
    }
}

TagResult ReadAttributeText(const std::string& path, const std::string& name, std::string* text) {
    text->clear();
    return ForFileFormat(path, [&](FileFormat& f) { return f.ReadText(path, name, text); });
}

TagResult WriteAttributeText(const std::string& path, const std::string& name,
                             const std::string& value) {
    return WriteAttributeTexts(path, {{name, value}});
}

TagResult WriteAttributeTexts(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& values) {
    return JournaledWrite(path, [&](FileFormat& f, safe_write::FileOps* ops) {
        return f.WriteTexts(path, values, ops);
    });
}

TagResult ListAttributes(const std::string& path, std::vector<ListedAttribute>* attributes) {
    attributes->clear();
    return ForFileFormat(path, [&](FileFormat& f) { return f.List(path, attributes); });
}

TagResult ReadFileDetails(const std::string& path, FileDetails* details) {
    *details = FileDetails();
    return ForFileFormat(path, [&](FileFormat& f) { return f.ReadDetails(path, details); });
}

bool IsValidTagText(std::string_view text) {
    return asf::IsValidUtf8(text);
}

std::string CMediaTagAccess::GetAttributeText(const std::string& path, const std::string& name) {
    std::string text;
    ReadAttributeText(path, name, &text);
    return text;
}

std::string CMediaTagAccess::GetTrack(const std::string& path) {
    std::string text;
    ForFileFormat(path, [&](FileFormat& f) { return f.ReadTrack(path, &text); });
    return text;
}

TagResult CMediaTagAccess::SetAttributeText(const std::string& path, const std::string& name,
                                            const std::string& value) {
    return WriteAttributeTexts(path, {{name, value}});
}

TagResult CMediaTagAccess::SetTrack(const std::string& path, const std::string& v) {
    // An MP3 has one track frame: both names reach it, the later write wins with the same value.
    return WriteAttributeTexts(path, {{kLegacyTrackAttribute, v}, {kTrackNumberAttribute, v}});
}
