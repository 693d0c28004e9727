#include "platform/id3/id3_text.h"

#include "platform/text/text.h"

namespace id3::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at p[*i], advancing *i; an invalid byte gives
// kReplacement and advances by one.
char32_t NextCodePoint(const std::uint8_t* p, std::size_t n, std::size_t* i) {
    const std::uint8_t b = p[*i];
    int extra = 0;
    char32_t c = 0, least = 0;
    if (b < 0x80) {
        ++*i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, least = 0x10000;
    } else {
        ++*i;
        return kReplacement;
    }
    if (*i + static_cast<std::size_t>(extra) >= n) {
        ++*i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const std::uint8_t t = p[*i + static_cast<std::size_t>(k)];
        if ((t & 0xC0) != 0x80) {
            ++*i;
            return kReplacement;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++*i;
        return kReplacement;
    }
    *i += 1 + static_cast<std::size_t>(extra);
    return c;
}

// Whether UTF-16 text without a byte order mark is big-endian: ASCII characters have their
// zero byte first then.
bool LooksBigEndian(const std::uint8_t* p, std::size_t n) {
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        evenZeros += p[i] == 0;
        oddZeros += p[i + 1] == 0;
    }
    return evenZeros > oddZeros;
}

std::size_t Width(Encoding e) {
    return e == Encoding::Utf16 || e == Encoding::Utf16BE ? 2 : 1;
}

} // namespace

std::string Latin1ToUtf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        text::AppendUtf8(out, p[i]);
    return out;
}

std::string Utf16ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n);
    const auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? (char32_t{p[i]} << 8) | p[i + 1] : (char32_t{p[i + 1]} << 8) | p[i];
    };
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                text::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        text::AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? kReplacement : u);
    }
    return out;
}

std::string ValidUtf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;)
        text::AppendUtf8(out, NextCodePoint(p, n, &i));
    return out;
}

std::size_t StringEnd(Encoding encoding, const std::uint8_t* p, std::size_t n, std::size_t* next) {
    const std::size_t w = Width(encoding);
    for (std::size_t i = 0; i + w <= n; i += w) {
        if (p[i] == 0 && (w == 1 || p[i + 1] == 0)) {
            *next = i + w;
            return i;
        }
    }
    *next = n;
    return n;
}

std::vector<std::string> DecodeValues(Encoding encoding, const std::uint8_t* p, std::size_t n) {
    std::vector<std::string> values;
    bool orderKnown = false, bigEndian = false;
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t next = 0;
        std::size_t len = StringEnd(encoding, p + pos, n - pos, &next);
        const std::uint8_t* s = p + pos;
        std::string value;
        switch (encoding) {
        case Encoding::Latin1:
            value = Latin1ToUtf8(s, len);
            break;
        case Encoding::Utf8:
            value = ValidUtf8(s, len);
            break;
        case Encoding::Utf16BE:
            value = Utf16ToUtf8(s, len, true);
            break;
        case Encoding::Utf16:
            if (len >= 2 && ((s[0] == 0xFF && s[1] == 0xFE) || (s[0] == 0xFE && s[1] == 0xFF))) {
                bigEndian = s[0] == 0xFE;
                orderKnown = true;
                s += 2;
                len -= 2;
            } else if (!orderKnown) {
                bigEndian = LooksBigEndian(s, len);
                orderKnown = true;
            }
            value = Utf16ToUtf8(s, len, bigEndian);
            break;
        }
        if (!value.empty())
            values.push_back(std::move(value));
        pos += next;
    }
    return values;
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::vector<std::uint8_t> Encode(Encoding encoding, std::string_view utf8) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::vector<std::uint8_t> out;
    if (encoding != Encoding::Utf16) {
        if (encoding == Encoding::Latin1) {
            const std::string latin1 = ToLatin1(utf8);
            out.assign(latin1.begin(), latin1.end());
        } else {
            const std::string valid = ValidUtf8(p, utf8.size());
            out.assign(valid.begin(), valid.end());
        }
        return out;
    }
    out.reserve(2 + utf8.size() * 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    const auto put = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(p, utf8.size(), &i);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string ToLatin1(std::string_view utf8) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(p, utf8.size(), &i);
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace id3::detail
