#include "platform/riff/riff_chunks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/fs/safe_write.h"

namespace riff::detail {

namespace {

// The first bytes of a file, read at once: the header and the chunks before the audio data.
constexpr std::size_t kHeadRead = 65536;

constexpr std::uint32_t kRiff = FourCC("RIFF"), kWave = FourCC("WAVE"), kFormId = FourCC("FORM"),
                        kAiff = FourCC("AIFF"), kAifc = FourCC("AIFC"), kList = FourCC("LIST"),
                        kInfo = FourCC("INFO");

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint16_t Get16(const Form& form, const std::uint8_t* p) {
    return form.container == Container::Aiff ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                                             : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

// Printable ASCII, as chunk identifiers are.
bool ValidId(std::uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

struct Codec {
    std::uint16_t tag;
    const char* name;
};

// WAVE format tags.
constexpr Codec kWaveCodecs[] = {
    {0x0001, "PCM"},    {0x0002, "MS ADPCM"},  {0x0003, "IEEE float"}, {0x0006, "A-law"},
    {0x0007, "mu-law"}, {0x0011, "IMA ADPCM"}, {0x0031, "GSM 6.10"},   {0x0050, "MPEG"},
    {0x0055, "MP3"},    {0x00FF, "AAC"},       {0x0161, "WMA"},        {0x2000, "AC-3"},
    {0xF1AC, "FLAC"},
};
constexpr std::uint16_t kExtensible = 0xFFFE;

const char* WaveCodec(std::uint16_t tag) {
    for (const Codec& c : kWaveCodecs)
        if (c.tag == tag)
            return c.name;
    return "";
}

std::uint64_t Duration100ns(std::uint64_t units, std::uint64_t perSecond) {
    if (perSecond == 0)
        return 0;
    return static_cast<std::uint64_t>(static_cast<long double>(units) * 10000000.0L /
                                      static_cast<long double>(perSecond));
}

// A chunk's data bytes that the file holds.
std::uint64_t HeldSize(const Form& form, const Chunk& c) {
    return std::min<std::uint64_t>(c.size, form.fileSize - std::min(form.fileSize, c.dataAt()));
}

bool ReadWave(const FileReader& reader, const Form& form, AudioInfo* info) {
    const auto fmt = std::find_if(form.chunks.begin(), form.chunks.end(),
                                  [](const Chunk& c) { return c.id == FourCC("fmt "); });
    if (fmt == form.chunks.end() || fmt->size < 16 || HeldSize(form, *fmt) < 16)
        return true;
    std::uint8_t b[40] = {};
    const std::size_t n = fmt->size >= 40 && HeldSize(form, *fmt) >= 40 ? 40 : 16;
    if (!reader.Exact(b, n, fmt->dataAt()))
        return false;
    std::uint16_t tag = Get16(form, b);
    if (tag == kExtensible && n == 40)
        tag = Get16(form, b + 24); // the sub-format's first two bytes
    info->codec = WaveCodec(tag);
    info->channels = Get16(form, b + 2);
    const std::uint32_t rate = Get32(form, b + 4);
    info->sampleRate = rate <= 10000000 ? static_cast<int>(rate) : 0;
    const std::uint32_t byteRate = Get32(form, b + 8);
    info->bitsPerSample = Get16(form, b + 14);
    info->bitrate = byteRate <= 0x1FFFFFFF ? byteRate * 8 : 0;
    const auto data = std::find_if(form.chunks.begin(), form.chunks.end(),
                                   [](const Chunk& c) { return c.id == FourCC("data"); });
    if (data == form.chunks.end())
        return true;
    info->duration100ns = Duration100ns(HeldSize(form, *data), byteRate);
    // A compressed stream without a byte rate: its length from the fact chunk's sample count.
    const auto fact = std::find_if(form.chunks.begin(), form.chunks.end(),
                                   [](const Chunk& c) { return c.id == FourCC("fact"); });
    if (byteRate == 0 && rate != 0 && fact != form.chunks.end() && HeldSize(form, *fact) >= 4) {
        std::uint8_t f[4];
        if (!reader.Exact(f, sizeof f, fact->dataAt()))
            return false;
        const std::uint32_t samples = Get32(form, f);
        info->duration100ns = Duration100ns(samples, rate);
        if (samples != 0) {
            const long double bits = static_cast<long double>(HeldSize(form, *data)) * 8.0L *
                                     static_cast<long double>(rate) / samples;
            info->bitrate = bits < 4294967295.0L ? static_cast<std::uint32_t>(bits) : 0;
        }
    }
    return true;
}

// AIFC compression types that are plain samples.
const char* AifcCodec(std::uint32_t type) {
    if (type == FourCC("NONE") || type == FourCC("sowt") || type == FourCC("twos") ||
        type == FourCC("raw "))
        return "PCM";
    if (type == FourCC("fl32") || type == FourCC("FL32") || type == FourCC("fl64") ||
        type == FourCC("FL64"))
        return "IEEE float";
    return nullptr;
}

bool ReadAiff(const FileReader& reader, const Form& form, AudioInfo* info) {
    const auto comm = std::find_if(form.chunks.begin(), form.chunks.end(),
                                   [](const Chunk& c) { return c.id == FourCC("COMM"); });
    if (comm == form.chunks.end() || comm->size < 18 || HeldSize(form, *comm) < 18)
        return true;
    std::uint8_t b[22 + 256] = {};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
        sizeof b, std::min<std::uint64_t>(comm->size, HeldSize(form, *comm))));
    if (!reader.Exact(b, n, comm->dataAt()))
        return false;
    info->channels = Get16(form, b);
    const std::uint32_t frames = Get32(form, b + 2);
    info->bitsPerSample = Get16(form, b + 6);
    info->sampleRate = ExtendedToInt(b + 8);
    info->codec = "PCM";
    bool plain = true;
    if (form.aifc && n >= 22) {
        const std::uint32_t type = BigEndian32(b + 18);
        const char* known = AifcCodec(type);
        plain = known != nullptr && std::strcmp(known, "PCM") == 0;
        if (known != nullptr) {
            info->codec = known;
        } else if (n > 22 && b[22] > 0 && 23u + b[22] <= n) {
            info->codec.assign(reinterpret_cast<const char*>(b + 23), b[22]);
        } else {
            info->codec.assign(reinterpret_cast<const char*>(b + 18), 4);
        }
    }
    info->duration100ns = Duration100ns(frames, static_cast<std::uint64_t>(info->sampleRate));
    const std::uint64_t pcmRate = std::uint64_t(info->sampleRate) *
                                  static_cast<std::uint64_t>(info->channels) *
                                  static_cast<std::uint64_t>(info->bitsPerSample);
    if (plain || info->codec == "IEEE float") {
        info->bitrate = pcmRate <= 0xFFFFFFFF ? static_cast<std::uint32_t>(pcmRate) : 0;
    } else {
        const auto ssnd = std::find_if(form.chunks.begin(), form.chunks.end(),
                                       [](const Chunk& c) { return c.id == FourCC("SSND"); });
        if (ssnd != form.chunks.end() && info->duration100ns > 0) {
            const long double bits = static_cast<long double>(HeldSize(form, *ssnd)) * 8.0L;
            const long double rate =
                bits * 10000000.0L / static_cast<long double>(info->duration100ns);
            info->bitrate = rate < 4294967295.0L ? static_cast<std::uint32_t>(rate) : 0;
        }
    }
    return true;
}

} // namespace

bool FileReader::Load(int fd, std::uint64_t fileSize) {
    fd_ = fd;
    size_ = fileSize;
    return safe_write::ReadHead(fd_, fileSize, kHeadRead, &head_);
}

bool FileReader::Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
    if (size == 0)
        return true;
    if (offset <= head_.size() && size <= head_.size() - offset) {
        std::memcpy(data, head_.data() + offset, size);
        return true;
    }
    const ssize_t n = safe_write::ReadFull(fd_, data, size, static_cast<off_t>(offset));
    if (n == static_cast<ssize_t>(size))
        return true;
    if (n >= 0)
        errno = EIO;
    return false;
}

