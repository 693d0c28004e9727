// The FLAC stream's metadata blocks found, and its audio properties from STREAMINFO.
#include <cerrno>

#include "platform/xiph/xiph_detail.h"

namespace xiph::detail {

namespace {

// The size of an ID3v2 tag at offset (0 when there is none there).
bool Id3v2Size(const Reader& reader, std::uint64_t offset, std::uint64_t* size) {
    *size = 0;
    std::uint8_t h[10];
    if (offset > reader.size() || reader.size() - offset < sizeof h)
        return true;
    if (!reader.Exact(h, sizeof h, offset))
        return false;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF)
        return true;
    for (int i = 6; i < 10; ++i)
        if (h[i] & 0x80)
            return true;
    const std::uint64_t body =
        std::uint64_t{h[6]} << 21 | std::uint64_t{h[7]} << 14 | std::uint64_t{h[8]} << 7 | h[9];
    *size = 10 + body + ((h[5] & 0x10) ? 10 : 0);
    return true;
}

} // namespace

Outcome ParseFlacBlocks(const Reader& reader, std::uint64_t metaStart, FlacLayout* layout) {
    std::uint8_t magic[4];
    if (reader.size() < metaStart + 4)
        return Fail(Result::NotThisContainer, "");
    if (!reader.Exact(magic, 4, metaStart))
        return ReadFailed();
    if (magic[0] != 'f' || magic[1] != 'L' || magic[2] != 'a' || magic[3] != 'C')
        return Fail(Result::NotThisContainer, "");
    FlacLayout out;
    out.metaStart = metaStart;
    std::uint64_t at = metaStart + 4;
    for (bool last = false; !last;) {
        std::uint8_t h[4];
        if (reader.size() - at < 4)
            return Fail(Result::Malformed, "the FLAC metadata blocks end before the audio");
        if (!reader.Exact(h, 4, at))
            return ReadFailed();
        FlacBlock block;
        block.type = h[0] & 0x7F;
        block.last = (h[0] & 0x80) != 0;
        block.offset = at;
        block.length = Be(h + 1, 3);
        last = block.last;
        if (block.type == 127)
            return Fail(Result::Malformed, "a FLAC metadata block has an invalid type");
        if (block.end() > reader.size())
            return Fail(Result::Malformed, "a FLAC metadata block runs past the end of the file");
        if (out.blocks.empty() && (block.type != kStreamInfo || block.length != 34))
            return Fail(Result::Malformed, "the FLAC stream does not begin with its STREAMINFO");
        if (!out.blocks.empty() && block.type == kStreamInfo)
            return Fail(Result::Malformed, "the FLAC stream has a second STREAMINFO block");
        if (block.type == kVorbisComment) {
            if (out.comment >= 0)
                return Fail(Result::Malformed, "the FLAC stream has two comment blocks");
            out.comment = static_cast<int>(out.blocks.size());
        }
        out.blocks.push_back(block);
        at = block.end();
    }
    if (!reader.Exact(out.streamInfo, sizeof out.streamInfo, out.blocks.front().offset + 4))
        return ReadFailed();
    out.audioStart = at;
    // The region a write changes: the comment block (or STREAMINFO) and the padding after it.
    std::size_t i = out.comment >= 0 ? static_cast<std::size_t>(out.comment) : 0;
    out.regionEnd = out.blocks[i].end();
    while (++i < out.blocks.size() && out.blocks[i].type == kPadding)
        out.regionEnd = out.blocks[i].end();
    *layout = std::move(out);
    return {};
}

Outcome ParseFlac(const Reader& reader, FlacLayout* layout) {
    std::uint64_t metaStart = 0, size = 0;
    // One ID3v2 tag after another may stand in front.
    for (int tags = 0; tags < 4; ++tags) {
        if (!Id3v2Size(reader, metaStart, &size))
            return ReadFailed();
        if (size == 0)
            break;
        metaStart += size;
    }
    return ParseFlacBlocks(reader, metaStart, layout);
}

void StreamInfoAudio(const std::uint8_t* info, Audio* audio) {
    // Bytes 10-17: sample rate (20 bits), channels - 1 (3), bits per sample - 1 (5), total
    // samples (36).
    const std::uint64_t bits = std::uint64_t{Be(info + 10, 4)} << 32 | Be(info + 14, 4);
    audio->codec = "FLAC";
    audio->sampleRate = static_cast<int>(bits >> 44);
    audio->channels = static_cast<int>((bits >> 41) & 7) + 1;
    audio->bitsPerSample = static_cast<int>((bits >> 36) & 31) + 1;
    const std::uint64_t samples = bits & ((std::uint64_t{1} << 36) - 1);
    audio->duration100ns =
        audio->sampleRate > 0
            ? samples * 10000000u / static_cast<unsigned>(audio->sampleRate) // < 2^60
            : 0;
}

} // namespace xiph::detail
