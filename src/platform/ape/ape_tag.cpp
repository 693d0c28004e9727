// The APE tag's bytes: the footer, the items walked, a tag rendered, and the fields shown.
#include <algorithm>
#include <cstring>

#include "platform/ape/ape.h"
#include "platform/ape/ape_bytes.h"
#include "platform/id3/id3v1_access.h"
#include "platform/text/ascii.h"

namespace ape {

namespace detail {

bool ParseFooter(const std::uint8_t* p, Footer* footer) {
    if (std::memcmp(p, "APETAGEX", 8) != 0)
        return false;
    footer->version = Le32(p + 8);
    footer->size = Le32(p + 12);
    footer->count = Le32(p + 16);
    footer->flags = Le32(p + 20);
    return true;
}

namespace {

// A key of 1 to 255 printable ASCII characters, as the format allows.
bool ValidKey(const std::uint8_t* key, std::size_t n) {
    return n >= 1 && n <= 255 &&
           std::all_of(key, key + n, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// What is read at once for an item: its header, a key of any length and a short value.
constexpr std::size_t kItemRead = 8 + 256 + 512;

void PutFooter(std::uint8_t* p, std::uint32_t size, std::uint32_t count, std::uint32_t flags) {
    std::memcpy(p, "APETAGEX", 8);
    PutLe32(p + 8, kVersion2);
    PutLe32(p + 12, size);
    PutLe32(p + 16, count);
    PutLe32(p + 20, flags);
    std::memset(p + 24, 0, 8);
}

} // namespace

const char* ParseItems(const TagReader& read, std::size_t size, const Footer& footer,
                       bool binaryValues, std::vector<Item>* items, bool* readFailed) {
    items->clear();
    *readFailed = false;
    const std::size_t end = size - kFooterSize;
    std::size_t p = footer.hasHeader() ? kFooterSize : 0;
    // An item's header, key and (mostly) its value in one read.
    std::vector<std::uint8_t> chunk;
    for (std::uint32_t i = 0; i < footer.count; ++i) {
        if (end - p < 9)
            return "an item of the APE tag runs past its end";
        chunk.resize(std::min<std::size_t>(end - p, kItemRead));
        if (!read(p, chunk.size(), chunk.data())) {
            *readFailed = true;
            return "";
        }
        const std::uint32_t valueSize = Le32(chunk.data());
        Item item;
        item.flags = Le32(chunk.data() + 4);
        const std::uint8_t* key = chunk.data() + 8;
        const auto* nul = static_cast<const std::uint8_t*>(
            std::memchr(key, 0, std::min<std::size_t>(chunk.size() - 8, 256)));
        if (nul == nullptr)
            return "an item key of the APE tag has no end";
        const std::size_t keySize = static_cast<std::size_t>(nul - key);
        if (!ValidKey(key, keySize))
            return "an item key of the APE tag is not printable ASCII";
        const std::size_t value = p + 8 + keySize + 1;
        if (valueSize > end - value)
            return "an item value of the APE tag runs past its end";
        item.key.assign(reinterpret_cast<const char*>(key), keySize);
        item.valueSize = valueSize;
        if (item.kind() == ItemKind::Binary && !binaryValues) {
            // What the item's read brought of the value (a picture's file name, its image's
            // first bytes).
            item.valueRead = false;
            const std::size_t head = std::min<std::size_t>(valueSize, chunk.size() - (value - p));
            item.value.assign(chunk.data() + (value - p), chunk.data() + (value - p) + head);
        } else if (value - p + valueSize <= chunk.size()) {
            const std::uint8_t* v = chunk.data() + (value - p);
            item.value.assign(v, v + valueSize);
        } else {
            item.value.resize(valueSize);
            if (!read(value, valueSize, item.value.data())) {
                *readFailed = true;
                return "";
            }
        }
        items->push_back(std::move(item));
        p = value + valueSize;
    }
    if (p != end)
        return "the APE tag holds bytes beyond its items";
    return nullptr;
}

std::vector<std::uint8_t> RenderTag(const std::vector<Item>& items, bool header,
                                    std::uint32_t flags) {
    flags &= ~(kHasHeader | kHasNoFooter | kIsHeader);
    std::size_t itemBytes = 0;
    for (const Item& item : items)
        itemBytes += 8 + item.key.size() + 1 + item.value.size();
    const std::size_t headerSize = header ? kFooterSize : 0;
    std::vector<std::uint8_t> out(headerSize + itemBytes + kFooterSize);
    const auto size = static_cast<std::uint32_t>(itemBytes + kFooterSize);
    const auto count = static_cast<std::uint32_t>(items.size());
    if (header)
        PutFooter(out.data(), size, count, flags | kHasHeader | kIsHeader);
    std::uint8_t* p = out.data() + headerSize;
    for (const Item& item : items) {
        PutLe32(p, static_cast<std::uint32_t>(item.value.size()));
        PutLe32(p + 4, item.flags);
        std::memcpy(p + 8, item.key.data(), item.key.size());
        p += 8 + item.key.size();
        *p++ = 0;
        std::copy(item.value.begin(), item.value.end(), p);
        p += item.value.size();
    }
    PutFooter(p, size, count, flags | (header ? kHasHeader : 0));
    return out;
}

} // namespace detail

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "";
    case Result::OpenFailed:
        return "the file cannot be opened or read";
    case Result::NotApe:
        return "the file is not a Monkey's Audio, WavPack, Musepack or TrueAudio file";
    case Result::Malformed:
        return "the file's APE tag is damaged";
    case Result::Unsupported:
        return "the file's APEv1 tag is read but not rewritten";
    case Result::InUse:
        return "another program is writing the file";
    case Result::NotRegularFile:
        return "the path is not a regular file";
    case Result::FileChanged:
        return "another program changed the file meanwhile; it was not written";
    case Result::WriteFailed:
        return "the file could not be written; it is as it was";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::HardLinked:
        return "the file has other hard links and would have to be replaced; it was not written";
    case Result::OwnerNotKept:
        return "the new file could not get the old one's owner; the file was not written";
    case Result::AttributesNotKept:
        return "the new file could not get the old one's extended attributes; the file was not "
               "written";
    case Result::TooLarge:
        return "the file's APE tag is too large";
    }
    return "";
}

const char* KeyOf(Field field) {
    static const char* const kKeys[] = {"Title",   "Artist", "Album", "Year",
                                        "Comment", "Track",  "Genre"};
    return kKeys[static_cast<int>(field)];
}

std::string JoinedText(const Item& item) {
    std::string out;
    std::size_t start = 0;
    const std::size_t n = item.value.size();
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && item.value[i] != 0)
            continue;
        if (i > start) {
            if (!out.empty())
                out += "; ";
            out.append(reinterpret_cast<const char*>(item.value.data()) + start, i - start);
        }
        start = i + 1;
    }
    return out;
}

std::array<std::string, kFieldCount> ShownFields(const Contents& contents) {
    std::array<std::string, kFieldCount> shown;
    if (!contents.hasApe) {
        if (contents.hasV1) {
            const id3::Fields v1 = id3::ReadV1Tag(contents.v1.data());
            for (int i = 0; i < kFieldCount; ++i)
                shown[static_cast<std::size_t>(i)] = v1[static_cast<id3::Field>(i)];
        }
        return shown;
    }
    for (int i = 0; i < kFieldCount; ++i) {
        std::string& text = shown[static_cast<std::size_t>(i)];
        for (const Item& item : contents.items) {
            if (item.kind() != ItemKind::Text ||
                !text::EqualsNoCase(item.key, KeyOf(static_cast<Field>(i))))
                continue;
            const std::string joined = JoinedText(item);
            if (joined.empty())
                continue;
            if (!text.empty())
                text += "; ";
            text += joined;
        }
    }
    return shown;
}

} // namespace ape