std::uint32_t Get32(const Form& form, const std::uint8_t* p) {
    if (form.container == Container::Aiff)
        return BigEndian32(p);
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

void Put32(const Form& form, std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        const int shift = form.container == Container::Aiff ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<std::uint8_t>(v >> shift);
    }
}

bool WalkForm(const FileReader& reader, Form* form, bool* isForm) {
    *form = Form();
    *isForm = false;
    form->fileSize = reader.size();
    if (form->fileSize < kFormHeader)
        return true;
    if (!reader.Exact(form->header, kFormHeader, 0))
        return false;
    const std::uint32_t magic = BigEndian32(form->header);
    const std::uint32_t type = BigEndian32(form->header + 8);
    if (magic == kRiff && type == kWave) {
        form->container = Container::Wav;
    } else if (magic == kFormId && (type == kAiff || type == kAifc)) {
        form->container = Container::Aiff;
        form->aifc = type == kAifc;
    } else {
        return true;
    }
    *isForm = true;
    const std::uint64_t declared = 8 + std::uint64_t{Get32(*form, form->header + 4)};
    form->formEnd = std::min(declared, form->fileSize);
    if (declared > form->fileSize)
        form->fault = "the file ends before its last chunk";
    std::uint64_t at = kFormHeader;
    while (at + kChunkHeader <= form->formEnd) {
        std::uint8_t h[kChunkHeader];
        if (!reader.Exact(h, sizeof h, at))
            return false;
        Chunk c;
        c.id = BigEndian32(h);
        c.at = at;
        c.size = Get32(*form, h + 4);
        if (!ValidId(c.id)) {
            form->fault = "a chunk has an invalid identifier";
            return true;
        }
        const std::uint64_t dataEnd = c.dataAt() + c.size;
        c.end = std::min(dataEnd + (c.size & 1), form->formEnd);
        form->chunks.push_back(c);
        if (dataEnd > form->formEnd) {
            form->fault = dataEnd > form->fileSize ? "a chunk runs past the end of the file"
                                                   : "a chunk runs past the end of its form";
            return true;
        }
        at = c.end;
    }
    if (at != form->formEnd && form->fault == nullptr)
        form->fault = "the chunks do not fill the form";
    return true;
}

