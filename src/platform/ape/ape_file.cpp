// Read, Write, Remove and the tag region: the file's parts found, the new end of the file
// planned, then written in place or as a new file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/ape/ape.h"
#include "platform/ape/ape_bytes.h"
#include "platform/fs/safe_write.h"
#include "platform/id3/id3v1_access.h"
#include "platform/text/ascii.h"

namespace ape {

namespace {

using namespace detail;

// What is read at once where the audio starts: every codec header, and a WavPack block's
// first metadata.
constexpr std::size_t kHeadRead = 4096;
// An in-place write changes bytes of one aligned block of this size only: a block is written
// whole or not at all, so a kill leaves the old file or the new one.
constexpr std::uint64_t kBlock = 4096;
// How far before the end a file without an APE footer is searched for the header of a tag cut
// short.
constexpr std::uint64_t kCutShortSearch = 65536;
// A tag up to this size is read in one read even when its pictures are not wanted.
constexpr std::uint64_t kSmallTag = 65536;

Status Fail(Result r, int error = 0) {
    return {r, ResultText(r), error};
}

Status FromSafeWrite(const safe_write::Status& s) {
    return Fail(safe_write::ResultOf<Result>(s.error), s.systemError);
}

// The file's parts: [0, audioStart) an ID3v2 tag, then the audio up to tailFrom, then the APE
// tag up to tagEnd, then an ID3v1 tag.
struct Layout {
    std::uint64_t size = 0;
    std::uint64_t audioStart = 0;
    std::uint64_t tailFrom = 0;
    std::uint64_t tagEnd = 0;
    bool header = false; // the APE tag has a header
    std::uint32_t tagFlags = 0;
    std::vector<std::uint8_t> tail; // the bytes [tailFrom, size)
    Contents contents;
};

bool Exact(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    const ssize_t n = safe_write::ReadFull(fd, data, size, static_cast<off_t>(offset));
    if (n == static_cast<ssize_t>(size))
        return true;
    if (n >= 0)
        errno = EIO;
    return false;
}

// The size of an ID3v2 tag at p (header, body, footer), 0 when there is none.
std::uint64_t Id3v2Size(const std::uint8_t* p, std::size_t n) {
    if (n < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] < 2 || p[3] > 4 ||
        ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
        return 0;
    const std::uint64_t body = (std::uint64_t{p[6]} << 21) | (std::uint64_t{p[7]} << 14) |
                               (std::uint64_t{p[8]} << 7) | p[9];
    return 10 + body + ((p[5] & 0x10) != 0 ? 10 : 0);
}

// A file without a footer whose last bytes hold an APE tag's header: the tag is cut short (the
// file ends inside it), and a write would leave its start before the new tag.
Status CheckNotCutShort(int fd, const Layout& L) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(L.tagEnd - L.audioStart, kCutShortSearch));
    std::vector<std::uint8_t> last(n);
    if (!Exact(fd, last.data(), n, L.tagEnd - n))
        return Fail(Result::OpenFailed, errno);
    for (std::size_t at = 0; at + kFooterSize <= n; ++at) {
        Footer header;
        if (last[at] == 'A' && ParseFooter(last.data() + at, &header) &&
            header.version == kVersion2 && (header.flags & kIsHeader) != 0 &&
            header.size > n - at - kFooterSize)
            return {Result::Malformed, "the APE tag is cut short: the file ends inside it", 0};
    }
    return {};
}

