#include "platform/id3/id3v2_tag.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/id3/frame_edits.h"
#include "platform/id3/frame_table.h"
#include "platform/id3/id3_text.h"
#include "platform/id3/mpeg_format.h"

namespace id3::detail {

namespace {

constexpr std::uint8_t kExtendedHeaderFlag = 0x40;
constexpr std::uint8_t kCompressed22 = 0x40; // ID3v2.2: the whole tag compressed
constexpr std::size_t kPaddingChunk = 65536;

// Frame format flags (the second flag byte).
constexpr std::uint8_t k23Compression = 0x80, k23Encryption = 0x40, k23Grouping = 0x20;
constexpr std::uint8_t k24Grouping = 0x40, k24Compression = 0x08, k24Encryption = 0x04,
                       k24Unsynchronised = 0x02, k24DataLength = 0x01;

std::uint32_t BigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

void PutBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

bool IdChar(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Reads n bytes of the frame space at `at` into out: false when fewer are there (errno 0) or
// the reader fails (errno set).
bool Get(const V2Tag& tag, const ReadAt& read, std::uint64_t at, std::size_t n, std::uint8_t* out) {
    errno = 0;
    if (n == 0)
        return true;
    if (tag.unsynchronised) {
        if (at < kTagHeaderSize || at - kTagHeaderSize + n > tag.resynced.size())
            return false;
        std::memcpy(out, tag.resynced.data() + (at - kTagHeaderSize), n);
        return true;
    }
    return read(out, n, at) == static_cast<long long>(n);
}

// The bytes of a frame's body that its flags leave to decode (the grouping byte, the data
// length and per-frame unsynchronisation undone); false for a compressed or encrypted body.
bool DecodableBody(const V2Tag& tag, const V2Frame& frame, std::vector<std::uint8_t>* body) {
    const std::uint8_t format = static_cast<std::uint8_t>(frame.flags & 0xFF);
    std::size_t skip = 0;
    bool resync = false;
    if (tag.major == 3) {
        if (format & (k23Compression | k23Encryption))
            return false;
        skip = (format & k23Grouping) ? 1 : 0;
    } else if (tag.major == 4) {
        if (format & (k24Compression | k24Encryption))
            return false;
        skip = ((format & k24Grouping) ? 1 : 0) + ((format & k24DataLength) ? 4 : 0);
        resync = (format & k24Unsynchronised) || (tag.flags & kUnsynchronisation);
    }
    if (skip > body->size())
        return false;
    body->erase(body->begin(), body->begin() + static_cast<std::ptrdiff_t>(skip));
    if (resync)
        *body = Resynchronise(body->data(), body->size());
    return true;
}

std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty())
            out += " / ";
        out += v;
    }
    return out;
}

void Decode(const std::vector<std::uint8_t>& body, V2Frame* frame) {
    if (body.empty() || body[0] > 3)
        return;
    const Encoding encoding = static_cast<Encoding>(body[0]);
    if (frame->field != static_cast<int>(Field::Comment)) {
        frame->text = Joined(DecodeValues(encoding, body.data() + 1, body.size() - 1));
        frame->decoded = true;
        return;
    }
    if (body.size() < 4)
        return;
    frame->language.assign(reinterpret_cast<const char*>(body.data()) + 1, 3);
    std::size_t next = 0;
    const std::uint8_t* description = body.data() + 4;
    const std::size_t region = body.size() - 4;
    const std::size_t descriptionEnd = StringEnd(encoding, description, region, &next);
    // Empty means nothing before a terminator (a wide text may hold just its byte order mark),
    // or nothing at all after the language. A description without its terminator is not
    // empty: such a frame is another program's, kept as it is.
    const bool bomOnly = descriptionEnd == 2 && encoding != Encoding::Latin1 &&
                         encoding != Encoding::Utf8 &&
                         ((description[0] == 0xFF && description[1] == 0xFE) ||
                          (description[0] == 0xFE && description[1] == 0xFF));
    frame->emptyDescription =
        region == 0 || (descriptionEnd < region && (descriptionEnd == 0 || bomOnly));
    frame->text = Joined(DecodeValues(encoding, body.data() + 4 + next, body.size() - 4 - next));
    frame->decoded = true;
}

