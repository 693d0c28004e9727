// The layout of an MP4 file: the top-level box headers (read one by one, never the audio), moov
// read whole and walked, the item list parsed completely.
#include "platform/mp4/mp4_layout.h"

#include <cerrno>
#include <string>

namespace mp4::detail {

namespace {

// What a read takes at once from the start of the file: ftyp and the moov of a short file whose
// moov comes first, with little of the audio after it (a larger moov is read on its own).
constexpr std::size_t kHeadRead = 4096;

constexpr std::uint32_t kFtyp = TypeOf("ftyp");
constexpr std::uint32_t kMoov = TypeOf("moov");
constexpr std::uint32_t kMoof = TypeOf("moof");
constexpr std::uint32_t kMdat = TypeOf("mdat");
constexpr std::uint32_t kUdta = TypeOf("udta");
constexpr std::uint32_t kMeta = TypeOf("meta");
constexpr std::uint32_t kIlst = TypeOf("ilst");
constexpr std::uint32_t kHdlr = TypeOf("hdlr");
constexpr std::uint32_t kData = TypeOf("data");
constexpr std::uint32_t kMean = TypeOf("mean");
constexpr std::uint32_t kName = TypeOf("name");
constexpr std::uint32_t kFreeform = TypeOf("----");
constexpr std::uint32_t kCovr = TypeOf("covr");
// A moov up to this size is read in one read even when its covers are not wanted.
constexpr std::uint64_t kSmallMoov = 65536;

// A cursor over moov's bytes: the boxes of one parent, each checked to lie inside it.
struct Walk {
    const Layout& layout;
    std::uint64_t at, end;
    const char** why;
    // Where the children end: end, or where a terminator of zeros starts (a new child goes
    // before it).
    std::uint64_t tail = end;

    // The next child; false at the end. A parent may end in fewer than 8 bytes of zeros (a
    // terminator some writers put in udta); anything else that does not parse is Malformed.
    bool Next(Box* box, bool* bad) {
        *bad = false;
        if (at >= end)
            return false;
        const std::uint64_t left = end - at;
        const std::uint8_t* p = layout.At(at);
        if (left < 8) {
            tail = at;
            for (std::uint64_t i = 0; i < left; ++i)
                if (p[i] != 0)
                    *bad = true;
            at = end;
            if (*bad)
                *why = "a box inside moov is cut short";
            return false;
        }
        if (!ParseBox(p, static_cast<std::size_t>(left), at, end, false, box)) {
            *bad = true;
            *why = "a box inside moov runs past its parent";
            return false;
        }
        at = box->end();
        return true;
    }
};

std::string Latin1(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) {
            s += static_cast<char>(p[i]);
        } else {
            s += static_cast<char>(0xC0 | (p[i] >> 6));
            s += static_cast<char>(0x80 | (p[i] & 0x3F));
        }
    }
    return s;
}

// The item at box (inside ilst): its name and data atoms, which must tile it exactly.
bool ParseItem(const Layout& l, const Box& box, Item* item, const char** why) {
    std::uint8_t t[4];
    Put32(t, box.type);
    item->name = Latin1(t, 4);
    std::string mean, name;
    Walk w{l, box.body(), box.end(), why};
    Box child;
    bool bad = false;
    while (w.Next(&child, &bad)) {
        const std::uint8_t* p = l.At(child.body());
        const std::uint64_t n = child.size - child.header;
        if (child.type == kData) {
            if (n < 8) {
                *why = "a data atom of the item list is cut short";
                return false;
            }
            Value v;
            v.type = Be32(p) & 0x00FFFFFF;
            v.size = n - 8;
            const std::uint64_t kept = l.coversSkipped && box.type == kCovr
                                           ? std::min<std::uint64_t>(v.size, kCoverStart)
                                           : v.size;
            v.bytes.assign(p + 8, p + 8 + kept);
            item->values.push_back(std::move(v));
        } else if (box.type == kFreeform && (child.type == kMean || child.type == kName)) {
            if (n < 4) {
                *why = "a freeform item's name is cut short";
                return false;
            }
            (child.type == kMean ? mean : name)
                .assign(reinterpret_cast<const char*>(p + 4), static_cast<std::size_t>(n - 4));
        }
    }
    if (bad) {
        *why = "an item of the list does not parse completely";
        return false;
    }
    if (box.type == kFreeform)
        item->name += ":" + mean + ":" + name;
    return true;
}

