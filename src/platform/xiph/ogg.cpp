// Ogg pages: their checksum, the header packets of the first stream gathered from them (for a
// row without the comment's picture items, whose pages are skipped), the last page found for
// the length, header pages built again, and later pages renumbered.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/xiph/xiph_detail.h"

namespace xiph::detail {

namespace {

constexpr std::size_t kPageHeader = 27;
constexpr std::uint8_t kContinued = 0x01, kFirstPage = 0x02, kLastPage = 0x04;
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};
constexpr char kDamagedComment[] = "the Ogg stream's comment header is damaged";

struct Page {
    std::uint64_t offset = 0;
    std::uint8_t flags = 0;
    std::uint64_t granule = 0;
    std::uint32_t serial = 0, sequence = 0;
    std::vector<std::uint8_t> lacing;
    std::size_t headerSize = 0, bodySize = 0;
    std::uint64_t end() const { return offset + headerSize + bodySize; }
};

bool IsCapture(const std::uint8_t* p) {
    return p[0] == 'O' && p[1] == 'g' && p[2] == 'g' && p[3] == 'S' && p[4] == 0;
}

// The page header in h (kPageHeader bytes, then the lacing values).
void ParseHeader(const std::uint8_t* h, Page* page) {
    page->flags = h[5];
    page->granule = Le64(h + 6);
    page->serial = Le32(h + 14);
    page->sequence = Le32(h + 18);
    const int segments = h[26];
    page->lacing.assign(h + kPageHeader, h + kPageHeader + segments);
    page->headerSize = kPageHeader + static_cast<std::size_t>(segments);
    page->bodySize = 0;
    for (std::uint8_t l : page->lacing)
        page->bodySize += l;
}

// The header of the page at offset (its lacing values too): false (with *outcome) when it is not
// a page within the file or its bytes cannot be read.
bool ReadPageHeader(const Reader& reader, std::uint64_t offset, Page* page, Outcome* outcome,
                    const char* damaged) {
    std::uint8_t h[kPageHeader + 255];
    if (offset > reader.size() || reader.size() - offset < kPageHeader) {
        *outcome = Fail(Result::Malformed, damaged);
        return false;
    }
    // The fixed header and the most lacing values a page can have, in one read.
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof h, reader.size() - offset));
    if (!reader.Exact(h, got, offset)) {
        *outcome = ReadFailed();
        return false;
    }
    if (!IsCapture(h) || got < kPageHeader + h[26]) {
        *outcome = Fail(Result::Malformed, damaged);
        return false;
    }
    ParseHeader(h, page);
    page->offset = offset;
    if (page->end() > reader.size()) {
        *outcome = Fail(Result::Malformed, damaged);
        return false;
    }
    return true;
}

// The whole page whose header ReadPageHeader read, in *bytes.
bool ReadPageBytes(const Reader& reader, const Page& page, std::vector<std::uint8_t>* bytes,
                   Outcome* outcome) {
    if (!reader.Exact(bytes, page.headerSize + page.bodySize, page.offset)) {
        *outcome = ReadFailed();
        return false;
    }
    return true;
}

// The page at offset, whole in *bytes.
bool ReadPage(const Reader& reader, std::uint64_t offset, Page* page,
              std::vector<std::uint8_t>* bytes, Outcome* outcome, const char* damaged) {
    return ReadPageHeader(reader, offset, page, outcome, damaged) &&
           ReadPageBytes(reader, *page, bytes, outcome);
}

// The checksum of a page with its checksum field taken as zero.
std::uint32_t PageCrc(const std::vector<std::uint8_t>& page) {
    static const std::uint8_t kZeros[4] = {};
    std::uint32_t crc = OggCrc(page.data(), 22);
    crc = OggCrc(kZeros, 4, crc);
    return OggCrc(page.data() + 26, page.size() - 26, crc);
}