// ID3v2.2/2.3 genre texts as shown: "(3)Dance" shows its refinement "Dance", "((Paren)" the
// text "(Paren)"; a bare "(17)" stays (its number is named further up), as does any other.
std::string ShownGenreValue(const std::string& v) {
    if (v.size() >= 2 && v[0] == '(' && v[1] == '(')
        return v.substr(1);
    if (v.empty() || v[0] != '(')
        return v;
    std::size_t i = 1;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    if (i > 1 && i < v.size() && v[i] == ')' && i + 1 < v.size())
        return v.substr(i + 1);
    return v;
}

std::string ShownGenre(const std::string& joined) {
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t to = joined.find(" / ", from);
        if (!out.empty())
            out += " / ";
        out += ShownGenreValue(joined.substr(from, to == std::string::npos ? to : to - from));
        if (to == std::string::npos)
            return out;
        from = to + 3;
    }
}

// Walks the frames from framesStart to end, reading the bodies of the fields' frames: false
// when the reader fails (errno set); t->walked when every frame walked to padding or the end.
bool WalkFrames(const ReadAt& read, std::uint64_t end, bool cut, V2Tag* tag) {
    V2Tag& t = *tag;
    const std::size_t idSize = t.major == 2 ? 3 : 4;
    const std::size_t headSize = t.major == 2 ? 6 : 10;
    std::uint64_t pos = t.framesStart;
    t.framesEnd = pos;
    std::uint8_t h[10];
    std::vector<std::uint8_t> body;
    while (pos + headSize <= end) {
        if (!Get(t, read, pos, headSize, h))
            return errno == 0;
        if (h[0] == 0)
            break; // padding
        for (std::size_t i = 0; i < idSize; ++i) {
            if (!IdChar(h[i]))
                return true;
        }
        std::uint64_t size = 0;
        if (t.major == 2) {
            size = BigEndian(h + 3, 3);
        } else if (t.major == 3) {
            size = BigEndian(h + 4, 4);
        } else if (t.sizesBigEndian) {
            size = BigEndian(h + 4, 4);
        } else {
            if ((h[4] | h[5] | h[6] | h[7]) & 0x80)
                return true;
            size = Syncsafe(h + 4);
        }
        if (size > end - pos - headSize)
            return true;
        V2Frame f;
        f.id.assign(reinterpret_cast<const char*>(h), idSize);
        f.at = pos;
        f.headerSize = headSize;
        f.size = static_cast<std::uint32_t>(size);
        f.flags = t.major == 2 ? 0 : static_cast<std::uint16_t>((h[8] << 8) | h[9]);
        f.field = FieldOfFrame(f.id, t.major);
        if (f.field >= 0) {
            body.resize(f.size);
            if (!Get(t, read, pos + headSize, f.size, body.data()))
                return errno == 0;
            if (DecodableBody(t, f, &body))
                Decode(body, &f);
        }
        t.frames.push_back(std::move(f));
        pos += headSize + size;
        t.framesEnd = pos;
    }
    // What follows the frames is padding when it starts with a zero byte; a frame header cut
    // off by the end of the tag is not.
    if (pos < end) {
        std::uint8_t first = 0;
        if (!Get(t, read, pos, 1, &first))
            return errno == 0;
        if (first != 0)
            return true;
    }
    t.walked = !cut;
    return true;
}

} // namespace

std::uint64_t V2Tag::FileOffset(std::uint64_t at) const {
    if (!unsynchronised || at <= kTagHeaderSize)
        return at;
    const std::uint64_t r = at - kTagHeaderSize;
    const auto before = std::upper_bound(dropped.begin(), dropped.end(), r) - dropped.begin();
    return kTagHeaderSize + r + static_cast<std::uint64_t>(before);
}