Result ParseList(Layout* l, const char** why) {
    Walk w{*l, l->list.body(), l->list.end(), why};
    Box box;
    bool bad = false;
    while (w.Next(&box, &bad)) {
        ItemBox ib;
        ib.box = box;
        if (!ParseItem(*l, box, &ib.item, why))
            return Result::Malformed;
        l->items.push_back(std::move(ib));
    }
    if (bad) {
        *why = "the item list does not parse completely";
        return Result::Malformed;
    }
    return Result::Ok;
}

// The position of the first child of a meta box: after 4 bytes of version and flags (ISO), or
// none (QuickTime), told by where the hdlr box is.
std::uint32_t MetaPrefix(const Layout& l, const Box& meta) {
    const std::uint64_t n = meta.size - meta.header;
    const std::uint8_t* p = l.At(meta.body());
    if (n >= 8 && Be32(p + 4) == kHdlr)
        return 0;
    return 4;
}

// The audio track's details gathered from its boxes.
struct Track {
    std::uint32_t handler = 0;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    bool hasEntry = false;
    AudioInfo info;
    std::uint32_t avgBitrate = 0;
};

// The size field of an MPEG-4 descriptor (1 to 4 bytes of 7 bits).
bool DescriptorSize(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t* size) {
    *size = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        const std::uint8_t b = *p++;
        *size = *size << 7 | (b & 0x7F);
        if ((b & 0x80) == 0)
            return true;
    }
    return true;
}

// esds: the average bit rate and the object type of its decoder configuration.
void ParseEsds(const std::uint8_t* p, const std::uint8_t* end, Track* t) {
    p += 4; // version and flags
    if (p >= end || *p++ != 0x03)
        return;
    std::uint32_t size = 0;
    if (!DescriptorSize(p, end, &size) || end - p < 3)
        return;
    p += 2; // ES_ID
    const std::uint8_t flags = *p++;
    if (flags & 0x80)
        p += 2;
    if (flags & 0x40) {
        if (p >= end)
            return;
        p += 1 + *p;
    }
    if (flags & 0x20)
        p += 2;
    if (p >= end || *p++ != 0x04 || !DescriptorSize(p, end, &size) || end - p < 13)
        return;
    const std::uint8_t objectType = p[0];
    t->avgBitrate = Be32(p + 9);
    if (objectType == 0x69 || objectType == 0x6B)
        t->info.codec = "MP3";
    // The AudioSpecificConfig: its channel configuration (1 to 6 channels, 7 for 8) rules over
    // the sample entry's count, which some writers set to 2 for every stream.
    p += 13;
    if (p >= end || *p++ != 0x05 || !DescriptorSize(p, end, &size) || end - p < 2)
        return;
    std::uint64_t acc = 0;
    int have = 0;
    for (const std::uint8_t* q = p; q < end && have < 56; ++q, have += 8)
        acc = acc << 8 | *q;
    acc <<= 64 - have;
    auto take = [&acc](int n) {
        const std::uint32_t v = static_cast<std::uint32_t>(acc >> (64 - n));
        acc <<= n;
        return v;
    };
    if (take(5) == 31)
        take(6);
    if (take(4) == 15)
        take(24);
    const std::uint32_t channels = take(4);
    if (channels >= 1 && channels <= 7)
        t->info.channels = channels == 7 ? 8 : static_cast<int>(channels);
}

