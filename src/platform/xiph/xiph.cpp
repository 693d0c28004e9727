// The layer's calls: the file opened, its container's layout found, the comment read or
// changed, and the new bytes brought to the file in place or by a new file.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/xiph/xiph_detail.h"

namespace xiph {

namespace detail {

Outcome FromSafeWrite(const safe_write::Status& s) {
    return {safe_write::ResultOf<Result>(s.error), "", s.systemError};
}

// errno is taken as it stands, so this has to be called straight after the failed read, before
// another call can change it.
Outcome ReadFailed() {
    return {Result::OpenFailed, "", errno};
}

// Keeps the first want bytes in memory for Exact, or fewer if the file or the read is shorter. The
// descriptor is kept for later reads, so the file has to stay open as long as the reader is used.
bool Reader::Load(int fd, std::uint64_t fileSize, std::size_t want) {
    fd_ = fd;
    size_ = fileSize;
    head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, want)));
    const ssize_t n = safe_write::ReadFull(fd, head_.data(), head_.size(), 0);
    if (n < 0)
        return false;
    head_.resize(static_cast<std::size_t>(n));
    return true;
}

// All or nothing: true means that size bytes were delivered. Each failure found here sets errno to
// EIO, because callers report it through ReadFailed.
bool Reader::Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
    // Written as a subtraction so that a huge offset from a damaged file cannot overflow the sum;
    // the addition further down relies on this check.
    if (offset > size_ || size_ - offset < size) {
        errno = EIO;
        return false;
    }
    if (size == 0)
        return true;
    // A range that runs past the loaded head is read whole from the file, not pieced together.
    if (offset + size <= head_.size()) {
        std::memcpy(data, head_.data() + offset, size);
        return true;
    }
    const ssize_t n = safe_write::ReadFull(fd_, data, size, static_cast<off_t>(offset));
    // A short read is no system error and leaves errno unset, so it gets one here.
    if (n >= 0 && static_cast<std::size_t>(n) != size)
        errno = EIO;
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

// Narrows the change to [*lo, *hi) by trimming the equal bytes at both ends, and tells whether
// that range lies within one kBlock-sized block of the file. old must be at least as long as
// bytes. For old "abcdef" and new "abXYef" the result is lo 2 and hi 4; equal inputs give lo == hi
// and true.
bool ChangedInOneBlock(std::uint64_t offset, const std::vector<std::uint8_t>& old,
                       const std::vector<std::uint8_t>& bytes, std::size_t* lo, std::size_t* hi) {
    *lo = 0;
    *hi = bytes.size();
    while (*lo < *hi && bytes[*lo] == old[*lo])
        ++*lo;
    while (*hi > *lo && bytes[*hi - 1] == old[*hi - 1])
        --*hi;
    // The last changed byte is at hi - 1, so a change that ends exactly on a block boundary still
    // counts as one block.
    return *lo == *hi || (offset + *lo) / kBlock == (offset + *hi - 1) / kBlock;
}

// Puts bytes in place of the oldSize bytes at offset. A change of equal size that stays within one
// block is patched into the file; everything else goes through Replace, which also carries the
// tail patches.
Outcome Commit(safe_write::File& f, const Reader& reader, std::uint64_t offset,
               std::uint64_t oldSize, const std::vector<std::uint8_t>& bytes,
               std::vector<safe_write::Patch> tailPatches, safe_write::FileOps& ops) {
    if (bytes.size() == oldSize && tailPatches.empty()) {
        std::vector<std::uint8_t> old;
        if (!reader.Exact(&old, bytes.size(), offset))
            return ReadFailed();
        std::size_t lo = 0, hi = 0;
        const bool inPlace = ChangedInOneBlock(offset, old, bytes, &lo, &hi);
        // The file already holds these bytes, so the call succeeds without a write.
        if (lo == hi)
            return {};
        if (inPlace) {
            std::vector<safe_write::Patch> patches(1);
            patches[0].offset = offset + lo;
            patches[0].bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(lo),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(hi));
            patches[0].old.assign(old.begin() + static_cast<std::ptrdiff_t>(lo),
                                  old.begin() + static_cast<std::ptrdiff_t>(hi));
            // The check comes right before the write, and its failure skips the write and becomes
            // the outcome.
            safe_write::Status s = f.CheckUnchanged();
            if (s.ok())
                s = f.WritePatches(patches, ops);
            return FromSafeWrite(s);
        }
    }
    // Reached when the size differs, when later pages need patches, or when an equal-sized change
    // spans several blocks. The new beginning is everything before offset followed by bytes; the
    // old file carries on from offset + oldSize.
    std::vector<std::uint8_t> prefix;
    if (!reader.Exact(&prefix, static_cast<std::size_t>(offset), 0))
        return ReadFailed();
    prefix.insert(prefix.end(), bytes.begin(), bytes.end());
    safe_write::Replacement replacement;
    replacement.prefix = prefix;
    replacement.tailFrom = offset + oldSize;
    replacement.tailPatches = std::move(tailPatches);
    safe_write::Status s = f.CheckUnchanged();
    if (s.ok())
        s = f.Replace(replacement, ops);
    return FromSafeWrite(s);
}