void PutCrc(std::uint8_t* at, std::uint32_t crc) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// How many header packets the codec of the first packet has (0: until a FLAC block marked
// last), and where its comment is; false for a codec this layer does not know.
bool Codec(const std::vector<std::uint8_t>& p, OggLayout* layout, std::size_t* needed) {
    const auto starts = [&](const char* magic, std::size_t size) {
        return p.size() >= size && std::memcmp(p.data(), magic, size) == 0;
    };
    if (starts("\x01vorbis", 7) && p.size() >= 30) {
        layout->codec = OggCodec::Vorbis;
        *needed = 3;
    } else if (starts("OpusHead", 8) && p.size() >= 19) {
        layout->codec = OggCodec::Opus;
        *needed = 2;
    } else if (starts("Speex   ", 8) && p.size() >= 80) {
        layout->codec = OggCodec::Speex;
        *needed = 2 + std::min<std::uint32_t>(Le32(p.data() + 68), 64);
    } else if (starts("\x7F"
                      "FLAC",
                      5) &&
               p.size() >= 51 && std::memcmp(p.data() + 9, "fLaC", 4) == 0) {
        layout->codec = OggCodec::Flac;
        const std::uint32_t count = Be(p.data() + 7, 2);
        *needed = count == 0 ? 0 : 1 + count;
    } else {
        return false;
    }
    return true;
}

bool FlacLastBlock(const std::vector<std::uint8_t>& packet) {
    return !packet.empty() && (packet[0] & 0x80) != 0;
}

// What a Vorbis or Opus comment packet holds before its comment (Speex: nothing; an Ogg FLAC
// comment is a metadata block, not skipped through).
std::string_view CommentMagic(OggCodec codec) {
    switch (codec) {
    case OggCodec::Vorbis:
        return {"\x03vorbis", 7};
    case OggCodec::Opus:
        return "OpusTags";
    case OggCodec::Speex:
    case OggCodec::Flac:
        break;
    }
    return {};
}

bool StartsWith(const std::vector<std::uint8_t>& p, std::string_view magic) {
    return magic.empty() ||
           (p.size() >= magic.size() && std::memcmp(p.data(), magic.data(), magic.size()) == 0);
}

// Finds the comment among the header packets.
Outcome LocateComment(OggLayout* layout, Comment* comment) {
    std::size_t index = 1, at = 0;
    switch (layout->codec) {
    case OggCodec::Vorbis:
        at = CommentMagic(layout->codec).size();
        if (!StartsWith(layout->packets[1], CommentMagic(layout->codec)))
            return Fail(Result::Malformed, "the Ogg Vorbis stream's second header is no comment");
        break;
    case OggCodec::Opus:
        at = CommentMagic(layout->codec).size();
        if (!StartsWith(layout->packets[1], CommentMagic(layout->codec)))
            return Fail(Result::Malformed, "the Ogg Opus stream's second header is no comment");
        break;
    case OggCodec::Speex:
        break;
    case OggCodec::Flac:
        index = 0;
        for (std::size_t i = 1; i < layout->packets.size(); ++i) {
            const std::vector<std::uint8_t>& p = layout->packets[i];
            if (p.size() < 4 || Be(p.data() + 1, 3) != p.size() - 4)
                return Fail(Result::Malformed, "an Ogg FLAC metadata block is damaged");
            if ((p[0] & 0x7F) == kVorbisComment && index == 0)
                index = i;
        }
        if (index == 0) {
            *comment = Comment();
            layout->commentPacket = 0;
            return {};
        }
        at = 4;
        break;
    }
    const std::vector<std::uint8_t>& p = layout->packets[index];
    std::size_t used = 0;
    if (!ParseComment(p.data() + at, p.size() - at, comment, &used))
        return Fail(Result::Malformed, kDamagedComment);
    layout->commentPacket = index;
    layout->commentAt = at;
    layout->commentEnd = at + used;
    return {};
}

// A comment packet's bytes as they come, without its items whose key is METADATA_BLOCK_PICTURE
// (ASCII case aside): once an item's length and its first bytes show that key, the rest of it
// is skipped, and the caller need not read the skipped bytes at all. What is kept is the packet
// with those items left out and its item count lowered; every other byte is kept, so the kept
// packet parses exactly when the whole one does. The walk stops at bytes that are not a
// comment (another magic), keeping them all.
class PictureSkipper {
public:
    explicit PictureSkipper(std::string_view magic) : magic_(magic) {}

    // How many of the bytes coming next are skipped.
    std::uint64_t skipping() const { return skip_; }

