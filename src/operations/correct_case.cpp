#include "operations/correct_case.h"

#include "platform/text/text.h"
#include "platform/text/unicode_case.h"

std::string CorrectCase(std::string_view text) {
    // Steps 1 and 2 in one left-to-right pass: "_" never takes part in "%20", so replacing it
    // first or in the same pass gives the same text, and "%20" is matched without overlap.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out.push_back(' ');
        } else if (text[i] == '%' && text.substr(i, 3) == "%20") {
            out.push_back(' ');
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }

    text::TrimRight(out);
    text::TrimLeft(out);

    // Letters of every script change case, by Unicode's mappings (A-Z and a-z as before). A
    // space is one byte that no multi-byte character contains, so the byte after it begins a
    // character; a title-cased letter holds no space.
    out = text::LowerCase(out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || out[i - 1] == ' ')
            text::TitleCaseCharAt(out, i);
    }
    return out;
}
