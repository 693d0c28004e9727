#include "platform/riff/riff_info.h"

#include <algorithm>

#include "platform/riff/riff_chunks.h"
#include "platform/text/text.h"

namespace riff::detail {

namespace {

struct InfoField {
    char id[5];
    id3::Field field;
};

// The first id of a field is the one a new item gets.
constexpr InfoField kInfoFields[] = {
    {"INAM", id3::Field::Title}, {"IART", id3::Field::Artist},  {"IPRD", id3::Field::Album},
    {"ICRD", id3::Field::Year},  {"ICMT", id3::Field::Comment}, {"IPRT", id3::Field::Track},
    {"ITRK", id3::Field::Track}, {"IGNR", id3::Field::Genre},
};

int FieldOf(std::uint32_t id) {
    for (const InfoField& f : kInfoFields)
        if (FourCC(f.id) == id)
            return static_cast<int>(f.field);
    return -1;
}

std::uint32_t Little32(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Whether text is valid UTF-8 (no overlong forms, no surrogates).
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > s.size())
            return false;
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            v = v << 6 | (d & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// INFO texts carry no encoding: UTF-8 when they are valid UTF-8, else ISO-8859-1.
std::string Decoded(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t* nul = std::find(p, p + n, std::uint8_t{0});
    std::string raw(reinterpret_cast<const char*>(p), static_cast<std::size_t>(nul - p));
    if (ValidUtf8(raw))
        return raw;
    std::string out;
    for (char c : raw)
        text::AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

void AppendItem(std::vector<std::uint8_t>* out, std::uint32_t id, const std::string& text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1);
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<std::uint8_t>(id >> shift));
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<std::uint8_t>(size >> shift));
    out->insert(out->end(), text.begin(), text.end());
    out->push_back(0);
    if (size & 1)
        out->push_back(0);
}

} // namespace

Info ParseInfo(std::span<const std::uint8_t> data) {
    Info info;
    std::size_t at = 4; // after "INFO"
    while (at + 8 <= data.size()) {
        InfoItem item;
        const std::uint8_t* h = data.data() + at;
        item.id =
            std::uint32_t{h[0]} << 24 | std::uint32_t{h[1]} << 16 | std::uint32_t{h[2]} << 8 | h[3];
        const std::uint32_t size = Little32(h + 4);
        if (size > data.size() - at - 8)
            return info;
        item.at = at;
        item.end = std::min<std::size_t>(at + 8 + size + (size & 1), data.size());
        item.field = FieldOf(item.id);
        item.text = Decoded(h + 8, size);
        info.items.push_back(std::move(item));
        at = info.items.back().end;
    }
    info.complete = at == data.size();
    for (const InfoItem& item : info.items) {
        if (item.field < 0 || item.text.empty())
            continue;
        std::string& shown = info.fields[static_cast<id3::Field>(item.field)];
        shown += shown.empty() ? item.text : "; " + item.text;
    }
    return info;
}

std::vector<std::uint8_t> BuildInfo(std::span<const std::uint8_t> data, const Info& info,
                                    const id3::Changes& changes) {
    const auto changeOf = [&](int field) {
        return std::find_if(changes.rbegin(), changes.rend(),
                            [&](const auto& c) { return static_cast<int>(c.first) == field; });
    };
    std::vector<std::uint8_t> out(data.begin(), data.begin() + 4);
    std::vector<bool> placed(id3::kFieldCount, false);
    for (const InfoItem& item : info.items) {
        const auto change = item.field >= 0 ? changeOf(item.field) : changes.rend();
        if (change == changes.rend()) {
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(item.at),
                       data.begin() + static_cast<std::ptrdiff_t>(item.end));
            if ((item.end - item.at) & 1)
                out.push_back(0); // the pad byte a last item lacked, before the next one
            continue;
        }
        if (!placed[static_cast<std::size_t>(item.field)] && !change->second.empty())
            AppendItem(&out, item.id, change->second);
        placed[static_cast<std::size_t>(item.field)] = true;
    }
    for (const InfoField& f : kInfoFields) {
        const int field = static_cast<int>(f.field);
        const auto change = changeOf(field);
        if (placed[static_cast<std::size_t>(field)] || change == changes.rend() ||
            change->second.empty())
            continue;
        AppendItem(&out, FourCC(f.id), change->second);
        placed[static_cast<std::size_t>(field)] = true;
    }
    return out;
}

} // namespace riff::detail
