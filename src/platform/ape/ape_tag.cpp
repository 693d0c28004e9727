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

void PutFooter(std::uint8_t* p, std::uint32_t size, std::uint32_t count, std::uint32_t flags) {
    std::memcpy(p, "APETAGEX", 8);
    PutLe32(p + 8, kVersion2);
    PutLe32(p + 12, size);
    PutLe32(p + 16, count);
    PutLe32(p + 20, flags);
    std::memset(p + 24, 0, 8);
}

} // namespace

const char* ParseItems(const std::uint8_t* tag, std::size_t size, const Footer& footer,
                       std::vector<Item>* items) {
    items->clear();
    const std::size_t headerSize = footer.hasHeader() ? kFooterSize : 0;
    const std::uint8_t* p = tag + headerSize;
    const std::uint8_t* end = tag + size - kFooterSize;
    for (std::uint32_t i = 0; i < footer.count; ++i) {
        if (end - p < 9)
            return "an item of the APE tag runs past its end";
        const std::uint32_t valueSize = Le32(p);
        const std::uint32_t flags = Le32(p + 4);
        const std::uint8_t* key = p + 8;
        const std::uint8_t* nul = static_cast<const std::uint8_t*>(
            std::memchr(key, 0, static_cast<std::size_t>(end - key)));
        if (nul == nullptr)
            return "an item key of the APE tag has no end";
        if (!ValidKey(key, static_cast<std::size_t>(nul - key)))
            return "an item key of the APE tag is not printable ASCII";
        const std::uint8_t* value = nul + 1;
        if (valueSize > static_cast<std::size_t>(end - value))
            return "an item value of the APE tag runs past its end";
        Item item;
        item.key.assign(reinterpret_cast<const char*>(key), static_cast<std::size_t>(nul - key));
        item.flags = flags;
        item.value.assign(value, value + valueSize);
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
