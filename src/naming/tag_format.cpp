#include "naming/tag_format.h"

#include <climits>
#include <cstddef>

#include "tags/media_tag_access.h"

namespace {

constexpr std::int32_t kMaxSplits = 6;
constexpr std::size_t kMaxNameChars = 239;

constexpr const char kWhiteSpace[] = " \t\n\v\f\r";

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void TrimRight(std::string& text) {
    const std::size_t end = text.find_last_not_of(kWhiteSpace);
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void TrimLeft(std::string& text) {
    const std::size_t start = text.find_first_not_of(kWhiteSpace);
    text.erase(0, start == std::string::npos ? text.size() : start);
}

// Keeps at most maxChars characters (code points of UTF-8; a byte that is not valid UTF-8 counts
// as one), never cutting a character in two.
void KeepChars(std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte belongs to the character before it
        if (chars == maxChars) {
            text.erase(i);
            return;
        }
        ++chars;
    }
}

constexpr std::size_t kTrackDigits = 3;

// Pads the digits of the number a track text begins with (after white space and a sign) to three,
// so that "7", "07" and "007" all give "007"; longer numbers and the rest of the text stay.
void PadTrackDigits(std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    if (start < text.size() && (text[start] == '+' || text[start] == '-'))
        ++start;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end - start < kTrackDigits)
        text.insert(start, kTrackDigits - (end - start), '0');
}

constexpr const char kTaggingError[] = "Error in custom format tagging";
constexpr const char kRenamingError[] = "Error in Renaming";

} // namespace

std::map<std::string, std::string> MakeTokenIndex() {
    std::map<std::string, std::string> index;
    for (int field = 0; field < static_cast<int>(std::size(kFormatTokens)); ++field)
        index.emplace(kFormatTokens[field], std::to_string(field));
    return index;
}

std::int32_t LeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

CTagFormat::CTagFormat(MessageFn showMessage)
    : m_mapTokenIndex(MakeTokenIndex()), showMessage_(std::move(showMessage)) {}

CTagFormat::~CTagFormat() {
    m_lstPieces.clear();
    m_lstTokens.clear();
    m_mapTokenIndex.clear();
}

int CTagFormat::FieldNumber(const std::string& token) const {
    const auto it = m_mapTokenIndex.find(token);
    return it == m_mapTokenIndex.end() ? -1 : LeadingInt(it->second);
}

void CTagFormat::SplitText(std::string text, std::string separator) {
    while (m_nSplitCount < kMaxSplits) {
        const std::size_t p = text.find(separator);
        if (p == std::string::npos) {
            m_lstPieces.push_back(std::move(text));
            return;
        }
        std::string left = text.substr(0, p);
        TrimRight(left);
        text.erase(0, p + separator.size());
        TrimLeft(text);
        m_lstPieces.push_back(std::move(left));
        ++m_nSplitCount;
    }
}

void CTagFormat::ApplyPiecesToFile(const std::string& path) {
    auto piece = m_lstPieces.begin();
    for (auto token = m_lstTokens.begin(); token != m_lstTokens.end() && piece != m_lstPieces.end();
         ++token, ++piece) {
        if (token->empty())
            continue;
        CMediaTagAccess tags;
        switch (FieldNumber(*token)) {
        case 0:
            tags.SetArtist(path, *piece);
            break;
        case 1:
            tags.SetTitle(path, *piece);
            break;
        case 2:
            tags.SetAlbum(path, *piece);
            break;
        case 3:
            tags.SetYear(path, *piece);
            break;
        case 4:
            tags.SetComment(path, *piece);
            break;
        case 5:
            tags.SetTrack(path, *piece);
            break;
        default:
            if (showMessage_)
                showMessage_(kTaggingError);
            continue;
        }
        if (m_strWriteError.empty())
            m_strWriteError = LastTagWriteError();
    }
}

std::string CTagFormat::BuildFileName(TagRecord record, std::string separator,
                                      std::int32_t bLeadingZeros) {
    TrimRight(record.strTitle);
    TrimRight(record.strArtist);
    TrimRight(record.strAlbum);
    TrimRight(record.strYear);
    TrimRight(record.strComment);

    std::string name;
    auto appendField = [&](const std::string& field) {
        if (field.empty())
            return;
        name += field;
        name += separator;
    };
    for (const std::string& token : m_lstTokens) {
        if (token.empty())
            continue;
        switch (FieldNumber(token)) {
        case 0:
            appendField(record.strArtist);
            break;
        case 1:
            appendField(record.strTitle);
            break;
        case 2:
            appendField(record.strAlbum);
            break;
        case 3:
            appendField(record.strYear);
            break;
        case 4:
            appendField(record.strComment);
            break;
        case 5: {
            const std::int32_t track = LeadingInt(record.strTrack);
            if (record.strTrack.empty() || track == 0)
                break;
            std::string text = record.strTrack;
            if (bLeadingZeros)
                PadTrackDigits(text);
            appendField(text);
            break;
        }
        default:
            if (showMessage_)
                showMessage_(kRenamingError);
            break;
        }
    }
    if (name.empty())
        return {};
    name.erase(name.size() - separator.size());
    KeepChars(name, kMaxNameChars);
    TrimRight(name);
    // A cut that leaves only white space would give a name that is the bare extension.
    if (name.empty())
        return {};
    return name + record.strExtension;
}
