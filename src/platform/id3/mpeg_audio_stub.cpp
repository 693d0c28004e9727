// Throwaway stand-in until the layout search lands; deleted before merging it.
#include <cstring>
#include <vector>

#include "platform/id3/mpeg_audio.h"

namespace id3::detail {

LayoutResult FindLayout(const ReadAt& read, std::uint64_t fileSize, Layout* layout) {
    *layout = Layout();
    layout->fileSize = fileSize;
    std::uint8_t h[10];
    long long n = read(h, 10, 0);
    if (n < 0)
        return LayoutResult::ReadFailed;
    TagHeader th;
    if (ParseTagHeader(h, static_cast<std::size_t>(n), &th))
        layout->tagEnd = th.total;
    std::uint64_t end = fileSize;
    std::uint8_t t[3];
    if (fileSize >= 128 + layout->tagEnd && read(t, 3, fileSize - 128) == 3 &&
        std::memcmp(t, "TAG", 3) == 0) {
        layout->hasV1 = true;
        end -= 128;
    }
    layout->audioEnd = end;
    std::vector<std::uint8_t> buf(65536 + 8);
    std::uint64_t from = layout->tagEnd;
    if (from >= end)
        return layout->tagEnd ? LayoutResult::NoAudio : LayoutResult::NotMpeg;
    n = read(buf.data(), buf.size(), from);
    if (n < 0)
        return LayoutResult::ReadFailed;
    for (long long i = 0; i + 4 <= n; ++i) {
        FrameHeader a, b;
        if (!ParseFrameHeader(buf.data() + i, &a))
            continue;
        const std::uint64_t at = from + static_cast<std::uint64_t>(i);
        const std::uint64_t next = at + static_cast<std::uint64_t>(a.frameLength);
        if (next > end)
            continue;
        std::uint8_t nb[4];
        if (next + 4 <= end &&
            (read(nb, 4, next) != 4 || !ParseFrameHeader(nb, &b) || !SameStream(a, b)))
            continue;
        layout->audioStart = at;
        layout->first = a;
        return LayoutResult::Ok;
    }
    return layout->tagEnd ? LayoutResult::NoAudio : LayoutResult::NotMpeg;
}

bool ReadAudioInfo(const ReadAt&, const Layout& layout, AudioInfo* info) {
    const FrameHeader& h = layout.first;
    info->sampleRate = h.sampleRate;
    info->channels = h.channelMode == 3 ? 1 : 2;
    info->bitrate = static_cast<std::uint32_t>(h.bitrateKbps) * 1000;
    info->layer = h.layer;
    info->mpegVersion = h.version == 10 ? "MPEG-1" : h.version == 20 ? "MPEG-2" : "MPEG-2.5";
    const std::uint64_t bytes = layout.audioEnd - layout.audioStart;
    info->duration100ns = bytes * 8 * 10000000 / info->bitrate;
    info->frames = 1;
    info->mode = "Mono";
    info->emphasis = "None";
    return true;
}

} // namespace id3::detail
