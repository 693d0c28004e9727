// What a file format implements to be read and written by the tag layer. One implementation
// per format; the registry (tags/format_registry.h) picks the one whose content a file has.
// Every call is one complete open-to-close cycle on the file, and every call answers
// UnsupportedFormat, having changed nothing, when the content is not of its format: the
// registry then asks the next format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tags/file_details.h"
#include "tags/picture.h"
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
    // The bytes it holds, for the undo history's memory budget.
    virtual std::size_t Bytes() const = 0;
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

    // Pictures (tags/pictures.h). A format that keeps none leaves these as they are: they
    // answer UnsupportedFormat for a file not of the format (asked through ReadDetails) and
    // Unsupported for one of it. Capture and Restore above keep and put back the pictures too
    // (they lie in the tag region), within the size a format's capture keeps.
    //
    // The pictures in the file's order, reading no picture bytes.
    virtual TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures);
    // The picture at index of that list (NotFound past its end).
    virtual TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture);
    // Replaces the first picture of the same type and description in its place (and drops any
    // further one of them), or adds the picture after the others; every other item kept. The
    // MIME type is the caller's (decided by the content). One write, all or nothing.
    virtual TagResult SetPicture(const std::string& path, const Picture& picture,
                                 safe_write::FileOps* ops);
    // Removes the picture at index, or every picture (kAllPictures); one write.
    virtual TagResult RemovePicture(const std::string& path, std::size_t index,
                                    safe_write::FileOps* ops);
    // Undo of a picture command: records the pictures as the file holds them, for Restore
    // (TooLarge when they exceed what the format keeps for undo). Default: Capture, for a
    // format whose capture holds the pictures.
    virtual TagResult CapturePictures(const std::string& path,
                                      std::shared_ptr<const FormatCapture>* capture) {
        return Capture(path, capture);
    }

private:
    TagResult NoPictures(const std::string& path);
};