    // The packet's next size bytes; data may be null when size is within skipping().
    void Take(const std::uint8_t* data, std::size_t size) {
        const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, size));
        skip_ -= skipped;
        if (skipped == size)
            return;
        kept_.insert(kept_.end(), data + skipped, data + size);
        Walk();
    }

    // The packet as kept: false when a skipped item runs past the packet's end.
    bool Finish(std::vector<std::uint8_t>* packet) {
        if (skip_ != 0)
            return false;
        if (dropped_ > 0) {
            const std::uint32_t count = Le32(kept_.data() + countAt_) - dropped_;
            for (int i = 0; i < 4; ++i)
                kept_[countAt_ + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(count >> (8 * i));
        }
        *packet = std::move(kept_);
        return true;
    }

private:
    // Whether n bytes from at_ have come.
    bool Have(std::uint64_t n) const { return kept_.size() >= at_ + n; }

    void Walk() {
        for (;;) {
            switch (step_) {
            case Step::Magic:
                if (!Have(magic_.size()))
                    return;
                if (!StartsWith(kept_, magic_)) {
                    step_ = Step::Rest;
                    return;
                }
                at_ = magic_.size();
                step_ = Step::Vendor;
                break;
            case Step::Vendor:
                if (!Have(4) || !Have(8 + std::uint64_t{Le32(kept_.data() + at_)}))
                    return;
                at_ += 4 + std::uint64_t{Le32(kept_.data() + at_)};
                countAt_ = static_cast<std::size_t>(at_);
                left_ = Le32(kept_.data() + at_);
                at_ += 4;
                step_ = Step::Item;
                break;
            case Step::Item: {
                if (left_ == 0) {
                    step_ = Step::Rest;
                    return;
                }
                if (!Have(4))
                    return;
                const std::uint64_t length = Le32(kept_.data() + at_);
                if (!Have(4 + std::min<std::uint64_t>(length, kPictureItem.size())))
                    return;
                const std::size_t from = static_cast<std::size_t>(at_);
                const std::uint64_t end = at_ + 4 + length;
                --left_;
                const auto key = reinterpret_cast<const char*>(kept_.data() + from + 4);
                if (length < kPictureItem.size() ||
                    !text::EqualsNoCase(std::string_view(key, kPictureItem.size()), kPictureItem)) {
                    at_ = end;
                    break;
                }
                ++dropped_;
                if (kept_.size() >= end) {
                    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(from),
                                kept_.begin() + static_cast<std::ptrdiff_t>(end));
                } else {
                    skip_ = end - kept_.size();
                    kept_.resize(from);
                }
                break;
            }
            case Step::Rest:
                return;
            }
        }
    }

    enum class Step { Magic, Vendor, Item, Rest };
    std::string_view magic_;
    std::vector<std::uint8_t> kept_;
    std::uint64_t skip_ = 0;
    Step step_ = Step::Magic;
    std::uint64_t at_ = 0;      // where the walk is in kept_
    std::size_t countAt_ = 0;   // where the item count is
    std::uint32_t left_ = 0;    // items not yet walked
    std::uint32_t dropped_ = 0; // picture items left out
};

// Within a long skipped item a writer's pages are alike: the same number of lacing values,
// each 255. From such a page (unread, within the item), the page j pages further on stands
// where alike pages would put it; when a page there continues the stream with the sequence
// number j further, the same lacing and granule, the j pages between are taken as alike and
// not read at all, not even their headers (the row's read checks no page within a picture
// anyway). j leaves at least one more page within the item to the walk. Otherwise, or when the
// page there does not match (*unlike set: the pages are not tried again), the walk goes on page
// by page. The next page's offset.
std::uint64_t PassAlikePages(const Reader& reader, const Page& page, PictureSkipper* skipper,
                             OggLayout* out, bool* unlike) {
    const std::size_t segments = page.lacing.size();
    if (segments == 0 || page.lacing.back() != 255)
        return page.end();
    const std::uint64_t body = page.bodySize, size = page.headerSize + page.bodySize;
    const std::uint64_t pass = skipper->skipping() / body;
    if (pass < 3)
        return page.end();
    const std::uint64_t j = pass - 1;
    if ((reader.size() - page.end()) / size < j)
        return page.end();
    Page there;
    Outcome ignored;
    if (!ReadPageHeader(reader, page.end() + j * size, &there, &ignored, "") ||
        there.serial != page.serial ||
        there.sequence != static_cast<std::uint32_t>(page.sequence + 1 + j) ||
        (there.flags & kContinued) == 0 || there.granule != page.granule ||
        there.lacing != page.lacing) {
        *unlike = true;
        return page.end();
    }
    skipper->Take(nullptr, static_cast<std::size_t>(j * body));
    out->headerPages += static_cast<std::uint32_t>(j);
    out->pageSegments.insert(out->pageSegments.end(), static_cast<std::size_t>(j),
                             static_cast<int>(segments));
    out->granules.insert(out->granules.end(), static_cast<std::size_t>(j), page.granule);
    return there.offset;
}

} // namespace

