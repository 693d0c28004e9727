#include "platform/text/unicode_case.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace text {
namespace {

// The root locale: the same mapping whatever the user's language (a Turkish locale would lower
// "I" to a dotless i).
constexpr char kRootLocale[] = "";

// The end of the run of bytes from `from` on that are all well-formed UTF-8 characters
// (wellFormed) or all ill-formed sequences (not wellFormed); `from` itself when none is.
std::size_t RunEnd(std::string_view text, std::size_t from, bool wellFormed) {
    std::size_t i = from;
    while (i < text.size()) {
        auto next = static_cast<std::int32_t>(i);
        UChar32 c = 0;
        U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
        if ((c >= 0) != wellFormed)
            break;
        i = static_cast<std::size_t>(next);
    }
    return i;
}

} // namespace

std::string LowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    // Well-formed runs are mapped as a whole, so that context (a final sigma) is seen; ill-formed
    // bytes between them are copied unchanged.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = RunEnd(text, i, true);
        if (end > i) {
            const std::size_t before = out.size();
            UErrorCode status = U_ZERO_ERROR;
            icu::CaseMap::utf8ToLower(
                kRootLocale, 0,
                icu::StringPiece(text.data() + i, static_cast<std::int32_t>(end - i)), sink,
                nullptr, status);
            if (U_FAILURE(status)) { // only out of memory: the run stays as it was
                out.resize(before);
                out.append(text.substr(i, end - i));
            }
            i = end;
        }
        const std::size_t bad = RunEnd(text, i, false);
        out.append(text.substr(i, bad - i));
        i = bad;
    }
    return out;
}

void TitleCaseCharAt(std::string& text, std::size_t at) {
    auto next = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
    if (c < 0)
        return;
    const std::size_t length = static_cast<std::size_t>(next) - at;
    // The whole string is one "word" that begins at its first character exactly, and nothing
    // else is lowered: only that one character is title-cased.
    std::string titled;
    icu::StringByteSink<std::string> sink(&titled);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToTitle(
        kRootLocale,
        U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE,
        nullptr, icu::StringPiece(text.data() + at, static_cast<std::int32_t>(length)), sink,
        nullptr, status);
    if (U_SUCCESS(status))
        text.replace(at, length, titled);
}

} // namespace text