Status Inspect(int fd, std::uint64_t size, bool binaryValues, Layout* L) {
    L->size = size;
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadRead)));
    if (!Exact(fd, head.data(), head.size(), 0))
        return Fail(Result::OpenFailed, errno);
    L->audioStart = Id3v2Size(head.data(), head.size());
    if (L->audioStart >= size)
        return Fail(Result::NotApe);
    if (L->audioStart != 0) {
        head.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(size - L->audioStart, kHeadRead)));
        if (!Exact(fd, head.data(), head.size(), L->audioStart))
            return Fail(Result::OpenFailed, errno);
    }
    AudioDetails& audio = L->contents.audio;
    if (!ParseAudioHeader(head.data(), head.size(), &audio))
        return Fail(Result::NotApe);

    // An APE footer last, or an ID3v1 tag last with an APE footer before it.
    const std::uint64_t room = size - L->audioStart;
    std::uint8_t footerBytes[kFooterSize];
    Footer footer;
    L->tagEnd = size;
    bool found = room >= kFooterSize && Exact(fd, footerBytes, kFooterSize, size - kFooterSize) &&
                 ParseFooter(footerBytes, &footer);
    if (!found && room >= id3::kV1TagSize) {
        if (!Exact(fd, L->contents.v1.data(), id3::kV1TagSize, size - id3::kV1TagSize))
            return Fail(Result::OpenFailed, errno);
        if (id3::IsV1Tag(L->contents.v1.data())) {
            L->contents.hasV1 = true;
            L->tagEnd = size - id3::kV1TagSize;
            found = room >= id3::kV1TagSize + kFooterSize &&
                    Exact(fd, footerBytes, kFooterSize, L->tagEnd - kFooterSize) &&
                    ParseFooter(footerBytes, &footer);
        }
    }
    L->tailFrom = L->tagEnd;
    if (!found) {
        if (Status s = CheckNotCutShort(fd, *L); !s.ok())
            return s;
    }
    if (found) {
        if (footer.version != kVersion2 && footer.version != kVersion1)
            return {Result::Malformed, "the APE tag has a version other than 1000 and 2000", 0};
        if ((footer.flags & kIsHeader) != 0 && footer.version == kVersion2)
            return {Result::Malformed, "the APE tag's footer is marked as its header", 0};
        if (footer.size < kFooterSize)
            return {Result::Malformed, "the APE tag is smaller than its footer", 0};
        if (footer.size > kMaxTagSize)
            return Fail(Result::TooLarge);
        L->header = footer.hasHeader();
        const std::uint64_t total = footer.size + (L->header ? kFooterSize : 0);
        if (total > L->tagEnd - L->audioStart)
            return {Result::Malformed, "the APE tag runs past the start of the audio", 0};
        L->tailFrom = L->tagEnd - total;
        L->tagFlags = footer.flags;
        L->contents.hasApe = true;
        L->contents.apeVersion = static_cast<int>(footer.version);
    }
    // The tag is read whole (in one read) when it is small or every byte is wanted; else item
    // by item, its pictures skipped.
    const bool whole = binaryValues || size - L->tailFrom <= kSmallTag;
    TagReader read;
    if (whole) {
        L->tail.resize(static_cast<std::size_t>(size - L->tailFrom));
        if (!Exact(fd, L->tail.data(), L->tail.size(), L->tailFrom))
            return Fail(Result::OpenFailed, errno);
        read = [L](std::size_t offset, std::size_t n, std::uint8_t* data) {
            std::memcpy(data, L->tail.data() + offset, n);
            return true;
        };
    } else {
        read = [fd, L](std::size_t offset, std::size_t n, std::uint8_t* data) {
            return Exact(fd, data, n, L->tailFrom + offset);
        };
    }
    if (found) {
        const std::size_t total = static_cast<std::size_t>(L->tagEnd - L->tailFrom);
        std::uint8_t headerBytes[kFooterSize];
        Footer header;
        if (L->header) {
            if (!read(0, kFooterSize, headerBytes))
                return Fail(Result::OpenFailed, errno);
            if (!ParseFooter(headerBytes, &header) || header.version != footer.version ||
                header.size != footer.size || header.count != footer.count)
                return {Result::Malformed, "the APE tag's header does not match its footer", 0};
        }
        bool readFailed = false;
        const char* wrong =
            ParseItems(read, total, footer, binaryValues || whole, &L->contents.items, &readFailed);
        if (readFailed)
            return Fail(Result::OpenFailed, errno);
        if (wrong != nullptr)
            return {Result::Malformed, wrong, 0};
    }

    audio.fileSize = size;
    audio.audioStart = L->audioStart;
    audio.audioBytes = L->tailFrom - L->audioStart;
    if (audio.sampleRate > 0 && audio.samples > 0) {
        audio.duration100ns = audio.samples * 10000000 / static_cast<unsigned>(audio.sampleRate);
        if (audio.duration100ns > 0)
            audio.bitrate = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                audio.audioBytes * 8 * 10000000 / audio.duration100ns, UINT32_MAX));
    }
    return {};
}

Status OpenInspected(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                     safe_write::File* f, Layout* L, bool binaryValues = true) {
    const safe_write::Status s = f->Open(path, mode, ops);
    if (!s.ok())
        return FromSafeWrite(s);
    return Inspect(f->fd(), static_cast<std::uint64_t>(f->status().st_size), binaryValues, L);
}

// Writes the new end of the file from tailFrom: in place when it keeps its size and every
// changed byte lies in one aligned block, else by a new file.
Status WriteTail(safe_write::File& f, const Layout& L, const std::vector<std::uint8_t>& tail,
                 safe_write::FileOps& ops) {
    if (tail == L.tail)
        return {};
    safe_write::Status s = f.CheckUnchanged();
    if (!s.ok())
        return FromSafeWrite(s);
    if (tail.size() == L.tail.size()) {
        std::size_t a = 0, b = tail.size();
        while (tail[a] == L.tail[a])
            ++a;
        while (tail[b - 1] == L.tail[b - 1])
            --b;
        if ((L.tailFrom + a) / kBlock == (L.tailFrom + b - 1) / kBlock) {
            std::vector<safe_write::Patch> one(1);
            one[0].offset = L.tailFrom + a;
            one[0].bytes.assign(tail.begin() + static_cast<std::ptrdiff_t>(a),
                                tail.begin() + static_cast<std::ptrdiff_t>(b));
            one[0].old.assign(L.tail.begin() + static_cast<std::ptrdiff_t>(a),
                              L.tail.begin() + static_cast<std::ptrdiff_t>(b));
            s = f.WritePatches(one, ops);
            return s.ok() ? Status{} : FromSafeWrite(s);
        }
    }
    safe_write::Replacement r;
    r.tailFrom = 0;
    r.tailTo = L.tailFrom;
    r.suffix = tail;
    s = f.Replace(r, ops);
    return s.ok() ? Status{} : FromSafeWrite(s);
}

