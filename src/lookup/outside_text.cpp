#include "lookup/outside_text.h"

#include "platform/text/text.h"

namespace lookup {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[at], advancing at; a malformed, overlong or surrogate sequence gives
// U+FFFD and advances past its first byte only.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++at;
        return kReplacement;
    }
    if (at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return value;
}

} // namespace

std::string CleanOutsideText(std::string_view input, std::size_t maxChars) {
    std::u32string kept;
    std::size_t at = 0;
    while (at < input.size()) {
        char32_t c = NextCodePoint(input, at);
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c == ' ' && kept.empty()))
            continue;
        kept += c;
    }
    if (kept.size() > maxChars)
        kept.resize(maxChars);
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    std::string out;
    for (char32_t c : kept)
        text::AppendUtf8(out, c);
    return out;
}

} // namespace lookup
