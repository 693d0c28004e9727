#include "naming/tag_format.h"

#include <cstddef>
#include <utility>

#include "platform/text/text.h"
#include "tags/media_tag_access.h"

namespace {

constexpr std::int32_t kMaxSplits = 6;
constexpr std::size_t kMaxNameChars = 239;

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
void PadTrackDigits(std::string& track) {
    std::size_t start = 0;
    while (start < track.size() && text::IsWhiteSpace(track[start]))
        ++start;
    if (start < track.size() && (track[start] == '+' || track[start] == '-'))
        ++start;
    std::size_t end = start;
    while (end < track.size() && track[end] >= '0' && track[end] <= '9')
        ++end;
    if (end - start < kTrackDigits)
        track.insert(start, kTrackDigits - (end - start), '0');
}

// A track written as "number/total" ("5/15") names the file by its number alone: the text before
// the slash, without the white space beside the slash. A track without a slash is kept whole.
std::string TrackNumberPart(std::string track) {
    if (const std::size_t slash = track.find('/'); slash != std::string::npos) {
        track.erase(slash);
        text::TrimRight(track);
    }
    return track;
}

constexpr const char kTaggingError[] = "Error in custom format tagging";
constexpr const char kRenamingError[] = "Error in Renaming";

} // namespace

std::map<std::string, std::string> MakeTokenIndex() {
    std::map<std::string, std::string> index;
    for (int field = 0; field < static_cast<int>(std::size(kRuleFields)); ++field) {
        if (kRuleFields[field].token)
            index.emplace(kRuleFields[field].token, std::to_string(field));
    }
    return index;
}

const RuleField* RuleFieldOfToken(const std::map<std::string, std::string>& index,
                                  const std::string& token) {
    const auto it = index.find(token);
    if (it == index.end())
        return nullptr;
    const int field = text::LeadingInt(it->second);
    if (field < 0 || field >= static_cast<int>(std::size(kRuleFields)) || !kRuleFields[field].token)
        return nullptr;
    return &kRuleFields[field];
}

std::string DefaultRuleText() {
    std::string text;
    for (const char* token : kDefaultRuleTokens)
        text += (text.empty() ? "" : kDefaultRuleSeparator) + std::string(token);
    return text;
}

CTagFormat::CTagFormat(MessageFn showMessage)
    : m_mapTokenIndex(MakeTokenIndex()), showMessage_(std::move(showMessage)) {}

CTagFormat::~CTagFormat() {
    m_lstPieces.clear();
    m_lstTokens.clear();
    m_mapTokenIndex.clear();
}

void CTagFormat::SplitText(std::string text, std::string separator) {
    while (m_nSplitCount < kMaxSplits) {
        const std::size_t p = text.find(separator);
        if (p == std::string::npos) {
            m_lstPieces.push_back(std::move(text));
            return;
        }
        std::string left = text.substr(0, p);
        text::TrimRight(left);
        text.erase(0, p + separator.size());
        text::TrimLeft(text);
        m_lstPieces.push_back(std::move(left));
        ++m_nSplitCount;
    }
}

std::vector<CTagFormat::FieldPiece> CTagFormat::PieceFields() {
    std::vector<FieldPiece> fields;
    auto piece = m_lstPieces.begin();
    for (auto token = m_lstTokens.begin(); token != m_lstTokens.end() && piece != m_lstPieces.end();
         ++token, ++piece) {
        if (token->empty())
            continue;
        const RuleField* field = RuleFieldOfToken(m_mapTokenIndex, *token);
        if (!field) {
            if (showMessage_)
                showMessage_(kTaggingError);
            continue;
        }
        fields.push_back({field, *piece});
    }
    return fields;
}

void CTagFormat::ApplyPiecesToFile(const std::string& path) {
    for (const FieldPiece& piece : PieceFields()) {
        const TagResult written = (CMediaTagAccess().*piece.field->tag->setter)(path, piece.text);
        if (m_strWriteError.empty())
            m_strWriteError = written.Error();
    }
}

std::string CTagFormat::BuildFileName(TagRecord record, std::string separator,
                                      std::int32_t bLeadingZeros) {
    std::string name;
    for (const std::string& token : m_lstTokens) {
        if (token.empty())
            continue;
        const RuleField* field = RuleFieldOfToken(m_mapTokenIndex, token);
        if (!field) {
            if (showMessage_)
                showMessage_(kRenamingError);
            continue;
        }
        std::string value = record.*field->record;
        if (field->number) {
            value = TrackNumberPart(std::move(value));
            const std::int32_t number = text::LeadingInt(value);
            if (number == 0)
                continue;
            if (bLeadingZeros)
                PadTrackDigits(value);
        } else {
            text::TrimRight(value);
        }
        if (value.empty())
            continue;
        name += value;
        name += separator;
    }
    if (name.empty())
        return {};
    name.erase(name.size() - separator.size());
    KeepChars(name, kMaxNameChars);
    text::TrimRight(name);
    // A cut that leaves only white space would give a name that is the bare extension.
    if (name.empty())
        return {};
    return name + record.strExtension;
}
