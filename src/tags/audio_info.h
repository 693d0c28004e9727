// What a file's audio stream is like, as its reader knows it: plain data for the Audio info
// group of the main window.
#pragma once

#include <cstdint>
#include <string>

struct AudioInfo {
    std::uint64_t fileSize = 0; // bytes
    bool hasDuration = false;   // a broadcast WMA has none
    std::uint64_t duration100ns = 0;
    std::uint32_t bitrate = 0; // bits per second; 0: not known
    int frequency = 0;         // samples per second; 0: not known
    int channels = 0;          // 0: not known
    int bitsPerSample = 0;     // formats that store it (FLAC, PCM, ...); 0: not known
    std::string codec;         // formats other than ASF and MPEG: "FLAC", "Vorbis", "AAC", ...

    // MPEG audio only (the first frame's header), but mode, which another format may also
    // fill; the rest stay empty for WMA.
    bool mpeg = false;
    std::string mode;        // "Stereo", "Joint Stereo", "Dual Channel", "Mono"
    std::string mpegVersion; // "1", "2", "2.5"
    int layer = 0;           // 1, 2 or 3
    bool crc = false;
    bool copyrighted = false;
    bool original = false;
    std::string emphasis; // "None", "50/15 ms", "Reserved", "CCIT J.17"
};
