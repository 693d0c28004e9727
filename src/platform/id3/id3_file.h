// What the MP3 layer's read, write and tag-region calls share: the file read through one buffer,
// the file's parts as this layer sees them, and the two ways a change reaches the file (in
// place within one block, or a new file renamed over the old one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/id3/id3.h"
#include "platform/id3/id3v1.h"
#include "platform/id3/id3v2_tag.h"
#include "platform/id3/mpeg_audio.h"

namespace id3::detail {

// What a read takes at once from the start of the file: the tag's frame headers and the
// fields' bodies of nearly every file, and the first audio frames after a small tag (the
// layout search reads 64 KiB and 4 KiB more from where it starts, here served from this).
inline constexpr std::size_t kHeadRead = 65536 + 4096;
// An in-place write changes bytes of one aligned block of this size only: a block is written
// whole or not at all, so a kill leaves the old file or the new one.
inline constexpr std::uint64_t kBlock = 4096;

inline Result FromSafeWrite(safe_write::Error e) {
    return safe_write::ResultOf<Result>(e);
}

// The file read through one buffer of its first kHeadRead bytes; reads beyond it go to the
// file.
class Reader {
public:
    // Takes the file's first bytes into the buffer; false with errno set.
    bool Load(int fd, std::uint64_t fileSize);

    long long operator()(std::uint8_t* data, std::size_t size, std::uint64_t offset) const;

    ReadAt At() const {
        return [this](std::uint8_t* data, std::size_t size, std::uint64_t offset) {
            return (*this)(data, size, offset);
        };
    }

    // Exactly size bytes at offset; false with errno set (EIO at the end of the file).
    bool Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const;

private:
    int fd_ = -1;
    std::vector<std::uint8_t> head_;
};

// A file's parts as this layer sees them.
struct Inspected {
    Layout layout;
    V2Tag tag;
    std::array<std::uint8_t, kV1Size> v1{};
};

// Opens the file (Mode::Write: under its lock), finds the layout, parses the ID3v2 tag and reads
// an ID3v1 tag. A file with a tag but no audio is NotMpeg when its tag walks, Malformed when not;
// MPEG frames inside another format's file are NotMpeg.
Result OpenInspected(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                     safe_write::File* f, Reader* reader, Inspected* file, int* error);

// The fields shown: the ID3v2 tag's, each absent one from an ID3v1 tag.
Fields Shown(const Inspected& file);

// A stretch of the file to change: offset, new bytes, and the old ones there.
struct Change {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes, old;
};

// The change of bytes over old at offset cut to the stretch that differs; false when nothing
// does.
bool Narrowed(std::uint64_t offset, const std::vector<std::uint8_t>& bytes,
              const std::vector<std::uint8_t>& old, Change* change);

// Whether the changes lie in more than one aligned block.
bool Spread(const std::vector<Change>& changes);

// When every change lies in one aligned block, writes it in place as one patch of the stretch
// from the first changed byte to the last (after checking that the file is unchanged):
// *written, and what the write gave. Otherwise nothing written: Ok, or OpenFailed when the
// bytes between cannot be read.
Result WriteInOneBlock(safe_write::File& f, const Reader& reader,
                       const std::vector<Change>& changes, safe_write::FileOps& ops, bool* written,
                       int* systemError);

// Replaces the file (after checking that it is unchanged). A file with other hard links cannot
// be replaced; when apart is given (its ID3v1 change the last), its ID3v2 changes lying in one
// block and its ID3v1 change in another are written in place instead, the ID3v2 tag's first.
Result ReplaceFile(safe_write::File& f, const safe_write::Replacement& replacement,
                   const Reader& reader, const std::vector<Change>* apart, safe_write::FileOps& ops,
                   int* systemError);

} // namespace id3::detail