// The first sample entry of stsd: mp4a (AAC) or alac, with its channels, sample size and rate.
void ParseStsd(const Layout& l, const Box& stsd, Track* t, const char** why) {
    const std::uint64_t n = stsd.size - stsd.header;
    if (n < 8 || Be32(l.At(stsd.body()) + 4) == 0)
        return;
    Walk entries{l, stsd.body() + 8, stsd.end(), why};
    Box entry;
    bool bad = false;
    if (!entries.Next(&entry, &bad) || entry.size - entry.header < 28)
        return;
    const std::uint8_t* e = l.At(entry.body());
    t->hasEntry = true;
    std::uint8_t name[4];
    Put32(name, entry.type);
    t->info.codec = entry.type == TypeOf("mp4a")   ? "AAC"
                    : entry.type == TypeOf("alac") ? "ALAC"
                                                   : Latin1(name, 4);
    const std::uint16_t version = static_cast<std::uint16_t>(e[8] << 8 | e[9]);
    t->info.channels = e[16] << 8 | e[17];
    const int sampleSize = e[18] << 8 | e[19];
    t->info.sampleRate = static_cast<int>(Be32(e + 24) >> 16);
    if (entry.type == TypeOf("alac"))
        t->info.bitsPerSample = sampleSize;
    // QuickTime sound descriptions of version 1 and 2 carry more fields before the children.
    const std::uint64_t childrenAt = entry.body() + 28 +
                                     (version == 1   ? 16
                                      : version == 2 ? 36
                                                     : 0);
    if (childrenAt > entry.end())
        return;
    Walk children{l, childrenAt, entry.end(), why};
    Box child;
    while (children.Next(&child, &bad)) {
        const std::uint8_t* p = l.At(child.body());
        const std::uint64_t size = child.size - child.header;
        if (child.type == TypeOf("esds")) {
            ParseEsds(p, p + size, t);
        } else if (child.type == TypeOf("alac") && size >= 28) {
            // version and flags, then the ALAC configuration.
            t->info.bitsPerSample = p[4 + 5];
            t->info.channels = p[4 + 9];
            t->avgBitrate = Be32(p + 4 + 16);
            t->info.sampleRate = static_cast<int>(Be32(p + 4 + 20));
        }
    }
}

// Walks a trak, or a box inside it, gathering the chunk tables and the track's details.
bool WalkTrack(Layout* l, const Box& parent, Track* t, const char** why) {
    Walk w{*l, parent.body(), parent.end(), why};
    Box b;
    bool bad = false;
    while (w.Next(&b, &bad)) {
        const std::uint8_t* p = l->At(b.body());
        const std::uint64_t n = b.size - b.header;
        if (b.type == TypeOf("mdia") || b.type == TypeOf("minf") || b.type == TypeOf("stbl")) {
            if (!WalkTrack(l, b, t, why))
                return false;
        } else if (b.type == kHdlr && n >= 12) {
            t->handler = Be32(p + 8);
        } else if (b.type == TypeOf("mdhd") && n >= 24) {
            const bool v1 = p[0] == 1;
            if (v1 && n >= 36) {
                t->timescale = Be32(p + 20);
                t->duration = Be64(p + 24);
            } else if (!v1) {
                t->timescale = Be32(p + 12);
                t->duration = Be32(p + 16);
            }
        } else if (b.type == TypeOf("stsd")) {
            ParseStsd(*l, b, t, why);
        } else if (b.type == TypeOf("stco") || b.type == TypeOf("co64")) {
            const bool wide = b.type == TypeOf("co64");
            if (n < 8) {
                *why = "a chunk offset table is cut short";
                return false;
            }
            ChunkTable c;
            c.count = Be32(p + 4);
            c.wide = wide;
            c.entries = b.body() + 8;
            if (std::uint64_t{c.count} * (wide ? 8 : 4) > n - 8) {
                *why = "a chunk offset table runs past its box";
                return false;
            }
            l->chunks.push_back(c);
        }
    }
    return !bad;
}

std::uint64_t To100ns(std::uint64_t duration, std::uint32_t timescale) {
    if (timescale == 0)
        return 0;
    return duration / timescale * 10000000 + duration % timescale * 10000000 / timescale;
}

