// The texts of the main window's Audio info group for a file's audio details.
#pragma once

#include <optional>
#include <string>

#include "tags/audio_info.h"

struct AudioInfoTexts {
    std::string size;        // "1,234,567" (bytes)
    std::string length;      // "3:28" (minutes and seconds)
    std::string bitrate;     // "128 kb/s"
    std::string frequency;   // "44100 Hz"
    std::string mode;        // "Stereo", "Joint Stereo", "Dual Channel", "Mono"
    std::string mpeg;        // "MPEG 1 Layer 3"; another codec's name: "FLAC, 16 bits"
    std::string crc;         // "Yes" / "No"; MPEG audio only
    std::string emphasis;    // MPEG audio only
    std::string copyrighted; // "Yes" / "No"; MPEG audio only
    std::string original;    // "Yes" / "No"; MPEG audio only
};

// All empty without audio details (no row, an unreadable file). A value the reader does not
// know (a bit rate or frequency of 0, a broadcast WMA's length) stays empty; a WMA's mode comes
// from its channel count.
AudioInfoTexts FormatAudioInfo(const std::optional<AudioInfo>& audio);

// A count with a comma between each group of three digits: "1,234,567".
std::string WithThousandsSeparators(std::uint64_t value);