// Whether a value is what a field shows: the same text, or for an ID3v1 genre number the name
// the genre table gives it.
bool SameAsShown(Field field, const std::string& value, const std::string& shown,
                 const WriteOptions& options) {
    if (value == shown)
        return true;
    if (field != Field::Genre || options.genreNames == nullptr || shown.empty())
        return false;
    const int number = id3::GenreNumber(shown);
    return number >= 0 && number < options.genreCount && options.genreNames[number] != nullptr &&
           value == options.genreNames[number];
}

Item TextItem(const std::string& key, const std::string& value) {
    Item item;
    item.key = key;
    item.value.assign(value.begin(), value.end());
    return item;
}

// Sets one field among the items: the first item of its key replaced in its place, the others
// removed; a new item at the end; none at all for an empty value.
void SetItem(std::vector<Item>* items, Field field, const std::string& value) {
    const char* key = KeyOf(field);
    bool placed = value.empty();
    std::vector<Item> out;
    for (Item& item : *items) {
        if (!text::EqualsNoCase(item.key, key)) {
            out.push_back(std::move(item));
        } else if (!placed) {
            out.push_back(TextItem(item.key, value));
            placed = true;
        }
    }
    if (!placed)
        out.push_back(TextItem(key, value));
    *items = std::move(out);
}

// Opens the file for a write under its lock, reads its parts (every value whole) and makes the
// write on them.
template <class Write>
Status Opened(const std::string& path, const WriteOptions& options, Write write) {
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    safe_write::File f;
    Layout L;
    if (Status s = OpenInspected(path, safe_write::Mode::Write, ops, &f, &L); !s.ok())
        return s;
    return write(f, L, ops);
}

// What a new tag starts with: the fields an ID3v1 tag shows (a genre number by its name).
std::vector<Item> ShownAsItems(const std::array<std::string, kFieldCount>& shown,
                               const WriteOptions& options) {
    std::vector<Item> items;
    for (int i = 0; i < kFieldCount; ++i) {
        std::string value = shown[static_cast<std::size_t>(i)];
        if (i == static_cast<int>(Field::Genre)) {
            const int number = id3::GenreNumber(value);
            if (number >= 0 && number < options.genreCount && options.genreNames[number])
                value = options.genreNames[number];
        }
        if (!value.empty())
            items.push_back(TextItem(KeyOf(static_cast<Field>(i)), value));
    }
    return items;
}

// Writes the items of L.contents as the APE tag (none without tag; a new one has a header),
// then the ID3v1 tag.
Status WriteItems(safe_write::File& f, const Layout& L, bool tag, safe_write::FileOps& ops) {
    const Contents& c = L.contents;
    std::vector<std::uint8_t> tail;
    if (tag) {
        tail = RenderTag(c.items, c.hasApe ? L.header : true, c.hasApe ? L.tagFlags : 0);
        if (tail.size() > kMaxTagSize)
            return Fail(Result::TooLarge);
    }
    if (c.hasV1)
        tail.insert(tail.end(), c.v1.begin(), c.v1.end());
    return WriteTail(f, L, tail, ops);
}

// The shared write: the fields given set (nullopt: left). A write makes an APE tag when there
// is none; a removal does not, and clears every field of an ID3v1 tag, those hidden behind an
// APE tag too.
using Wanted = std::array<std::optional<std::string>, kFieldCount>;
enum class Mode { Write, Remove };

