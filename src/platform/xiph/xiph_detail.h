// What the FLAC and Ogg code shares: byte helpers, the file read through one buffer, the
// comment's bytes, each container's layout as this layer sees it, and how a new region reaches
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/xiph/xiph.h"

namespace xiph::detail {

inline std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
inline std::uint64_t Le64(const std::uint8_t* p) {
    return std::uint64_t{Le32(p)} | std::uint64_t{Le32(p + 4)} << 32;
}
inline std::uint32_t Be(const std::uint8_t* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | p[i];
    return v;
}
inline void PutLe32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The start of a comment item holding a PICTURE block in base64, and that item's key.
inline constexpr std::string_view kPictureItem = "METADATA_BLOCK_PICTURE=";
inline constexpr std::string_view kPictureKey = kPictureItem.substr(0, kPictureItem.size() - 1);

inline Outcome Fail(Result result, const char* why, int systemError = 0) {
    return {result, why, systemError};
}
Outcome FromSafeWrite(const safe_write::Status& s);
Outcome ReadFailed(); // OpenFailed with errno

// The comment's bytes (lengths little-endian, no framing bit): false unless they walk within
// size; *used is how many they take.
bool ParseComment(const std::uint8_t* data, std::size_t size, Comment* comment, std::size_t* used);
void AppendComment(const Comment& comment, std::vector<std::uint8_t>* out);

// What a read takes at once from the start of the file.
inline constexpr std::size_t kHeadRead = 16384;
// An in-place write changes bytes of one aligned block of this size only.
inline constexpr std::uint64_t kBlock = 4096;

// The file read through one buffer of its first bytes; reads beyond it go to the file.
class Reader {
public:
    // Takes the file's first bytes (up to want) into the buffer; false with errno set.
    bool Load(int fd, std::uint64_t fileSize, std::size_t want = kHeadRead);
    std::uint64_t size() const { return size_; }
    // Exactly size bytes at offset; false with errno set (EIO past the end of the file).
    bool Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const;
    bool Exact(std::vector<std::uint8_t>* out, std::size_t size, std::uint64_t offset) const {
        out->resize(size);
        return Exact(out->data(), size, offset);
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> head_;
};

// A FLAC stream's metadata as this layer sees it.
struct FlacBlock {
    int type = 0;
    bool last = false;
    std::uint64_t offset = 0; // of its 4-byte header
    std::uint32_t length = 0; // of its body
    std::uint64_t end() const { return offset + 4 + length; }
};
struct FlacLayout {
    std::uint64_t metaStart = 0; // where "fLaC" is (past an ID3v2 tag)
    std::vector<FlacBlock> blocks;
    int comment = -1;            // index of the VORBIS_COMMENT block, -1 without one
    std::uint64_t regionEnd = 0; // the end of the comment (or STREAMINFO) and its padding
    std::uint64_t audioStart = 0;
    std::uint8_t streamInfo[34] = {};
};
inline constexpr int kStreamInfo = 0, kPadding = 1, kVorbisComment = 4, kPicture = 6;

// Finds the metadata blocks of the FLAC stream at metaStart (its 34 STREAMINFO bytes kept):
// NotThisContainer without "fLaC", Malformed when the blocks do not walk to the audio.
Outcome ParseFlacBlocks(const Reader& reader, std::uint64_t metaStart, FlacLayout* layout);
// The FLAC file's layout (past an ID3v2 tag in front).
Outcome ParseFlac(const Reader& reader, FlacLayout* layout);
// Fills rate, channels, bits per sample, codec and the length from STREAMINFO.
void StreamInfoAudio(const std::uint8_t* info, Audio* audio);

// An Ogg stream's header as this layer sees it.
enum class OggCodec { Vorbis, Opus, Speex, Flac };
struct OggLayout {
    OggCodec codec = OggCodec::Vorbis;
    std::uint32_t serial = 0;
    std::vector<std::vector<std::uint8_t>> packets; // the header packets, the first one's too
    std::size_t commentPacket = 1;                  // which packet holds the comment
    std::size_t commentAt = 0;                      // where the comment starts in it
    std::size_t commentEnd = 0;                     // ... and ends (the rest is kept)
    std::uint64_t firstPageEnd = 0;
    std::uint64_t headerEnd = 0;         // the end of the page the last header packet ends on
    std::uint32_t headerPages = 0;       // the pages after the first up to headerEnd
    std::vector<int> pageSegments;       // each of those pages' segment count
    std::vector<std::uint64_t> granules; // ... and granule position
    bool foreignPages = false;           // another stream's pages among them
    bool endsStream = false;             // the last of them ends the stream (no audio)
};

// The pages' CRC-32 (polynomial 0x04C11DB7, not reflected) of data, continuing from crc.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

// Parses the header pages (checksums checked) and the comment. With skipPictures (a row's
// read) a Vorbis, Opus or Speex comment's METADATA_BLOCK_PICTURE items are left out of the
// comment and of the comment packet kept in the layout (not one to write from), and the pages
// wholly within them are neither read nor checked: their headers are, for the packet's layout.
Outcome ParseOgg(const Reader& reader, OggLayout* layout, Comment* comment,
                 bool skipPictures = false);
// Rate, channels, codec and the length from the first packet and the last page.
Outcome OggAudio(const Reader& reader, const OggLayout& layout, Audio* audio);
// The header pages (sequence numbers from 1) holding packets[1...]: the old pages' layout when
// the packets keep their sizes, else as few pages as there were where they fit.
std::vector<std::uint8_t> BuildHeaderPages(const OggLayout& layout,
                                           const std::vector<std::vector<std::uint8_t>>& packets,
                                           bool sameSizes, std::uint32_t* pages);
// The sequence numbers and checksums of the stream's pages from headerEnd on, moved by delta:
// one patch per page. Malformed when the pages after the headers do not walk.
Outcome RenumberedPages(const Reader& reader, const OggLayout& layout, std::int64_t delta,
                        std::vector<safe_write::Patch>* patches);

// The file open (Mode::Write: under its lock) and its first bytes read.
Outcome OpenFile(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                 safe_write::File* f, Reader* reader);
// OpenFile, then the FLAC file's layout.
Outcome OpenFlac(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                 safe_write::File* f, Reader* reader, FlacLayout* layout);
// A FLAC file's comment (empty without a comment block) and what follows the items in its
// block (kept as it is; rest may be null).
Outcome FlacComment(const Reader& reader, const FlacLayout& layout, Comment* comment,
                    std::vector<std::uint8_t>* rest);
// A FLAC metadata block's header.
void PutBlockHeader(std::vector<std::uint8_t>* out, int type, bool last, std::size_t length);
// Whether replacing old (at offset) with bytes of the same size changes bytes of one aligned
// block only (or none); [*lo, *hi) is what changes.
bool ChangedInOneBlock(std::uint64_t offset, const std::vector<std::uint8_t>& old,
                       const std::vector<std::uint8_t>& bytes, std::size_t* lo, std::size_t* hi);

// Replaces the oldSize bytes at offset with bytes (and the tail patches), in place when nothing
// moves and every change lies in one aligned block, else by a new file; nothing written when
// nothing changes. Checks first that the file is unchanged.
Outcome Commit(safe_write::File& f, const Reader& reader, std::uint64_t offset,
               std::uint64_t oldSize, const std::vector<std::uint8_t>& bytes,
               std::vector<safe_write::Patch> tailPatches, safe_write::FileOps& ops);

} // namespace xiph::detail
