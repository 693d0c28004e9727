#include "platform/asf/text.h"

#include "platform/text/text.h"

namespace asf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i. A malformed sequence yields U+FFFD and
// consumes its longest valid prefix (at least one byte), so the rest of the text survives.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i++]);
    if (b0 < 0x80)
        return b0;
    int extra;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong
        if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // overlong
        if (b0 == 0xF4)
            hi = 0x8F; // beyond U+10FFFF
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size())
            return kReplacement;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < lo || b > hi)
            return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

// Calls put(char16_t) for each unit of text's UTF-16 form.
template <typename Put> void EachUtf16Unit(std::string_view text, Put&& put) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = DecodeUtf8(text, i);
        if (cp >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
}

// Calls get(i) for units 0..n-1 and appends their UTF-8 form; lone surrogates become U+FFFD.
template <typename Get> void AppendUtf16AsUtf8(std::string& out, std::size_t n, Get&& get) {
    out.reserve(out.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = get(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const char16_t v = get(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                text::AppendUtf8(out,
                                 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                ++i;
                continue;
            }
        }
        text::AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
    }
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        // U+FFFD stands for a malformed sequence unless the text spells it out.
        if (DecodeUtf8(text, i) == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    EachUtf16Unit(text, [&out](char16_t u) { out += u; });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf16AsUtf8(out, text.size(), [text](std::size_t i) { return text[i]; });
    return out;
}

std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t size) {
    std::size_t n = size / 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
            n = i;
            break;
        }
    }
    std::string out;
    AppendUtf16AsUtf8(out, n, [data](std::size_t i) {
        return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    });
    return out;
}

std::vector<std::uint8_t> Utf8ToStoredString(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(2 * text.size() + 2);
    auto put = [&out](char16_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    EachUtf16Unit(text, put);
    put(0);
    return out;
}

} // namespace asf