Status Apply(safe_write::File& f, Layout& L, safe_write::FileOps& ops, const Wanted& wanted,
             Mode mode, const WriteOptions& options) {
    Contents& c = L.contents;
    const std::array<std::string, kFieldCount> shown = ShownFields(c);
    const bool removal = mode == Mode::Remove;
    std::array<std::string, kFieldCount> v1Fields;
    if (c.hasV1) {
        const id3::Fields v1 = id3::ReadV1Tag(c.v1.data());
        for (int i = 0; i < kFieldCount; ++i)
            v1Fields[static_cast<std::size_t>(i)] = v1[static_cast<id3::Field>(i)];
    }
    bool changes = false;
    for (int i = 0; i < kFieldCount; ++i) {
        if (removal && !v1Fields[static_cast<std::size_t>(i)].empty())
            changes = true;
        const auto& value = wanted[static_cast<std::size_t>(i)];
        if (value && !SameAsShown(static_cast<Field>(i), *value, shown[static_cast<std::size_t>(i)],
                                  options))
            changes = true;
    }
    if (!changes)
        return {};
    if (c.hasApe && c.apeVersion != static_cast<int>(kVersion2))
        return Fail(Result::Unsupported);

    id3::WriteOptions v1Options;
    v1Options.genreNames = options.genreNames;
    v1Options.genreCount = options.genreCount;
    const bool tag = c.hasApe || !removal;
    if (!c.hasApe && tag)
        c.items = ShownAsItems(shown, options);
    for (int i = 0; i < kFieldCount; ++i) {
        const auto& value = wanted[static_cast<std::size_t>(i)];
        const Field field = static_cast<Field>(i);
        if (!value)
            continue;
        const bool same = SameAsShown(field, *value, shown[static_cast<std::size_t>(i)], options);
        if (tag && !same)
            SetItem(&c.items, field, *value);
        if (c.hasV1 && (!same || removal))
            id3::SetV1Field(c.v1.data(), static_cast<id3::Field>(i), *value, v1Options);
    }
    return WriteItems(f, L, tag, ops);
}

// The items edited, in one write of the open file.
Status EditedItems(safe_write::File& f, Layout& L, safe_write::FileOps& ops, const ItemsEdit& edit,
                   const WriteOptions& options) {
    Contents& c = L.contents;
    std::vector<Item> items = c.items;
    if (Status s = edit(&items); !s.ok())
        return s;
    const auto same = [](const Item& a, const Item& b) {
        return a.key == b.key && a.flags == b.flags && a.value == b.value;
    };
    if (std::equal(items.begin(), items.end(), c.items.begin(), c.items.end(), same))
        return {};
    if (c.hasApe && c.apeVersion != static_cast<int>(kVersion2))
        return Fail(Result::Unsupported);
    if (!c.hasApe) {
        std::vector<Item> seeded = ShownAsItems(ShownFields(c), options);
        seeded.insert(seeded.end(), items.begin(), items.end());
        items = std::move(seeded);
    }
    c.items = std::move(items);
    return WriteItems(f, L, true, ops);
}

} // namespace

Status Read(const std::string& path, Contents* contents, bool binaryValues) {
    *contents = Contents();
    safe_write::File f;
    Layout L;
    const Status s =
        OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &L, binaryValues);
    if (s.ok())
        *contents = std::move(L.contents);
    return s;
}

Status Write(const std::string& path, const Changes& changes, const WriteOptions& options) {
    Wanted wanted;
    for (const auto& [field, value] : changes)
        wanted[static_cast<std::size_t>(field)] = value;
    return Opened(path, options, [&](safe_write::File& f, Layout& L, safe_write::FileOps& ops) {
        return Apply(f, L, ops, wanted, Mode::Write, options);
    });
}

Status Remove(const std::string& path, const WriteOptions& options) {
    Wanted wanted;
    wanted.fill(std::string());
    return Opened(path, options, [&](safe_write::File& f, Layout& L, safe_write::FileOps& ops) {
        return Apply(f, L, ops, wanted, Mode::Remove, options);
    });
}

Status EditItems(const std::string& path, const ItemsEdit& edit, const WriteOptions& options) {
    return Opened(path, options, [&](safe_write::File& f, Layout& L, safe_write::FileOps& ops) {
        return EditedItems(f, L, ops, edit, options);
    });
}

Status CaptureTagRegion(const std::string& path, TagRegion* region) {
    *region = TagRegion();
    safe_write::File f;
    Layout L;
    if (Status s = OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &L);
        !s.ok())
        return s;
    if (L.tail.size() > kMaxKeptRegion)
        return Fail(Result::TooLarge);
    region->from = L.tailFrom;
    region->bytes = std::move(L.tail);
    return {};
}

Status RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        safe_write::FileOps* ops) {
    safe_write::FileOps& use = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    const safe_write::Status s = f.Open(path, safe_write::Mode::Write, use);
    if (!s.ok())
        return FromSafeWrite(s);
    if (!expected(f.status()))
        return Fail(Result::FileChanged);
    Layout L;
    const Status inspected =
        Inspect(f.fd(), static_cast<std::uint64_t>(f.status().st_size), true, &L);
    if (!inspected.ok())
        return inspected.result == Result::Malformed ? Fail(Result::FileChanged) : inspected;
    if (L.tailFrom != region.from)
        return Fail(Result::FileChanged);
    return WriteTail(f, L, region.bytes, use);
}

} // namespace ape