std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    // Eight bytes a step (table k: a byte followed by k zero bytes), then byte by byte.
    using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
    static const Tables t = [] {
        Tables tables{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            tables[0][i] = r;
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (std::uint32_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
        return tables;
    }();
    std::size_t i = 0;
    for (; size - i >= 8; i += 8) {
        const std::uint8_t* p = data + i;
        crc ^= Be(p, 4);
        crc = t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^
              t[4][crc & 0xFF] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; i < size; ++i)
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

Outcome ParseOgg(const Reader& reader, OggLayout* layout, Comment* comment, bool skipPictures) {
    static const char* const kDamaged = "an Ogg header page is damaged";
    std::uint8_t magic[5];
    if (reader.size() < kPageHeader)
        return Fail(Result::NotThisContainer, "");
    if (!reader.Exact(magic, sizeof magic, 0))
        return ReadFailed();
    if (!IsCapture(magic))
        return Fail(Result::NotThisContainer, "");
    OggLayout out;
    Outcome outcome;
    std::vector<std::uint8_t> bytes, partial;
    bool pending = false; // a packet continues on the next page
    std::size_t needed = 0;
    bool done = false;
    std::optional<PictureSkipper> skipper; // takes the comment packet's bytes when skipping
    bool skippedPastEnd = false;           // ... and a skipped item ran past the packet's end
    bool unlike = false;                   // ... and its pages are not all alike
    for (std::uint64_t at = 0; !done;) {
        if (at >= reader.size())
            return Fail(Result::Malformed, "the Ogg stream ends within its headers");
        Page page;
        if (!ReadPageHeader(reader, at, &page, &outcome, kDamaged))
            return outcome;
        // A page of the comment packet that lies wholly within a skipped item (no other packet
        // begins on it) is not read.
        const bool unread = skipper && pending && page.serial == out.serial &&
                            (page.flags & kContinued) != 0 && page.bodySize > 0 &&
                            page.bodySize <= skipper->skipping() &&
                            std::all_of(page.lacing.begin(), page.lacing.end() - 1,
                                        [](std::uint8_t lace) { return lace == 255; });
        if (!unread) {
            if (!ReadPageBytes(reader, page, &bytes, &outcome))
                return outcome;
            const std::uint32_t stored = Le32(bytes.data() + 22);
            if (PageCrc(bytes) != stored)
                return Fail(Result::Malformed, "an Ogg header page's checksum is wrong");
        }
        at = page.end();
        if (out.packets.empty() && !pending) {
            if ((page.flags & kFirstPage) == 0)
                return Fail(Result::Malformed, "the Ogg stream does not begin with its first page");
            out.serial = page.serial;
        } else if (page.serial != out.serial) {
            out.foreignPages = true;
            continue;
        }
        if (((page.flags & kContinued) != 0) != pending)
            return Fail(Result::Malformed, "an Ogg header page does not continue its packet");
        std::size_t body = page.headerSize;
        for (std::uint8_t lace : page.lacing) {
            if (skipper)
                skipper->Take(unread ? nullptr : bytes.data() + body, lace);
            else
                partial.insert(partial.end(), bytes.begin() + static_cast<std::ptrdiff_t>(body),
                               bytes.begin() + static_cast<std::ptrdiff_t>(body + lace));
            body += lace;
            if (lace == 255)
                continue;
            if (done)
                return Fail(Result::Unsupported,
                            "the Ogg stream's audio begins on its last header page");
            if (skipper) {
                skippedPastEnd = !skipper->Finish(&partial);
                skipper.reset();
            }
            out.packets.push_back(std::move(partial));
            partial.clear();
            if (out.packets.size() == 1 && !Codec(out.packets[0], &out, &needed))
                return Fail(Result::NotThisContainer, "");
            if (skipPictures && out.packets.size() == 1 && out.codec != OggCodec::Flac)
                skipper.emplace(CommentMagic(out.codec));
            done = needed != 0 ? out.packets.size() == needed
                               : out.packets.size() > 1 && FlacLastBlock(out.packets.back());
        }
        pending = !page.lacing.empty() && page.lacing.back() == 255;
        if (done && pending)
            return Fail(Result::Unsupported,
                        "the Ogg stream's audio begins on its last header page");
        if (out.firstPageEnd == 0) {
            if (out.packets.size() != 1 || pending)
                return Fail(Result::Unsupported,
                            "the Ogg stream's first page holds more than its first header");
            out.firstPageEnd = page.end();
            continue;
        }
        ++out.headerPages;
        out.pageSegments.push_back(static_cast<int>(page.lacing.size()));
        out.granules.push_back(page.granule);
        out.headerEnd = page.end();
        out.endsStream = (page.flags & kLastPage) != 0;
        if (unread && skipper && !unlike)
            at = PassAlikePages(reader, page, &*skipper, &out, &unlike);
    }
    if (skippedPastEnd) // where the whole packet would not parse
        return Fail(Result::Malformed, kDamagedComment);
    outcome = LocateComment(&out, comment);
    if (!outcome.ok())
        return outcome;
    *layout = std::move(out);
    return {};
}

Outcome OggAudio(const Reader& reader, const OggLayout& layout, Audio* audio) {
    const std::vector<std::uint8_t>& id = layout.packets[0];
    std::uint64_t rate = 0, skip = 0;
    std::uint32_t nominal = 0;
    switch (layout.codec) {
    case OggCodec::Vorbis:
        audio->codec = "Vorbis";
        audio->channels = id[11];
        rate = Le32(id.data() + 12);
        nominal = Le32(id.data() + 20);
        break;
    case OggCodec::Opus:
        audio->codec = "Opus";
        audio->channels = id[9];
        skip = id[10] | id[11] << 8;
        rate = 48000;
        break;
    case OggCodec::Speex:
        audio->codec = "Speex";
        rate = Le32(id.data() + 36);
        audio->channels = static_cast<int>(Le32(id.data() + 48));
        nominal = Le32(id.data() + 52);
        break;
    case OggCodec::Flac: {
        Audio flac;
        StreamInfoAudio(id.data() + 17, &flac);
        *audio = flac;
        rate = static_cast<std::uint64_t>(flac.sampleRate);
        break;
    }
    }
    if (rate > 0x7FFFFFFF)
        rate = 0;
    audio->sampleRate = static_cast<int>(rate);
    audio->fileSize = reader.size();

    // The last page of the stream, in a window at the end of the file (a page is at most
    // 65307 bytes: a second, wider window when the first holds none).
    std::uint64_t granule = kNoGranule;
    for (std::uint64_t window : {std::uint64_t{8192}, std::uint64_t{131072}}) {
        const std::uint64_t from = reader.size() > window ? reader.size() - window : 0;
        std::vector<std::uint8_t> tail;
        if (!reader.Exact(&tail, static_cast<std::size_t>(reader.size() - from), from))
            return ReadFailed();
        for (std::size_t i = tail.size() >= kPageHeader ? tail.size() - kPageHeader + 1 : 0;
             i-- > 0;) {
            if (!IsCapture(tail.data() + i) || Le32(tail.data() + i + 14) != layout.serial)
                continue;
            const std::uint64_t g = Le64(tail.data() + i + 6);
            if (g != kNoGranule && from + i >= layout.headerEnd) {
                granule = g;
                break;
            }
        }
        if (granule != kNoGranule || from == 0)
            break;
    }
    if (granule != kNoGranule && granule > skip && rate > 0)
        audio->duration100ns =
            (granule - skip) / rate * 10000000u + (granule - skip) % rate * 10000000u / rate;
    const std::uint64_t audioBytes = reader.size() - layout.headerEnd;
    if (nominal > 0 && nominal < 0x80000000u)
        audio->bitrate = nominal;
    else if (audio->duration100ns > 0)
        audio->bitrate = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(audioBytes * 8 * 10000000u / audio->duration100ns, UINT32_MAX));
    return {};
}

std::vector<std::uint8_t> BuildHeaderPages(const OggLayout& layout,
                                           const std::vector<std::vector<std::uint8_t>>& packets,
                                           bool sameSizes, std::uint32_t* pages) {
    // The lacing values of the packets after the first, and which of them end a packet.
    std::vector<std::uint8_t> lacing;
    std::vector<bool> ends;
    std::vector<std::uint8_t> body;
    for (std::size_t i = 1; i < packets.size(); ++i) {
        const std::size_t size = packets[i].size();
        for (std::size_t n = size / 255; n > 0; --n) {
            lacing.push_back(255);
            ends.push_back(false);
        }
        lacing.push_back(static_cast<std::uint8_t>(size % 255));
        ends.push_back(true);
        body.insert(body.end(), packets[i].begin(), packets[i].end());
    }
    std::vector<int> counts;
    if (sameSizes) {
        counts = layout.pageSegments;
    } else {
        const std::size_t total = lacing.size();
        const std::size_t fewest = (total + 254) / 255;
        const std::size_t count =
            std::max(fewest, std::min<std::size_t>(layout.headerPages, total));
        std::size_t left = total;
        for (std::size_t page = 0; page < count; ++page) {
            const std::size_t take = std::min<std::size_t>(255, left - (count - page - 1));
            counts.push_back(static_cast<int>(take));
            left -= take;
        }
    }
    std::vector<std::uint8_t> out;
    std::size_t segment = 0, from = 0;
    for (std::size_t page = 0; page < counts.size(); ++page) {
        const std::size_t start = out.size();
        const std::size_t n = static_cast<std::size_t>(counts[page]);
        const bool continued = segment > 0 && lacing[segment - 1] == 255;
        bool anyEnd = false;
        std::size_t bodySize = 0;
        for (std::size_t s = segment; s < segment + n; ++s) {
            anyEnd = anyEnd || ends[s];
            bodySize += lacing[s];
        }
        std::uint64_t granule = anyEnd ? 0 : kNoGranule;
        if (sameSizes)
            granule = layout.granules[page];
        const bool last = layout.endsStream && page + 1 == counts.size();
        out.insert(out.end(), {'O', 'g', 'g', 'S', 0,
                               static_cast<std::uint8_t>((continued ? kContinued : 0) |
                                                         (last ? kLastPage : 0))});
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(granule >> (8 * i)));
        PutLe32(&out, layout.serial);
        PutLe32(&out, static_cast<std::uint32_t>(page + 1));
        PutLe32(&out, 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), lacing.begin() + static_cast<std::ptrdiff_t>(segment),
                   lacing.begin() + static_cast<std::ptrdiff_t>(segment + n));
        out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(from),
                   body.begin() + static_cast<std::ptrdiff_t>(from + bodySize));
        PutCrc(out.data() + start + 22, OggCrc(out.data() + start, out.size() - start));
        segment += n;
        from += bodySize;
    }
    *pages = static_cast<std::uint32_t>(counts.size());
    return out;
}

Outcome RenumberedPages(const Reader& reader, const OggLayout& layout, std::int64_t delta,
                        std::vector<safe_write::Patch>* patches) {
    static const char* const kDamaged =
        "the Ogg pages after the headers do not reach the end of the file";
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
    for (std::uint64_t at = layout.headerEnd; at < reader.size();) {
        Page page;
        if (!ReadPage(reader, at, &page, &bytes, &outcome, kDamaged))
            return outcome;
        at = page.end();
        if (page.serial != layout.serial)
            continue;
        const std::uint32_t sequence =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(page.sequence) + delta);
        for (int i = 0; i < 4; ++i)
            bytes[18 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(sequence >> (8 * i));
        safe_write::Patch patch;
        patch.offset = page.offset + 18;
        patch.bytes.assign(bytes.begin() + 18, bytes.begin() + 26);
        PutCrc(patch.bytes.data() + 4, PageCrc(bytes));
        patches->push_back(std::move(patch));
    }
    return {};
}

} // namespace xiph::detail