constexpr char kDamagedComment[] = "the FLAC comment block is damaged";

// Opens the file and loads its head. The reader uses f's descriptor, so f must outlive the reads.
Outcome OpenFile(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                 safe_write::File* f, Reader* reader) {
    const safe_write::Status s = f->Open(path, mode, ops);
    if (!s.ok())
        return FromSafeWrite(s);
    if (!reader->Load(f->fd(), static_cast<std::uint64_t>(f->status().st_size)))
        return ReadFailed();
    return {};
}

Outcome OpenFlac(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                 safe_write::File* f, Reader* reader, FlacLayout* layout) {
    const Outcome o = OpenFile(path, mode, ops, f, reader);
    return o.ok() ? ParseFlac(*reader, layout) : o;
}

// A file without a comment block is a success with an empty comment and empty rest. rest, which
// may be null, receives whatever follows the comment inside its block, so that NewFlacRegion can
// write it back.
Outcome FlacComment(const Reader& reader, const FlacLayout& layout, Comment* comment,
                    std::vector<std::uint8_t>* rest) {
    *comment = Comment();
    if (rest != nullptr)
        rest->clear();
    if (layout.comment < 0)
        return {};
    const FlacBlock& block = layout.blocks[static_cast<std::size_t>(layout.comment)];
    std::vector<std::uint8_t> body;
    // The block's offset is that of its 4-byte header, which is skipped.
    if (!reader.Exact(&body, block.length, block.offset + 4))
        return ReadFailed();
    std::size_t used = 0;
    if (!ParseComment(body.data(), body.size(), comment, &used))
        return Fail(Result::Malformed, kDamagedComment);
    if (rest != nullptr)
        rest->assign(body.begin() + static_cast<std::ptrdiff_t>(used), body.end());
    return {};
}

// One byte with the type and, in its top bit, the last-block flag, then a 24-bit big-endian
// length. Type 4, last, length 300 becomes 84 00 01 2C. A length of 2^24 or more would lose its
// high bits, so callers check before.
void PutBlockHeader(std::vector<std::uint8_t>* out, int type, bool last, std::size_t length) {
    out->push_back(static_cast<std::uint8_t>(type | (last ? 0x80 : 0)));
    for (int shift = 16; shift >= 0; shift -= 8)
        out->push_back(static_cast<std::uint8_t>(length >> shift));
}

} // namespace detail

namespace {

using namespace detail;

void FlacAudio(const Reader& reader, const FlacLayout& layout, Audio* audio) {
    StreamInfoAudio(layout.streamInfo, audio);
    audio->fileSize = reader.size();
    // Counted from audioStart, so that tags and pictures do not raise the bitrate.
    const std::uint64_t bytes = reader.size() - layout.audioStart;
    // A duration of zero leaves the bitrate as it was and avoids a division by zero. The factor
    // 10000000 is the number of 100 ns units in a second: 3,000,000 bytes over 240 s
    // (2,400,000,000 units) give 100,000 bits per second.
    if (audio->duration100ns > 0)
        audio->bitrate = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bytes * 8 * 10000000u / audio->duration100ns, UINT32_MAX));
}

