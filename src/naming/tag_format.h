// The naming-rule engine: one rule (its tokens and a separator) applied to one file, either from
// the file's name to its tags or from a row's tags to a new file name.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "naming/tag_record.h"

// The six tokens of a rule, each naming a tag field by its field number ("0" to "5"). Genre has
// no token.
inline constexpr const char* kFormatTokens[] = {"<Artist>", "<Title>",   "<Album>",
                                                "<Year>",   "<Comment>", "<Track>"};

// The token-to-field-number table that the engine and the main window fill their maps with.
std::map<std::string, std::string> MakeTokenIndex();

// The rule that the main window and the Custom Format dialog start with: "<Artist> - <Title>".
inline constexpr const char* kDefaultRuleTokens[] = {"<Artist>", "<Title>"};
inline constexpr char kDefaultRuleSeparator[] = " - ";
// The default rule's tokens joined by its separator, as the rule's text box shows them.
std::string DefaultRuleText();

// Serves one file: the caller appends the rule's tokens to m_lstTokens, calls one operation and
// destroys the object. Tokens outside the six are a broken invariant: they are reported through
// the message function given at construction (none: not reported) and otherwise skipped.
class CTagFormat {
public:
    using MessageFn = std::function<void(const std::string& text)>;

    explicit CTagFormat(MessageFn showMessage = {});
    virtual ~CTagFormat();
    CTagFormat(const CTagFormat&) = delete;
    CTagFormat& operator=(const CTagFormat&) = delete;

    // Cuts text at the leftmost separator, again and again, into at most six pieces appended to
    // m_lstPieces. White space is removed only beside each separator; everything after the sixth
    // separator is dropped. An empty separator gives six empty pieces.
    void SplitText(std::string text, std::string separator);

    // Writes the n-th piece to the field of the n-th token of the file at path, one setter call
    // (one open-to-close cycle) per pair, until either list ends. An empty token uses up its
    // piece and writes nothing. A failed write does not stop the others (m_strWriteError).
    void ApplyPiecesToFile(const std::string& path);

    // The fields named by the tokens, non-empty ones only, joined by the separator, cut to 239
    // characters, with trailing white space removed and the record's extension appended. Empty
    // when no token yields anything. bLeadingZeros pads the track to three digits by its value.
    std::string BuildFileName(TagRecord record, std::string separator, std::int32_t bLeadingZeros);

    std::list<std::string> m_lstPieces;
    std::list<std::string> m_lstTokens;
    std::map<std::string, std::string> m_mapTokenIndex;
    std::int32_t m_nSplitCount = 0;
    // Why the first failed write of ApplyPiecesToFile failed; "" when every write succeeded.
    std::string m_strWriteError;

private:
    // The field number of a token: -1 for a token that is not in the map.
    int FieldNumber(const std::string& token) const;
    MessageFn showMessage_;
};