bool ParseV2(const ReadAt& read, std::uint64_t fileSize, V2Tag* tag) {
    *tag = V2Tag();
    std::uint8_t head[kTagHeaderSize];
    const long long n = read(head, sizeof head, 0);
    if (n < 0)
        return false;
    TagHeader header;
    if (!ParseTagHeader(head, static_cast<std::size_t>(n), &header))
        return true;
    V2Tag& t = *tag;
    t.present = true;
    t.major = header.major;
    t.revision = head[4];
    t.flags = header.flags;
    t.size = header.size;
    t.total = header.total;
    if (t.major == 2 && (t.flags & kCompressed22))
        return true; // nothing in it can be read
    std::uint64_t end = kTagHeaderSize + std::uint64_t{t.size};
    const bool cut = t.total > fileSize;
    if (cut)
        end = std::min<std::uint64_t>(end, fileSize);
    if (t.major < 4 && (t.flags & kUnsynchronisation)) {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(end - kTagHeaderSize));
        const long long got = read(raw.data(), raw.size(), kTagHeaderSize);
        if (got < 0)
            return false;
        raw.resize(static_cast<std::size_t>(got));
        t.unsynchronised = true;
        t.resynced.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            t.resynced.push_back(raw[i]);
            if (raw[i] == 0xFF && i + 1 < raw.size() && raw[i + 1] == 0x00) {
                t.dropped.push_back(t.resynced.size());
                ++i;
            }
        }
        end = kTagHeaderSize + t.resynced.size();
    }
    t.bodyEnd = end;
    t.framesStart = kTagHeaderSize;
    t.framesEnd = kTagHeaderSize;
    if (t.flags & kExtendedHeaderFlag) {
        if (t.major == 2)
            return true;
        std::uint8_t size[4];
        if (!Get(t, read, kTagHeaderSize, 4, size))
            return errno == 0;
        if (t.major == 4 && ((size[0] | size[1] | size[2] | size[3]) & 0x80))
            return true;
        // ID3v2.3 counts its size field out of the extended header, ID3v2.4 counts it in.
        const std::uint64_t extended =
            t.major == 3 ? 4 + std::uint64_t{BigEndian(size, 4)} : Syncsafe(size);
        if (extended < 6 || kTagHeaderSize + extended > end)
            return true;
        t.framesStart = kTagHeaderSize + extended;
    }
    if (!WalkFrames(read, end, cut, &t))
        return false;
    if (!t.walked && !cut && t.major == 4) {
        // Some taggers write ID3v2.4 frame sizes as plain big-endian numbers: the tag is taken
        // so when it walks that way only.
        V2Tag plain = t;
        plain.frames.clear();
        plain.sizesBigEndian = true;
        if (!WalkFrames(read, end, cut, &plain))
            return false;
        if (plain.walked)
            t = std::move(plain);
    }
    return true;
}

bool PaddingIsZero(const ReadAt& read, const V2Tag& tag, bool* zero) {
    *zero = false;
    std::vector<std::uint8_t> chunk;
    for (std::uint64_t at = tag.framesEnd; at < tag.bodyEnd;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPaddingChunk, tag.bodyEnd - at));
        chunk.resize(n);
        if (!Get(tag, read, at, n, chunk.data())) {
            if (errno == 0)
                return true; // the file ends inside the padding: not zero
            return false;
        }
        if (std::any_of(chunk.begin(), chunk.end(), [](std::uint8_t b) { return b != 0; }))
            return true;
        at += n;
    }
    *zero = true;
    return true;
}

Fields V2Fields(const V2Tag& tag) {
    Fields fields;
    bool found[kFieldCount] = {};
    for (const V2Frame& f : tag.frames) {
        if (f.field < 0 || found[f.field] || !f.decoded)
            continue;
        if (f.field == static_cast<int>(Field::Comment) && !f.emptyDescription)
            continue;
        found[f.field] = true;
        const Field field = static_cast<Field>(f.field);
        fields[field] = field == Field::Genre && tag.major < 4 ? ShownGenre(f.text) : f.text;
    }
    return fields;
}

std::vector<std::uint8_t> Unsynchronise(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + data.size() / 64 + 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] >= 0xE0 || data[i + 1] == 0))
            out.push_back(0);
    }
    return out;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

