// What a file format implements to be read and written by the tag layer. One implementation
// per format; the registry (tags/format_registry.h) picks the one whose content a file has.
// Every call is one complete open-to-close cycle on the file, and every call answers
// UnsupportedFormat, having changed nothing, when the content is not of its format: the
// registry then asks the next format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tags/file_details.h"
#include "tags/row_reader.h"
#include "tags/tag_result.h"
#include "tags/tag_snapshot.h"

namespace safe_write {
class FileOps;
}

// Attribute names (the window's: "Title", "Author", ...) with their texts.
using TagTexts = std::vector<std::pair<std::string, std::string>>;

// A format's record of a file's tags for undo; the format that made it reads it back.
struct FormatCapture {
    virtual ~FormatCapture() = default;
};

class FileFormat {
public:
    virtual ~FileFormat() = default;

    // Its name for the snapshot ("ASF", "MP3").
    virtual const char* Name() const = 0;
    // Whether the path's name suggests this format. Only the order in which the registry asks
    // the formats depends on it, so that a file of any known kind costs one open.
    virtual bool NameSuggests(std::string_view path) const = 0;

    // One attribute by the window's name ("" unless Ok; an absent or empty one is NotFound).
    virtual TagResult ReadText(const std::string& path, const std::string& name,
                               std::string* text) = 0;
    // The track number as the window shows it.
    virtual TagResult ReadTrack(const std::string& path, std::string* text) = 0;
    // The texts of kTagFields and the audio details, in one open.
    virtual TagResult ReadRow(const std::string& path, TagRow* row) = 0;
    // Several attributes as texts in one write: all of them or none. ops: the file operations
    // of the write (null: POSIX).
    virtual TagResult WriteTexts(const std::string& path, const TagTexts& values,
                                 safe_write::FileOps* ops) = 0;
    // Every attribute the file holds, in its order.
    virtual TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) = 0;
    // The audio details, and the tag header's when the format has one.
    virtual TagResult ReadDetails(const std::string& path, FileDetails* details) = 0;

    // Undo and Remove Tags: records the window's fields as the file holds them (no lock);
    // puts them back when the file, under the write's lock, still has the stamp expected
    // (else FileChanged, nothing written); removes them in one write.
    virtual TagResult Capture(const std::string& path,
                              std::shared_ptr<const FormatCapture>* capture) = 0;
    virtual TagResult Restore(const std::string& path, const FormatCapture& capture,
                              const FileStamp& expected, safe_write::FileOps* ops) = 0;
    virtual TagResult Remove(const std::string& path, safe_write::FileOps* ops) = 0;
};
