#include "operations/correct_case.h"

namespace {

bool IsSpaceChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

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

    std::size_t begin = 0;
    while (begin < out.size() && IsSpaceChar(out[begin]))
        ++begin;
    std::size_t end = out.size();
    while (end > begin && IsSpaceChar(out[end - 1]))
        --end;
    out.erase(end);
    out.erase(0, begin);

    for (char& c : out)
        c = ToLowerAscii(c);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || out[i - 1] == ' ')
            out[i] = ToUpperAscii(out[i]);
    }
    return out;
}