// The FLAC region [metaStart, regionEnd) with the new comment block: the comment and padding
// fill the old room when they fit, else the comment gets kGrowthPadding bytes of padding.
Outcome NewFlacRegion(const Reader& reader, const FlacLayout& layout, const Comment& comment,
                      const std::vector<std::uint8_t>& rest, std::vector<std::uint8_t>* region) {
    std::vector<std::uint8_t> body;
    AppendComment(comment, &body);
    body.insert(body.end(), rest.begin(), rest.end());
    // The block header has 24 bits for the length, so 2^24 - 1 bytes is the most a block can hold.
    if (body.size() >= (std::size_t{1} << 24))
        return Fail(Result::TooLarge, "the comment would not fit in a FLAC metadata block");
    const bool hasComment = layout.comment >= 0;
    // With a comment block, what lies before it is kept and the rewrite starts at its header.
    // Without one, the new block goes in right after the first block.
    const FlacBlock& at = layout.blocks[hasComment ? static_cast<std::size_t>(layout.comment) : 0];
    const std::uint64_t keepEnd = hasComment ? at.offset : at.end();
    // If the region's final block closes the metadata, that flag has to pass to whichever block
    // ends the new region; otherwise a decoder would look for more blocks in the audio.
    bool last = false;
    for (const FlacBlock& b : layout.blocks)
        if (b.end() == layout.regionEnd)
            last = b.last;
    if (!reader.Exact(region, static_cast<std::size_t>(keepEnd - layout.metaStart),
                      layout.metaStart))
        return ReadFailed();
    // Byte 4 is the first block's header, behind the 4-byte marker, and the mask clears its
    // last-block flag.
    if (!hasComment) // STREAMINFO is followed by the new block
        (*region)[4] = static_cast<std::uint8_t>((*region)[4] & 0x7F);
    const std::uint64_t room = layout.regionEnd - keepEnd;
    // Take a room of 1000. A need of 1000 fits without padding, 900 leaves a padding block of 96
    // bytes, and 996 leaves an empty one, just its header. A need of 998 leaves 2 bytes, too few
    // for a padding header, so the region is laid out with kGrowthPadding and changes size, as it
    // does when the comment is too large.
    const std::uint64_t need = 4 + body.size();
    std::uint64_t padding = kGrowthPadding;
    bool padded = true;
    if (room == need)
        padded = false;
    else if (room >= need + 4)
        padding = room - need - 4;
    // Just one block may carry the last flag: the padding if there is any, else the comment.
    PutBlockHeader(region, kVorbisComment, last && !padded, body.size());
    region->insert(region->end(), body.begin(), body.end());
    if (padded) {
        PutBlockHeader(region, kPadding, last, static_cast<std::size_t>(padding));
        region->resize(region->size() + static_cast<std::size_t>(padding), 0);
    }
    return {};
}

// How the comment packet's bytes after the comment divide: the first kept bytes stay as they are
// (Vorbis: the framing bit's byte); when the rest is all zero (mutagen's padding, Opus's and
// Speex's zero padding) it is room the comment may take from or give back to. Other bytes after
// the comment (Opus's binary data, Ogg FLAC) are kept whole and give no room.
struct CommentTail {
    // Bytes after the comment that are copied unchanged into the new packet.
    std::size_t kept = 0;
    // Zero bytes after the kept ones that the old packet has to spare.
    std::size_t room = 0;
    // True when the tail counts as zero padding, even one of no bytes at all; NewCommentPacket
    // then sizes the packet with room to grow.
    bool padded = false;
};

CommentTail TailOf(const OggLayout& layout) {
    const std::vector<std::uint8_t>& old = layout.packets[layout.commentPacket];
    CommentTail tail;
    tail.kept = old.size() - layout.commentEnd;
    std::size_t framing = 0;
    // Here the whole tail is kept and gives no room. A Vorbis packet that ends at the comment has
    // no framing byte to step over, so it has to leave before the iterator below is formed.
    if (layout.codec == OggCodec::Flac || (layout.codec == OggCodec::Vorbis && tail.kept == 0))
        return tail;
    if (layout.codec == OggCodec::Vorbis)
        framing = 1;
    const auto from = old.begin() + static_cast<std::ptrdiff_t>(layout.commentEnd + framing);
    // An empty range passes too, so an Opus packet ending right at its comment is padded with room
    // 0. A Vorbis tail of the framing byte and 100 zeros gives kept 1 and room 100.
    if (std::all_of(from, old.end(), [](std::uint8_t b) { return b == 0; })) {
        tail.room = tail.kept - framing;
        tail.kept = framing;
        tail.padded = true;
    }
    return tail;
}

