// The form of a WAV or AIFF file: its header, its top-level chunks walked with every size checked
// against the file, and the audio details of its format chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/riff/riff.h"

namespace riff::detail {

// A four-character code as its bytes read big-endian ("fmt " is 0x666D7420).
constexpr std::uint32_t FourCC(const char (&s)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(s[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(s[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(s[2])} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(s[3])};
}

inline constexpr std::uint64_t kFormHeader = 12;
inline constexpr std::uint64_t kChunkHeader = 8;

// Reads through one buffer of the file's first bytes; beyond it, from the file.
class FileReader {
public:
    // False with errno set.
    bool Load(int fd, std::uint64_t fileSize);
    // Exactly size bytes at offset; false with errno set (EIO past the end).
    bool Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const;
    std::uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> head_;
};

struct Chunk {
    std::uint32_t id = 0;
    std::uint64_t at = 0;   // its header's offset
    std::uint32_t size = 0; // its data's bytes, as its header says
    std::uint64_t end = 0;  // after its data and pad byte (a last chunk may lack the pad byte)

    std::uint64_t dataAt() const { return at + kChunkHeader; }
};

struct Form {
    Container container = Container::Wav;
    bool aifc = false;
    std::uint8_t header[kFormHeader] = {};
    std::uint64_t formEnd = 0; // 8 plus the form's size field, at most the file's size
    std::uint64_t fileSize = 0;
    std::vector<Chunk> chunks;
    // What keeps the chunks from walking completely (null: they do); the chunks found before.
    const char* fault = nullptr;
};

// Reads and walks the form. False with errno set when a read fails; *isForm false when the
// file is neither WAV nor AIFF.
bool WalkForm(const FileReader& reader, Form* form, bool* isForm);

// Numbers in the form's byte order.
std::uint32_t Get32(const Form& form, const std::uint8_t* p);
void Put32(const Form& form, std::uint8_t* p, std::uint32_t v);

// The ID3 chunk ("ID3 " or "id3 ") and the RIFF INFO chunk ("LIST" of type "INFO", WAV only):
// the first of each, or null.
const Chunk* FindId3(const Form& form);
const Chunk* FindInfo(const Form& form, const FileReader& reader);
bool IsTagChunk(const Form& form, const FileReader& reader, const Chunk& chunk);

// The audio details from fmt and data (WAV) or COMM and SSND (AIFF); false with errno set when a
// read fails. A file without its format chunk gives only its size.
bool ReadAudio(const FileReader& reader, const Form& form, AudioInfo* info);

// An 80-bit IEEE extended number (AIFF's sample rate) as an integer, 0 when out of range.
int ExtendedToInt(const std::uint8_t* p);

} // namespace riff::detail
