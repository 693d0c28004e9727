// The fields' items: their texts as shown, and the list rebuilt with the changed fields' items
// replaced (every other item copied byte for byte, in its place).
#include "platform/mp4/mp4_items.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace mp4 {

namespace detail {

namespace {

constexpr std::uint32_t kTrkn = TypeOf("trkn");
constexpr std::uint32_t kDisk = TypeOf("disk");
constexpr std::uint32_t kGnre = TypeOf("gnre");
constexpr std::uint32_t kCovr = TypeOf("covr");

// The item types of each field; the first is the one written.
struct FieldItems {
    std::uint32_t written;
    std::uint32_t other; // 0: none
};
// "\xa9" then three characters: the type of a © item.
constexpr std::uint32_t Copyright(const char (&s)[4]) {
    return 0xA9u << 24 | std::uint32_t{static_cast<std::uint8_t>(s[0])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(s[1])} << 8 | static_cast<std::uint8_t>(s[2]);
}
constexpr FieldItems kFieldItems[kFieldCount] = {
    {Copyright("nam"), 0},     {Copyright("ART"), 0}, {Copyright("alb"), 0},
    {Copyright("day"), 0},     {Copyright("cmt"), 0}, {kTrkn, 0},
    {Copyright("gen"), kGnre},
};

bool OfField(std::uint32_t type, Field field) {
    const FieldItems& f = kFieldItems[static_cast<int>(field)];
    return type == f.written || (f.other != 0 && type == f.other);
}

std::uint32_t ItemType(const Item& item) {
    // The name's first four characters, ©(U+00A9) back to one byte.
    std::uint8_t t[4] = {};
    std::size_t n = 0;
    for (std::size_t i = 0; i < item.name.size() && n < 4; ++i) {
        const auto c = static_cast<std::uint8_t>(item.name[i]);
        if (c == 0xC2 || c == 0xC3) {
            if (i + 1 >= item.name.size())
                break;
            t[n++] = static_cast<std::uint8_t>(((c & 0x03) << 6) |
                                               (static_cast<std::uint8_t>(item.name[++i]) & 0x3F));
        } else {
            t[n++] = c;
        }
    }
    return Be32(t);
}

std::string Decimal(long long v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::optional<unsigned> Number(std::string_view s) {
    unsigned v = 0;
    if (s.empty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF)
        return std::nullopt;
    return v;
}

} // namespace

std::vector<std::uint8_t> BoxBytes(std::uint32_t type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(8);
    Put32(out.data(), static_cast<std::uint32_t>(body.size() + 8));
    Put32(out.data() + 4, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> ItemBytes(std::uint32_t type, std::uint32_t dataType,
                                    const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> data(8, 0);
    Put32(data.data(), dataType);
    data.insert(data.end(), value.begin(), value.end());
    return BoxBytes(type, BoxBytes(TypeOf("data"), data));
}

Result EditedList(const Layout& l, const Changes& changes, const GenreNames& genres,
                  std::vector<std::uint8_t>* list, bool* changed, const char** why) {
    std::vector<Item> items;
    for (const ItemBox& ib : l.items)
        items.push_back(ib.item);
    // The new item of each changed field (empty: the field's items go).
    std::optional<std::vector<std::uint8_t>> replaced[kFieldCount];
    *changed = false;
    for (const auto& [field, text] : changes) {
        if (FieldText(items, field, genres) == text)
            continue;
        const int f = static_cast<int>(field);
        *changed = true;
        std::vector<std::uint8_t> item;
        if (!text.empty() && field == Field::Track) {
            const std::size_t slash = text.find('/');
            const std::optional<unsigned> number = Number(std::string_view(text).substr(0, slash));
            const std::optional<unsigned> total =
                slash == std::string::npos ? std::optional<unsigned>(0)
                                           : Number(std::string_view(text).substr(slash + 1));
            if (!number || !total) {
                *why = "an MP4 file keeps a track as a number up to 65535, or a number and a "
                       "total (\"3/12\")";
                return Result::Unsupported;
            }
            const std::vector<std::uint8_t> value = {0,
                                                     0,
                                                     static_cast<std::uint8_t>(*number >> 8),
                                                     static_cast<std::uint8_t>(*number),
                                                     static_cast<std::uint8_t>(*total >> 8),
                                                     static_cast<std::uint8_t>(*total),
                                                     0,
                                                     0};
            item = ItemBytes(kTrkn, 0, value);
        } else if (!text.empty()) {
            item = ItemBytes(kFieldItems[f].written, 1,
                             std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        replaced[f] = std::move(item);
    }
    list->clear();
    if (!*changed)
        return Result::Ok;
    bool placed[kFieldCount] = {};
    for (const ItemBox& ib : l.items) {
        int f = 0;
        while (f < kFieldCount && !(replaced[f] && OfField(ib.box.type, static_cast<Field>(f))))
            ++f;
        if (f == kFieldCount) {
            const std::uint8_t* p = l.At(ib.box.offset);
            list->insert(list->end(), p, p + ib.box.size);
        } else if (!placed[f]) {
            placed[f] = true;
            list->insert(list->end(), replaced[f]->begin(), replaced[f]->end());
        }
    }
    for (int f = 0; f < kFieldCount; ++f)
        if (replaced[f] && !placed[f])
            list->insert(list->end(), replaced[f]->begin(), replaced[f]->end());
    return Result::Ok;
}

std::vector<std::uint8_t> ListWithCovers(const Layout& l, const Covers& covers) {
    std::vector<std::uint8_t> item;
    for (const Value& cover : covers) {
        // Reserved whole: one allocation for a cover of megabytes.
        std::vector<std::uint8_t> data;
        data.reserve(8 + cover.bytes.size());
        data.resize(8, 0);
        Put32(data.data(), cover.type & 0x00FFFFFF);
        data.insert(data.end(), cover.bytes.begin(), cover.bytes.end());
        const std::vector<std::uint8_t> atom = BoxBytes(TypeOf("data"), data);
        item.insert(item.end(), atom.begin(), atom.end());
    }
    if (!covers.empty())
        item = BoxBytes(kCovr, item);
    std::vector<std::uint8_t> list;
    bool placed = false;
    for (const ItemBox& ib : l.items) {
        if (ib.box.type != kCovr) {
            const std::uint8_t* p = l.At(ib.box.offset);
            list.insert(list.end(), p, p + ib.box.size);
        } else if (!placed) {
            placed = true;
            list.insert(list.end(), item.begin(), item.end());
        }
    }
    if (!placed)
        list.insert(list.end(), item.begin(), item.end());
    return list;
}

} // namespace detail

using detail::Be32;
using detail::TypeOf;

const char* TypeName(std::uint32_t type) {
    switch (type) {
    case 0:
        return "IMPLICIT";
    case 1:
        return "UTF-8";
    case 2:
        return "UTF-16";
    case 13:
        return "JPEG";
    case 14:
        return "PNG";
    case 21:
        return "INTEGER";
    case 22:
        return "UNSIGNED";
    case 27:
        return "BMP";
    default:
        return "DATA";
    }
}

bool ValueText(const Item& item, const Value& value, const GenreNames& genres, std::string* text) {
    text->clear();
    const std::vector<std::uint8_t>& b = value.bytes;
    const std::uint32_t type = detail::ItemType(item);
    if (value.type == 1) {
        text->assign(b.begin(), b.end());
        return true;
    }
    if ((type == detail::kTrkn || type == detail::kDisk) && value.type == 0 && b.size() >= 6) {
        const unsigned number = static_cast<unsigned>(b[2] << 8 | b[3]);
        const unsigned total = static_cast<unsigned>(b[4] << 8 | b[5]);
        *text = detail::Decimal(number);
        if (total != 0)
            *text += "/" + detail::Decimal(total);
        return true;
    }
    if (type == detail::kGnre && (value.type == 0 || value.type == 21) && b.size() == 2) {
        const int number = (b[0] << 8 | b[1]) - 1;
        *text = number >= 0 && number < genres.count && genres.names != nullptr
                    ? genres.names[number]
                    : detail::Decimal(number + 1);
        return true;
    }
    if ((value.type == 21 || value.type == 22) &&
        (b.size() == 1 || b.size() == 2 || b.size() == 4 || b.size() == 8)) {
        std::uint64_t v = 0;
        for (std::uint8_t c : b)
            v = v << 8 | c;
        long long shown = static_cast<long long>(v);
        if (value.type == 21 && b.size() < 8 && (b[0] & 0x80))
            shown -= 1ll << (8 * b.size());
        *text = detail::Decimal(shown);
        return true;
    }
    return false;
}

Covers CoversOf(const std::vector<Item>& items) {
    Covers covers;
    for (const Item& item : items)
        if (detail::ItemType(item) == detail::kCovr)
            covers.insert(covers.end(), item.values.begin(), item.values.end());
    return covers;
}

std::string FieldText(const std::vector<Item>& items, Field field, const GenreNames& genres) {
    std::string joined;
    bool any = false;
    for (const Item& item : items) {
        if (!detail::OfField(detail::ItemType(item), field))
            continue;
        for (const Value& v : item.values) {
            std::string text;
            if (!ValueText(item, v, genres, &text) || text.empty())
                continue;
            if (any)
                joined += "; ";
            joined += text;
            any = true;
        }
    }
    return joined;
}

} // namespace mp4