namespace {

// A fresh frame of a field in the tag's version: text in ISO-8859-1 when it is ASCII, else in
// UTF-8 (ID3v2.4) or UTF-16 with a byte order mark; a comment with an empty description.
Result RenderFrame(const V2Tag& old, int major, Field field, const std::string& value,
                   const std::string& language, std::vector<std::uint8_t>* frame) {
    const Encoding encoding = IsAscii(value) ? Encoding::Latin1
                              : major == 4   ? Encoding::Utf8
                                             : Encoding::Utf16;
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(encoding)};
    if (field == Field::Comment) {
        body.insert(body.end(), language.begin(), language.end());
        if (encoding == Encoding::Utf16)
            body.insert(body.end(), {0xFF, 0xFE, 0, 0});
        else
            body.push_back(0);
    }
    const std::vector<std::uint8_t> text = Encode(encoding, value);
    body.insert(body.end(), text.begin(), text.end());
    return WrapFrame(old, major, FieldFrameId(field, major), std::move(body), frame);
}

void AddBytes(NewTag* tag, std::uint64_t* at, std::vector<std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    Piece p;
    p.kind = Piece::Kind::Bytes;
    p.at = *at;
    p.size = bytes.size();
    p.bytes = std::move(bytes);
    *at += p.size;
    tag->pieces.push_back(std::move(p));
}

void AddKept(NewTag* tag, std::uint64_t* at, std::uint64_t from, std::uint64_t size) {
    if (size == 0)
        return;
    if (!tag->pieces.empty()) {
        Piece& last = tag->pieces.back();
        if (last.kind == Piece::Kind::Kept && last.from + last.size == from) {
            last.size += size;
            *at += size;
            return;
        }
    }
    Piece p;
    p.kind = Piece::Kind::Kept;
    p.at = *at;
    p.size = size;
    p.from = from;
    *at += size;
    tag->pieces.push_back(std::move(p));
}

// Recomputes the extended header's padding size (ID3v2.3) and CRC over the new frames
// (ID3v2.3) or the frames and padding (ID3v2.4).
Result UpdateExtendedHeader(int major, std::uint64_t framesStart, std::uint64_t framesEnd,
                            std::uint64_t bodyEnd, const ReadAt& read, NewTag* tag,
                            Piece* extended) {
    std::vector<std::uint8_t>& e = extended->bytes;
    std::size_t crcAt = 0;
    std::uint64_t crcEnd = 0;
    if (major == 3) {
        if (e.size() < 10)
            return Result::Malformed;
        PutBigEndian(e.data() + 6, static_cast<std::uint32_t>(bodyEnd - framesEnd));
        if (!(e[4] & 0x80))
            return Result::Ok;
        if (e.size() < 14)
            return Result::Malformed;
        crcAt = 10;
        crcEnd = framesEnd;
    } else {
        if (e.size() < 6 || e[4] != 1)
            return Result::Malformed;
        const std::uint8_t flags = e[5];
        if (!(flags & 0x20))
            return Result::Ok;
        std::size_t pos = 6;
        if (flags & 0x40) {
            if (pos >= e.size() || e[pos] != 0)
                return Result::Malformed;
            ++pos;
        }
        if (pos + 6 > e.size() || e[pos] != 5)
            return Result::Malformed;
        crcAt = pos + 1;
        crcEnd = bodyEnd;
    }
    std::vector<std::uint8_t> covered;
    if (!Materialise(*tag, read, framesStart, crcEnd, &covered))
        return Result::OpenFailed;
    const std::uint32_t crc = Crc32(covered.data(), covered.size());
    if (major == 3) {
        PutBigEndian(e.data() + crcAt, crc);
    } else {
        // 35 bits in five bytes of seven.
        e[crcAt] = static_cast<std::uint8_t>((crc >> 28) & 0x0F);
        PutSyncsafe(e.data() + crcAt + 1, crc & 0x0FFFFFFF);
    }
    return Result::Ok;
}

} // namespace

Result BuildV2(const V2Tag& old, const std::vector<FieldChange>& changes, std::size_t growthPadding,
               const ReadAt& read, NewTag* tag) {
    return BuildV2(old, changes, FrameEdits(), growthPadding, read, tag);
}