Result WalkMoov(Layout* l, const char** why) {
    Walk w{*l, l->moov.body(), l->moov.end(), why};
    Box b;
    bool bad = false;
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    bool haveAudio = false;
    Track audio;
    l->path = {l->moov};
    l->list = Box{l->moov.end(), 0, kIlst, 8};
    while (w.Next(&b, &bad)) {
        const std::uint8_t* p = l->At(b.body());
        const std::uint64_t n = b.size - b.header;
        if (b.type == TypeOf("mvhd") && n >= 20) {
            if (p[0] == 1 && n >= 32) {
                timescale = Be32(p + 20);
                duration = Be64(p + 24);
            } else if (p[0] != 1) {
                timescale = Be32(p + 12);
                duration = Be32(p + 16);
            }
        } else if (b.type == TypeOf("trak")) {
            Track t;
            if (!WalkTrack(l, b, &t, why))
                return Result::Malformed;
            if (!haveAudio && t.handler == TypeOf("soun")) {
                haveAudio = true;
                audio = t;
            }
        } else if (b.type == kUdta && l->path.size() == 1) {
            l->path.push_back(b);
            Walk u{*l, b.body(), b.end(), why};
            Box m;
            while (u.Next(&m, &bad)) {
                if (m.type != kMeta || l->path.size() != 2)
                    continue;
                l->path.push_back(m);
                l->metaPrefix = MetaPrefix(*l, m);
                if (m.size - m.header < l->metaPrefix) {
                    *why = "the meta box is cut short";
                    return Result::Malformed;
                }
                Box meta = m;
                meta.header += l->metaPrefix;
                Walk children{*l, meta.body(), meta.end(), why};
                Box c;
                while (children.Next(&c, &bad)) {
                    if (c.type == kIlst && !l->hasList) {
                        l->hasList = true;
                        l->list = c;
                    }
                }
                if (bad)
                    return Result::Malformed;
                if (!l->hasList)
                    l->list.offset = children.tail;
            }
            if (bad)
                return Result::Malformed;
            if (l->path.size() == 2)
                l->list.offset = u.tail;
        }
    }
    if (bad)
        return Result::Malformed;
    if (l->path.size() == 1)
        l->list.offset = w.tail;
    if (l->hasList) {
        if (const Result r = ParseList(l, why); r != Result::Ok)
            return r;
    }
    AudioInfo& info = l->audio;
    info = audio.info;
    info.fileSize = l->fileSize;
    if (timescale != 0 && duration != 0)
        info.duration100ns = To100ns(duration, timescale);
    else
        info.duration100ns = To100ns(audio.duration, audio.timescale);
    if (info.sampleRate == 0)
        info.sampleRate = static_cast<int>(audio.timescale);
    info.bitrate = audio.avgBitrate;
    if (info.bitrate == 0 && info.duration100ns != 0) {
        std::uint64_t media = 0;
        for (const Box& top : l->top)
            if (top.type == kMdat)
                media += top.size - top.header;
        info.bitrate = static_cast<std::uint32_t>(media * 8 * 10000000 / info.duration100ns);
    }
    return Result::Ok;
}

// Reads the boxes of [from, to) of moov into its bytes, all but the images of covr items (their
// data atoms' headers and first bytes only): the containers on the way to the item list (udta,
// meta, ilst) box by box, every other box whole.
// Boxes that do not parse are read whole for WalkMoov to find fault with.
bool ReadWithoutCovers(int fd, Layout* l, std::uint64_t from, std::uint64_t to, int depth,
                       int* error) {
    constexpr std::uint32_t kPath[] = {kUdta, kMeta, kIlst, kCovr};
    const auto read = [&](std::uint64_t at, std::uint64_t n) {
        const ssize_t got =
            safe_write::ReadFull(fd, l->moovBytes.data() + (at - l->moov.offset),
                                 static_cast<std::size_t>(n), static_cast<off_t>(at));
        if (got < 0)
            *error = errno;
        return got >= 0;
    };
    for (std::uint64_t at = from; at < to;) {
        const std::uint64_t head = std::min<std::uint64_t>(16, to - at);
        if (!read(at, head))
            return false;
        Box box;
        if (!ParseBox(l->At(at), static_cast<std::size_t>(head), at, to, false, &box))
            return read(at, to - at);
        if (box.type != kPath[depth]) {
            if (!read(at, box.size))
                return false;
        } else if (box.type == kMeta) {
            // Its version and flags (or none: QuickTime), told by where its hdlr box lies.
            const std::uint64_t start = std::min<std::uint64_t>(box.body() + 8, box.end());
            if (!read(at, start - at))
                return false;
            const std::uint64_t prefix =
                std::min<std::uint64_t>(MetaPrefix(*l, box), box.size - box.header);
            if (!ReadWithoutCovers(fd, l, box.body() + prefix, box.end(), depth + 1, error))
                return false;
        } else if (box.type == kCovr) {
            // Each data atom's header, type and locale, and the first bytes of the image.
            for (std::uint64_t atom = box.body(); atom < box.end();) {
                const std::uint64_t n = std::min<std::uint64_t>(16 + kCoverStart, box.end() - atom);
                if (!read(atom, n))
                    return false;
                Box data;
                if (!ParseBox(l->At(atom), static_cast<std::size_t>(n), atom, box.end(), false,
                              &data))
                    return read(atom, box.end() - atom);
                atom = data.end();
            }
        } else if (!ReadWithoutCovers(fd, l, box.body(), box.end(), depth + 1, error)) {
            return false;
        }
        at = box.end();
    }
    return true;
}

} // namespace

