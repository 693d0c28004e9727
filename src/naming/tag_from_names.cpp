#include "naming/tag_from_names.h"

#include <memory>
#include <utility>

#include "platform/text/path_parts.h"

namespace {

// The characters at the end of every listed file's name that are its extension with the dot.
constexpr std::size_t kExtensionChars = 4;

// The engine with the rule's tokens and the file's name (without its extension) cut into pieces.
void SplitName(CTagFormat& format, const NamingRule& rule, const std::string& path) {
    std::string name = text::NamePart(path);
    // Every listed name ends in a four-character extension; a shorter one leaves nothing.
    name.erase(name.size() > kExtensionChars ? name.size() - kExtensionChars : 0);
    for (const std::string& token : rule.tokens)
        format.m_lstTokens.push_back(token);
    format.SplitText(name, rule.separator);
}

// What every file's job shares, taken before the command starts.
struct NameTagging {
    std::vector<FieldWrite> writes; // the fields outside the rule, from the tag fields
    NamingRule rule;
};

} // namespace

std::vector<CTagFormat::FieldPiece> FieldsFromName(const NamingRule& rule, const std::string& path,
                                                   const CTagFormat::MessageFn& message) {
    CTagFormat format(message);
    SplitName(format, rule, path);
    return format.PieceFields();
}

void TagFromNamesCommand::Run(const CommandHost& host) const {
    RunFieldWriteCommand(
        host, order_, [this](std::vector<FieldWrite> writes) { return JobFor(std::move(writes)); },
        "Tags from Names");
}

FileJob TagFromNamesCommand::JobFor(std::vector<FieldWrite> writes) const {
    auto how = std::make_shared<const NameTagging>(NameTagging{std::move(writes), rule_});
    return [how](const std::string& path, FileJobResult* result) {
        WriteFieldsToFile(how->writes, path, result);
        CTagFormat format([result](const std::string& text) { result->messages.push_back(text); });
        SplitName(format, how->rule, path);
        format.ApplyPiecesToFile(path);
        if (result->failure.empty() && !format.m_strWriteError.empty())
            result->failure = format.m_strWriteError;
        ReadBackTags(path, result);
    };
}