// The comment packet of an Ogg stream holding comment (an Ogg FLAC block's header given its
// new length). With a zero tail the packet keeps its size when the comment fits and the tail
// grows by at most kOggGrowthRoom (a large shrink lays the pages out again); otherwise it ends
// in kOggGrowthRoom zero bytes.
std::vector<std::uint8_t> NewCommentPacket(const OggLayout& layout, const Comment& comment) {
    const std::vector<std::uint8_t>& old = layout.packets[layout.commentPacket];
    const CommentTail tail = TailOf(layout);
    // What stands before the comment in the packet, such as the codec's signature, is copied as it
    // is.
    std::vector<std::uint8_t> packet(old.begin(),
                                     old.begin() + static_cast<std::ptrdiff_t>(layout.commentAt));
    AppendComment(comment, &packet);
    const auto kept = old.begin() + static_cast<std::ptrdiff_t>(layout.commentEnd);
    packet.insert(packet.end(), kept, kept + static_cast<std::ptrdiff_t>(tail.kept));
    if (tail.padded) {
        // Keeping the old size lets the pages keep their layout. With an old packet of 500 bytes
        // and a room of 100, a new one of 450 is filled with zeros to 500, while one of 501 ends
        // up at 501 + kOggGrowthRoom.
        if (packet.size() <= old.size() && old.size() - packet.size() <= tail.room + kOggGrowthRoom)
            packet.resize(old.size(), 0);
        else
            packet.resize(packet.size() + kOggGrowthRoom, 0);
    }
    // An Ogg FLAC packet is a whole metadata block, so bytes 1 to 3 hold its length without the
    // 4-byte header. Byte 0, with the type and the last flag, stays as copied.
    if (layout.codec == OggCodec::Flac) {
        const std::size_t length = packet.size() - 4;
        for (int i = 0; i < 3; ++i)
            packet[1 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(length >> (16 - 8 * i));
    }
    return packet;
}

// The header pages to write, and the renumbering of the later pages it takes.
Outcome ReplaceOggHeaders(safe_write::File& f, const Reader& reader, const OggLayout& layout,
                          const std::vector<std::uint8_t>& pages, std::uint32_t pageCount,
                          safe_write::FileOps& ops) {
    // Stays empty when the page count is unchanged, which leaves Commit free to patch in place.
    std::vector<safe_write::Patch> patches;
    // Signed, because the headers may take fewer pages than before and later sequence numbers then
    // go down.
    const std::int64_t delta =
        static_cast<std::int64_t>(pageCount) - static_cast<std::int64_t>(layout.headerPages);
    if (delta != 0) {
        const Outcome o = RenumberedPages(reader, layout, delta, &patches);
        if (!o.ok())
            return o;
    }
    // The first page is left alone; the replaced range runs from its end to the end of the header
    // pages.
    return Commit(f, reader, layout.firstPageEnd, layout.headerEnd - layout.firstPageEnd, pages,
                  std::move(patches), ops);
}

Outcome EditFlac(safe_write::File& f, const Reader& reader,
                 const std::function<bool(Comment&)>& edit, safe_write::FileOps& ops) {
    FlacLayout layout;
    Outcome o = ParseFlac(reader, &layout);
    if (!o.ok())
        return o;
    Comment comment;
    std::vector<std::uint8_t> rest;
    o = FlacComment(reader, layout, &comment, &rest);
    // When edit declines by returning false, o is still a success, so the caller gets an ok
    // outcome and the file is not written.
    if (!o.ok() || !edit(comment))
        return o;
    std::vector<std::uint8_t> region;
    o = NewFlacRegion(reader, layout, comment, rest, &region);
    if (!o.ok())
        return o;
    // The old region's length goes along with the new bytes, so Commit can tell whether the audio
    // has to move.
    return Commit(f, reader, layout.metaStart, layout.regionEnd - layout.metaStart, region, {},
                  ops);
}

Outcome EditOgg(safe_write::File& f, const Reader& reader,
                const std::function<bool(Comment&)>& edit, safe_write::FileOps& ops) {
    OggLayout layout;
    Comment comment;
    Outcome o = ParseOgg(reader, &layout, &comment);
    if (!o.ok())
        return o;
    // Both refusals come before edit is called, so the callback does not run for a file that
    // cannot be written.
    if (layout.foreignPages)
        return Fail(Result::Unsupported,
                    "the Ogg file's header pages hold another stream's pages, which this tool "
                    "does not write");
    // Packet 0 is the stream's identification header, so index 0 stands for no comment.
    if (layout.commentPacket == 0)
        return Fail(Result::Unsupported,
                    "the Ogg FLAC stream has no comment block, which this tool does not add");
    if (!edit(comment))
        return {};
    std::vector<std::vector<std::uint8_t>> packets = layout.packets;
    packets[layout.commentPacket] = NewCommentPacket(layout, comment);
    // No other packet is changed, so comparing this one is enough to know that every packet is as
    // long as before.
    const bool sameSizes =
        packets[layout.commentPacket].size() == layout.packets[layout.commentPacket].size();
    std::uint32_t count = 0;
    const std::vector<std::uint8_t> pages = BuildHeaderPages(layout, packets, sameSizes, &count);
    return ReplaceOggHeaders(f, reader, layout, pages, count, ops);
}

} // namespace

