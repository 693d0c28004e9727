#include "filelist/audio_info_text.h"

#include <string>

namespace {

const char* YesNo(bool value) {
    return value ? "Yes" : "No";
}

// Whole seconds (the fraction dropped), minutes not wrapped into hours.
std::string MinutesAndSeconds(std::uint64_t duration100ns) {
    const std::uint64_t seconds = duration100ns / 10'000'000;
    std::string ss = std::to_string(seconds % 60);
    if (ss.size() < 2)
        ss.insert(0, "0");
    return std::to_string(seconds / 60) + ":" + ss;
}

std::string ChannelMode(int channels) {
    if (channels == 1)
        return "Mono";
    if (channels == 2)
        return "Stereo";
    return std::string();
}

} // namespace

std::string WithThousandsSeparators(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

AudioInfoTexts FormatAudioInfo(const std::optional<AudioInfo>& audio) {
    AudioInfoTexts t;
    if (!audio)
        return t;
    const AudioInfo& a = *audio;
    t.size = WithThousandsSeparators(a.fileSize);
    if (a.hasDuration)
        t.length = MinutesAndSeconds(a.duration100ns);
    if (a.bitrate != 0)
        t.bitrate = std::to_string((a.bitrate + 500) / 1000) + " kb/s";
    if (a.frequency != 0)
        t.frequency = std::to_string(a.frequency) + " Hz";
    // A format may name its mode itself ("Joint Stereo", "5.1"); else the channel count does.
    t.mode = a.mpeg || !a.mode.empty() ? a.mode : ChannelMode(a.channels);
    if (a.mpeg) {
        t.mpeg = "MPEG " + a.mpegVersion + " Layer " + std::to_string(a.layer);
        t.crc = YesNo(a.crc);
        t.emphasis = a.emphasis;
        t.copyrighted = YesNo(a.copyrighted);
        t.original = YesNo(a.original);
    } else if (!a.codec.empty()) {
        t.mpeg = a.codec;
        if (a.bitsPerSample != 0)
            t.mpeg += ", " + std::to_string(a.bitsPerSample) + " bits";
    }
    return t;
}