Result BuildV2(const V2Tag& old, const std::vector<FieldChange>& changes, const FrameEdits& edits,
               std::size_t growthPadding, const ReadAt& read, NewTag* tag) {
    *tag = NewTag();
    const int major = old.present ? old.major : 4;
    tag->major = major;
    if (old.unsynchronised && old.framesStart != kTagHeaderSize)
        return Result::Unsupported;

    // Each old frame kept (empty) or replaced (its new bytes) or removed.
    enum class Fate { Kept, Replaced, Removed };
    std::vector<Fate> fates(old.frames.size(), Fate::Kept);
    std::vector<std::vector<std::uint8_t>> replacements(old.frames.size());
    std::vector<std::vector<std::uint8_t>> added(kFieldCount);
    for (const auto& [field, value] : changes) {
        std::vector<std::size_t> frames;
        for (std::size_t i = 0; i < old.frames.size(); ++i) {
            const V2Frame& f = old.frames[i];
            if (f.field != static_cast<int>(field) || fates[i] == Fate::Removed)
                continue;
            if (field == Field::Comment && !(f.decoded && f.emptyDescription))
                continue;
            frames.push_back(i);
        }
        std::string language = "eng";
        if (!frames.empty() && old.frames[frames[0]].language.size() == 3)
            language = old.frames[frames[0]].language;
        std::vector<std::uint8_t> bytes;
        if (!value.empty()) {
            const Result r = RenderFrame(old, major, field, value, language, &bytes);
            if (r != Result::Ok)
                return r;
        }
        added[static_cast<int>(field)].clear();
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const std::size_t i = frames[k];
            if (k == 0 && !value.empty()) {
                fates[i] = Fate::Replaced;
                replacements[i] = bytes;
            } else if (value.empty() || field != Field::Comment) {
                fates[i] = Fate::Removed;
            }
        }
        if (frames.empty())
            added[static_cast<int>(field)] = std::move(bytes);
    }
    for (const auto& [i, bytes] : edits.replaced) {
        if (i >= old.frames.size())
            continue;
        fates[i] = bytes.empty() ? Fate::Removed : Fate::Replaced;
        replacements[i] = bytes;
    }
    added.insert(added.end(), edits.appended.begin(), edits.appended.end());

    std::uint64_t at = 0;
    AddBytes(tag, &at, std::vector<std::uint8_t>(kTagHeaderSize));
    std::size_t extendedPiece = 0;
    if (old.present && old.framesStart > kTagHeaderSize) {
        std::vector<std::uint8_t> extended(
            static_cast<std::size_t>(old.framesStart - kTagHeaderSize));
        if (read(extended.data(), extended.size(), kTagHeaderSize) !=
            static_cast<long long>(extended.size()))
            return Result::OpenFailed;
        extendedPiece = tag->pieces.size();
        AddBytes(tag, &at, std::move(extended));
    }
    const std::uint64_t framesStart = at;
    for (std::size_t i = 0; i < old.frames.size(); ++i) {
        const V2Frame& f = old.frames[i];
        if (fates[i] == Fate::Kept) {
            const std::uint64_t from = old.FileOffset(f.at);
            AddKept(tag, &at, from, old.FileOffset(f.end()) - from);
        } else if (fates[i] == Fate::Replaced) {
            AddBytes(tag, &at, std::move(replacements[i]));
        }
    }
    for (std::vector<std::uint8_t>& bytes : added)
        AddBytes(tag, &at, std::move(bytes));
    const std::uint64_t framesEnd = at;

    const bool footer = old.present && old.hasFooter();
    const std::uint64_t used = framesEnd - kTagHeaderSize;
    std::uint64_t size = used + growthPadding;
    if (footer)
        size = used;
    else if (old.present && used <= old.size)
        size = old.size;
    if (size > kMaxTagSize)
        return Result::TooLarge;
    if (size > used) {
        Piece p;
        p.kind = Piece::Kind::Zeros;
        p.at = at;
        p.size = size - used;
        at += p.size;
        tag->pieces.push_back(std::move(p));
    }
    const std::uint64_t bodyEnd = at;

    std::vector<std::uint8_t>& header = tag->pieces[0].bytes;
    std::memcpy(header.data(), "ID3", 3);
    header[3] = static_cast<std::uint8_t>(major);
    header[4] = old.present ? old.revision : 0;
    header[5] = old.present ? old.flags : 0;
    PutSyncsafe(header.data() + 6, static_cast<std::uint32_t>(size));
    if (footer) {
        std::vector<std::uint8_t> bytes = header;
        std::memcpy(bytes.data(), "3DI", 3);
        AddBytes(tag, &at, std::move(bytes));
    }
    tag->total = at;
    if (extendedPiece != 0) {
        const Result r = UpdateExtendedHeader(major, framesStart, framesEnd, bodyEnd, read, tag,
                                              &tag->pieces[extendedPiece]);
        if (r != Result::Ok)
            return r;
    }
    return Result::Ok;
}

