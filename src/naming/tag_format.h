// The naming-rule engine: one rule (its tokens and a separator) applied to one file, either from
// the file's name to its tags or from a row's tags to a new file name.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "naming/tag_record.h"
#include "tags/media_tag_access.h"

// The naming rule's part of a tag field: its token and where a TagRecord holds its text. The
// tags/ part is tag (attribute, getter, setter); where the field shows in the main window is
// app/window_tag_fields.h.
struct RuleField {
    const char* token; // null: the field takes no part in rules
    std::string TagRecord::*record;
    const TagField* tag;
    // A number (the track): a name takes only the part before a "/" ("5" of "5/15"), leaves it
    // out when its value is 0, pads it to three digits with the leading-zeros option and does not
    // trim its leading white space.
    bool number = false;
};

// A token's field number ("0" to "5" in the token index) is its row's position. Genre has no
// token; its row says where a TagRecord holds it.
inline constexpr RuleField kRuleFields[] = {
    {"<Artist>", &TagRecord::strArtist, &TagFieldNamed("Artist")},
    {"<Title>", &TagRecord::strTitle, &TagFieldNamed("Title")},
    {"<Album>", &TagRecord::strAlbum, &TagFieldNamed("Album")},
    {"<Year>", &TagRecord::strYear, &TagFieldNamed("Year")},
    {"<Comment>", &TagRecord::strComment, &TagFieldNamed("Comment")},
    {"<Track>", &TagRecord::strTrack, &TagFieldNamed("Track"), true},
    {nullptr, &TagRecord::strGenre, &TagFieldNamed("Genre")},
};

// The row of kRuleFields for a tag field name; a name that is not there fails to compile where
// the row is a constant.
constexpr const RuleField& RuleFieldNamed(std::string_view name) {
    for (const RuleField& row : kRuleFields) {
        if (name == row.tag->field)
            return row;
    }
    throw "no rule field of that name";
}

// The token-to-field-number table that the engine and the main window fill their maps with.
std::map<std::string, std::string> MakeTokenIndex();

// The field a token names through a token index: null for a token that is not in the index or
// whose number names no field with a token.
const RuleField* RuleFieldOfToken(const std::map<std::string, std::string>& index,
                                  const std::string& token);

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

    // The field of the n-th token with the n-th piece, for each pair until either list ends. An
    // empty token uses up its piece and gives nothing; so does a token of no field, reported.
    struct FieldPiece {
        const RuleField* field;
        std::string text;
    };
    std::vector<FieldPiece> PieceFields();

    // Writes each piece of PieceFields to its field of the file at path, one setter call (one
    // open-to-close cycle) per piece. A failed write does not stop the others (m_strWriteError).
    void ApplyPiecesToFile(const std::string& path);

    // The fields named by the tokens, non-empty ones only, joined by the separator, cut to 239
    // characters, with trailing white space removed and the record's extension appended. Empty
    // when no token yields anything. A track "n/total" gives its number n alone; bLeadingZeros pads
    // the track number's digits to three.
    std::string BuildFileName(TagRecord record, std::string separator, std::int32_t bLeadingZeros);

    std::list<std::string> m_lstPieces;
    std::list<std::string> m_lstTokens;
    std::map<std::string, std::string> m_mapTokenIndex;
    std::int32_t m_nSplitCount = 0;
    // Why the first failed write of ApplyPiecesToFile failed; "" when every write succeeded.
    std::string m_strWriteError;

private:
    MessageFn showMessage_;
};