bool ParseBox(const std::uint8_t* data, std::size_t avail, std::uint64_t offset,
              std::uint64_t limit, bool toEndAllowed, Box* box) {
    if (avail < 8 || offset > limit || limit - offset < 8)
        return false;
    box->offset = offset;
    box->type = Be32(data + 4);
    box->header = 8;
    std::uint64_t size = Be32(data);
    if (size == 1) {
        if (avail < 16 || limit - offset < 16)
            return false;
        size = Be64(data + 8);
        box->header = 16;
    } else if (size == 0) {
        if (!toEndAllowed)
            return false;
        size = limit - offset;
    }
    if (size < box->header || size > limit - offset)
        return false;
    box->size = size;
    return true;
}

Result ReadLayout(int fd, std::uint64_t fileSize, Layout* l, const char** why, int* error,
                  bool covers) {
    *l = Layout();
    l->fileSize = fileSize;
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(kHeadRead, fileSize)));
    const ssize_t got = safe_write::ReadFull(fd, head.data(), head.size(), 0);
    if (got < 0) {
        *error = errno;
        return Result::OpenFailed;
    }
    head.resize(static_cast<std::size_t>(got));
    if (head.size() < 8 || Be32(head.data() + 4) != kFtyp) {
        *why = "the file does not start with an ftyp box";
        return Result::NotMp4;
    }
    bool haveMoov = false;
    for (std::uint64_t at = 0; at < fileSize;) {
        std::uint8_t bytes[16];
        const std::uint8_t* p = bytes;
        std::size_t avail = 0;
        if (at + 16 <= head.size()) {
            p = head.data() + at;
            avail = 16;
        } else {
            const ssize_t n = safe_write::ReadFull(fd, bytes, sizeof bytes, static_cast<off_t>(at));
            if (n < 0) {
                *error = errno;
                return Result::OpenFailed;
            }
            avail = static_cast<std::size_t>(n);
        }
        Box box;
        if (!ParseBox(p, avail, at, fileSize, true, &box)) {
            *why = "the file ends inside a box";
            return Result::Malformed;
        }
        if (box.type == kMoov) {
            if (haveMoov) {
                *why = "the file has two moov boxes";
                return Result::Malformed;
            }
            haveMoov = true;
            l->moovIndex = l->top.size();
            l->moov = box;
        } else if (box.type == kMoof) {
            l->fragmented = true;
        }
        l->top.push_back(box);
        at = box.end();
    }
    if (!haveMoov) {
        *why = "the file has no moov box";
        return Result::NotMp4;
    }
    if (l->moov.size > kMaxMoov)
        return Result::TooLarge;
    if (l->moov.end() <= head.size()) {
        l->moovBytes.assign(head.begin() + static_cast<std::ptrdiff_t>(l->moov.offset),
                            head.begin() + static_cast<std::ptrdiff_t>(l->moov.end()));
    } else if (!covers && l->moov.size > kSmallMoov) {
        l->moovBytes.assign(static_cast<std::size_t>(l->moov.size), 0);
        l->coversSkipped = true;
        const ssize_t n = safe_write::ReadFull(fd, l->moovBytes.data(), l->moov.header,
                                               static_cast<off_t>(l->moov.offset));
        if (n < 0) {
            *error = errno;
            return Result::OpenFailed;
        }
        if (!ReadWithoutCovers(fd, l, l->moov.body(), l->moov.end(), 0, error))
            return Result::OpenFailed;
    } else {
        l->moovBytes.resize(static_cast<std::size_t>(l->moov.size));
        const ssize_t n = safe_write::ReadFull(fd, l->moovBytes.data(), l->moovBytes.size(),
                                               static_cast<off_t>(l->moov.offset));
        if (n < 0) {
            *error = errno;
            return Result::OpenFailed;
        }
        if (static_cast<std::size_t>(n) != l->moovBytes.size()) {
            *why = "the file ends inside a box";
            return Result::Malformed;
        }
    }
    return WalkMoov(l, why);
}

} // namespace mp4::detail