const Chunk* FindId3(const Form& form) {
    for (const Chunk& c : form.chunks)
        if (c.id == FourCC("ID3 ") || c.id == FourCC("id3 "))
            return &c;
    return nullptr;
}

bool IsTagChunk(const Form& form, const FileReader& reader, const Chunk& chunk) {
    if (chunk.id == FourCC("ID3 ") || chunk.id == FourCC("id3 "))
        return true;
    std::uint8_t type[4];
    return form.container == Container::Wav && chunk.id == kList && chunk.size >= 4 &&
           chunk.dataAt() + 4 <= form.fileSize && reader.Exact(type, 4, chunk.dataAt()) &&
           BigEndian32(type) == kInfo;
}

const Chunk* FindInfo(const Form& form, const FileReader& reader) {
    for (const Chunk& c : form.chunks)
        if (c.id == kList && IsTagChunk(form, reader, c))
            return &c;
    return nullptr;
}

bool ReadAudio(const FileReader& reader, const Form& form, AudioInfo* info) {
    *info = AudioInfo();
    info->container = form.container;
    info->fileSize = form.fileSize;
    return form.container == Container::Wav ? ReadWave(reader, form, info)
                                            : ReadAiff(reader, form, info);
}

int ExtendedToInt(const std::uint8_t* p) {
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383 - 63;
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | p[i];
    if ((p[0] & 0x80) != 0 || mantissa == 0)
        return 0;
    const long double v = std::ldexp(static_cast<long double>(mantissa), exponent);
    return v >= 1.0L && v <= 10000000.0L ? static_cast<int>(std::lround(v)) : 0;
}

} // namespace riff::detail