// comment and audio may each be null. Results are gathered in locals and handed over after
// everything has succeeded, so a failed read leaves the caller's objects untouched.
Outcome Read(const std::string& path, Container container, Comment* comment, Audio* audio) {
    safe_write::File f;
    Reader reader;
    Outcome o = OpenFile(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &reader);
    if (!o.ok())
        return o;
    Comment read;
    Audio info;
    if (container == Container::Flac) {
        FlacLayout layout;
        o = ParseFlac(reader, &layout);
        // If the caller wants just the audio, a FLAC comment block is not parsed and damage in it
        // does not fail the call. For Ogg, ParseOgg reads the comment either way.
        if (o.ok() && comment != nullptr)
            o = FlacComment(reader, layout, &read, nullptr);
        if (o.ok())
            FlacAudio(reader, layout, &info);
    } else {
        OggLayout layout;
        o = ParseOgg(reader, &layout, &read);
        if (o.ok() && audio != nullptr)
            o = OggAudio(reader, layout, &info);
    }
    if (!o.ok())
        return o;
    if (comment != nullptr)
        *comment = std::move(read);
    if (audio != nullptr)
        *audio = info;
    return o;
}

// Pictures are collected from FLAC picture blocks; for Ogg the list comes back empty. Unlike Read,
// the FLAC path fills comment directly, so its content counts only when the outcome is ok.
Outcome ReadWithPictures(const std::string& path, Container container, Comment* comment,
                         std::vector<Picture>* pictures) {
    pictures->clear();
    if (container == Container::Ogg)
        return Read(path, container, comment, nullptr);
    safe_write::File f;
    Reader reader;
    FlacLayout layout;
    Outcome o =
        OpenFlac(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &reader, &layout);
    if (o.ok())
        o = FlacComment(reader, layout, comment, nullptr);
    for (const FlacBlock& b : layout.blocks) {
        // After a failure the remaining blocks are passed over, and the list, including the entry
        // whose read failed, is emptied below.
        if (!o.ok() || b.type != kPicture)
            continue;
        Picture picture;
        if (!reader.Exact(&picture.bytes, b.length, b.offset + 4))
            o = ReadFailed();
        pictures->push_back(std::move(picture));
    }
    if (!o.ok())
        pictures->clear();
    return o;
}

// Opens the file for writing, lets edit change the comment and commits the result. edit returns
// false to leave the file as it is. A null ops means the real POSIX calls.
Outcome Edit(const std::string& path, Container container,
             const std::function<bool(Comment&)>& edit, safe_write::FileOps* ops) {
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    Reader reader;
    const Outcome o = OpenFile(path, safe_write::Mode::Write, fileOps, &f, &reader);
    if (!o.ok())
        return o;
    return container == Container::Flac ? EditFlac(f, reader, edit, fileOps)
                                        : EditOgg(f, reader, edit, fileOps);
}