bool Materialise(const NewTag& tag, const ReadAt& read, std::uint64_t from, std::uint64_t to,
                 std::vector<std::uint8_t>* out) {
    out->assign(static_cast<std::size_t>(to - from), 0);
    for (const Piece& p : tag.pieces) {
        const std::uint64_t a = std::max(from, p.at), b = std::min(to, p.at + p.size);
        if (a >= b)
            continue;
        std::uint8_t* dest = out->data() + (a - from);
        const std::size_t n = static_cast<std::size_t>(b - a);
        if (p.kind == Piece::Kind::Bytes) {
            std::memcpy(dest, p.bytes.data() + (a - p.at), n);
        } else if (p.kind == Piece::Kind::Kept) {
            const long long got = read(dest, n, p.from + (a - p.at));
            if (got != static_cast<long long>(n)) {
                if (got >= 0)
                    errno = EIO;
                return false;
            }
        }
    }
    return true;
}

Result WrapFrame(const V2Tag& old, int major, const std::string& id, std::vector<std::uint8_t> body,
                 std::vector<std::uint8_t>* frame) {
    std::uint16_t flags = 0;
    if (major == 4 && (old.flags & kUnsynchronisation)) {
        // Every frame of a tag with the flag carries its own.
        body = Unsynchronise(body);
        flags = k24Unsynchronised;
    }
    frame->assign(id.begin(), id.end());
    if (major == 2) {
        if (body.size() > 0xFFFFFF)
            return Result::TooLarge;
        frame->push_back(static_cast<std::uint8_t>(body.size() >> 16));
        frame->push_back(static_cast<std::uint8_t>(body.size() >> 8));
        frame->push_back(static_cast<std::uint8_t>(body.size()));
    } else {
        if (body.size() > kMaxTagSize)
            return Result::TooLarge;
        std::uint8_t size[4];
        if (major == 3 || old.sizesBigEndian)
            PutBigEndian(size, static_cast<std::uint32_t>(body.size()));
        else
            PutSyncsafe(size, static_cast<std::uint32_t>(body.size()));
        frame->insert(frame->end(), size, size + 4);
        frame->push_back(static_cast<std::uint8_t>(flags >> 8));
        frame->push_back(static_cast<std::uint8_t>(flags));
    }
    frame->insert(frame->end(), body.begin(), body.end());
    if (old.unsynchronised)
        *frame = Unsynchronise(*frame);
    return Result::Ok;
}

std::vector<std::uint8_t> StoredBody(const V2Tag& tag, const V2Frame& frame, const ReadAt& read) {
    const std::uint64_t at = frame.at + frame.headerSize;
    if (tag.unsynchronised) {
        constexpr std::uint64_t kHeader = 10;
        const std::uint64_t start = at - kHeader;
        if (start > tag.resynced.size() || frame.size > tag.resynced.size() - start)
            return {};
        const auto begin = tag.resynced.begin() + static_cast<std::ptrdiff_t>(start);
        return std::vector<std::uint8_t>(begin, begin + frame.size);
    }
    std::vector<std::uint8_t> body(frame.size);
    if (read(body.data(), body.size(), at) != static_cast<long long>(body.size()))
        return {};
    return body;
}

bool ReadFrameSpace(const V2Tag& tag, const ReadAt& read, std::uint64_t at, std::size_t n,
                    std::uint8_t* out) {
    return Get(tag, read, at, n, out);
}

bool DecodedBody(const V2Tag& tag, const V2Frame& frame, std::vector<std::uint8_t>* body) {
    return DecodableBody(tag, frame, body);
}

} // namespace id3::detail
