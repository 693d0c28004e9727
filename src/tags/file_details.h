// What the tag layer tells of a file beyond single attributes: every attribute it holds, for
// listing, and its audio and header details.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tags/audio_info.h"

// One attribute as the file stores it.
struct ListedAttribute {
    enum class Kind { Text, Number, Bool, Bytes };

    std::string place; // where the format keeps it: "Content Description", "ID3", ...
    unsigned stream = 0;
    std::optional<unsigned> language; // for a place that stores one (the Metadata Library)
    std::string name;                 // UTF-8
    std::string type;                 // the stored type's name: "STRING", "DWORD", ...
    Kind kind = Kind::Text;
    std::string text;                // the value as text ("" for Bytes, or a number cut short)
    std::vector<std::uint8_t> bytes; // Bytes: the value as stored
};

// The layout of a tag header kept at the start of the file (a Windows Media file's).
struct TagHeaderDetails {
    std::uint64_t size = 0;           // bytes
    std::uint64_t padding = 0;        // bytes of padding inside it
    std::uint64_t storedFileSize = 0; // the file size the header states
    bool broadcast = false;
    bool digitalSignature = false;
};

struct FileDetails {
    AudioInfo audio;
    std::optional<TagHeaderDetails> header; // formats with such a header
};