namespace {

// Where the region a write of that kind changes lies: [*offset, *end).
Outcome Region(const Reader& reader, Container container, RegionKind kind, std::uint64_t* offset,
               std::uint64_t* end, OggLayout* ogg) {
    // For FLAC, ogg is left untouched. A Pictures region runs on to the start of the audio, any
    // other kind stops at regionEnd. The bounds are set even when parsing failed, so callers check
    // the outcome before using them.
    if (container == Container::Flac) {
        FlacLayout layout;
        Outcome o = ParseFlac(reader, &layout);
        *offset = layout.metaStart;
        *end = kind == RegionKind::Pictures ? layout.audioStart : layout.regionEnd;
        Comment ignored;
        if (o.ok()) // a region is kept only of a file that reads
            o = FlacComment(reader, layout, &ignored, nullptr);
        return o;
    }
    Comment ignored;
    const Outcome o = ParseOgg(reader, ogg, &ignored);
    *offset = ogg->firstPageEnd;
    *end = ogg->headerEnd;
    return o;
}

// The pages of the stream in a run of whole pages.
std::uint32_t PagesIn(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t count = 0;
    for (std::size_t at = 0; bytes.size() - at >= 27;) {
        // An Ogg page is a 27-byte header whose last byte counts the segments, one size byte for
        // each segment, then the segments' data. Two segments of 255 and 10 bytes make a page of
        // 27 + 2 + 265 = 294 bytes.
        std::size_t size = 27 + bytes[at + 26];
        if (bytes.size() - at < size)
            break;
        for (std::size_t i = 0; i < bytes[at + 26]; ++i)
            size += bytes[at + 27 + i];
        at += size;
        ++count;
    }
    return count;
}

} // namespace

// Saves the raw bytes that a write of this kind would replace, with their offset and the file's
// size, for RestoreTagRegion. region is reset first and filled last, so after a failure it is
// empty.
Outcome CaptureTagRegion(const std::string& path, Container container, TagRegion* region,
                         RegionKind kind) {
    *region = TagRegion();
    safe_write::File f;
    Reader reader;
    Outcome o = OpenFile(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &reader);
    if (!o.ok())
        return o;
    std::uint64_t offset = 0, end = 0;
    OggLayout ogg;
    o = Region(reader, container, kind, &offset, &end, &ogg);
    if (!o.ok())
        return o;
    // Checked before the read, so that an oversized region is not allocated.
    if (end - offset > kMaxKeptRegion)
        return Fail(Result::TooLarge, "the file's tags are too large to be kept for undo");
    TagRegion out;
    out.offset = offset;
    out.fileSize = reader.size();
    out.kind = kind;
    if (!reader.Exact(&out.bytes, static_cast<std::size_t>(end - offset), offset))
        return ReadFailed();
    *region = std::move(out);
    return {};
}

// Puts a captured region back, whatever size the region has now. The file must satisfy expected,
// and the parts before and after the region must have the lengths they had at capture; otherwise
// the outcome is FileChanged and nothing is written.
Outcome RestoreTagRegion(const std::string& path, Container container, const TagRegion& region,
                         const std::function<bool(const struct stat&)>& expected,
                         safe_write::FileOps* ops) {
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    Reader reader;
    Outcome o = OpenFile(path, safe_write::Mode::Write, fileOps, &f, &reader);
    if (!o.ok())
        return o;
    // The status comes from the file opened here, so the caller judges the same file that is about
    // to be written.
    if (!expected(f.status()))
        return Fail(Result::FileChanged, "");
    std::uint64_t offset = 0, end = 0;
    OggLayout ogg;
    o = Region(reader, container, region.kind, &offset, &end, &ogg);
    if (!o.ok())
        return o;
    // The bytes behind the region at capture. A 10,000-byte file with 4,000 bytes kept from offset
    // 58 has 5,942 after them; if an edit grew the region to 4,500, the file is 10,500 long, the
    // region ends at 4,558 and 5,942 still remain.
    const std::uint64_t after = region.fileSize - region.offset - region.bytes.size();
    if (offset != region.offset || reader.size() - end != after)
        return Fail(Result::FileChanged, "");
    if (container == Container::Flac)
        return Commit(f, reader, offset, end - offset, region.bytes, {}, fileOps);
    // The saved pages may differ in number from the present ones, so they are counted to let the
    // later pages be renumbered to follow on.
    return ReplaceOggHeaders(f, reader, ogg, region.bytes, PagesIn(region.bytes), fileOps);
}

} // namespace xiph
