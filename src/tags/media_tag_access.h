// Reading and writing one named attribute of a media file's tags per call. A Windows Media file
// (ASF) goes through the ASF editor, MPEG audio (ID3 tags) through the MP3 layer; which one is
// decided by the file's content, not by its name. On an MP3 the attribute names mean its ID3
// fields: "Title", "Author", "WM/AlbumTitle", "WM/Year", "Description", "WM/Track" and
// "WM/TrackNumber" (one TRCK frame, as written: "3/12"), "WM/Genre" (a numeric genre "17" or
// "(17)" reads as its name in kGenreTable), "Duration" and "Bitrate" (computed, as for ASF);
// other names are absent and cannot be written (Unsupported). A file of neither kind is NotAsf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/asf/metadata_editor.h"

// The text form of a typed value; type is an asf::Type code. Unknown types and binary values
// give "".
std::string AttributeValueToText(int type, const std::uint8_t* data, std::size_t length);

// The reading and writing behind GetAttributeText and SetAttributeText, with the editor's
// result for callers that report failures (the command-line tool). text receives what
// GetAttributeText returns: "" unless the result is Ok. systemError, when given, receives the
// errno of a failed system call (0 if none).
asf::Result ReadAttributeText(const std::string& path, const std::string& name, std::string* text,
                              int* systemError = nullptr);
// One attribute of a file the editor has open, as ReadAttributeText reads it ("" unless Ok).
asf::Result ReadOpenAttributeText(asf::MetadataEditor& editor, std::u16string_view name,
                                  std::string* text);
// reason, when given, receives the failure's text for messages: TagResultText's, or an MP3
// refusal's own ("the file's ID3v2.2/2.3 tag holds a year of four digits only").
asf::Result WriteAttributeText(const std::string& path, const std::string& name,
                               const std::string& value, int* systemError = nullptr,
                               const char** reason = nullptr);
// The track number of a file the editor has open, as GetTrack reads it.
asf::Result ReadOpenTrackText(asf::MetadataEditor& editor, std::string* text);
// Several attributes as strings in one write of the header: all of them or none.
asf::Result WriteAttributeTexts(const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& values,
                                int* systemError = nullptr, const char** reason = nullptr);

// The track number: "WM/TrackNumber" (1-based, what other players and taggers read and write)
// when the file has it, otherwise the legacy 0-based "WM/Track". A write sets both.
inline constexpr char kTrackNumberAttribute[] = "WM/TrackNumber";
inline constexpr char kLegacyTrackAttribute[] = "WM/Track";

// The tag fields an MP3 (MPEG audio) file has, as (attribute name, text) in kTagFields order
// (not the computed Duration and Bitrate), from one read; NotAsf when the content is not MPEG
// audio.
asf::Result ReadMpegTexts(const std::string& path,
                          std::vector<std::pair<std::string, std::string>>* values,
                          int* systemError = nullptr);

// A result's description for messages, worded for either format.
const char* TagResultText(asf::Result result);

// Why the last SetAttributeText of this thread failed, for the message that names the files a
// command could not write; "" when it succeeded.
const std::string& LastTagWriteError();
// The text LastTagWriteError() gives for a write that failed with the result: the reason (as
// TagResultText words it), and the system's when systemError is not 0.
std::string TagWriteErrorText(asf::Result result, int systemError);

// Every call is one complete open-to-close cycle on the file. Paths and texts are UTF-8 (paths
// may hold any bytes). A failed open or an absent attribute reads as ""; a failed write changes
// nothing.
class CMediaTagAccess {
public:
    virtual ~CMediaTagAccess() = default;

    std::string GetAttributeText(const std::string& path, const std::string& name);
    void SetAttributeText(const std::string& path, const std::string& name,
                          const std::string& value);

    std::string GetTitle(const std::string& path) { return GetAttributeText(path, "Title"); }
    std::string GetArtist(const std::string& path) { return GetAttributeText(path, "Author"); }
    std::string GetAlbum(const std::string& path) {
        return GetAttributeText(path, "WM/AlbumTitle");
    }
    std::string GetYear(const std::string& path) { return GetAttributeText(path, "WM/Year"); }
    std::string GetComment(const std::string& path) {
        return GetAttributeText(path, "Description");
    }
    std::string GetTrack(const std::string& path);
    std::string GetGenre(const std::string& path) { return GetAttributeText(path, "WM/Genre"); }
    std::string GetDuration(const std::string& path) { return GetAttributeText(path, "Duration"); }
    std::string GetBitrate(const std::string& path) { return GetAttributeText(path, "Bitrate"); }

    void SetTitle(const std::string& path, const std::string& v) {
        SetAttributeText(path, "Title", v);
    }
    void SetArtist(const std::string& path, const std::string& v) {
        SetAttributeText(path, "Author", v);
    }
    void SetAlbum(const std::string& path, const std::string& v) {
        SetAttributeText(path, "WM/AlbumTitle", v);
    }
    void SetYear(const std::string& path, const std::string& v) {
        SetAttributeText(path, "WM/Year", v);
    }
    void SetComment(const std::string& path, const std::string& v) {
        SetAttributeText(path, "Description", v);
    }
    void SetTrack(const std::string& path, const std::string& v);
    void SetGenre(const std::string& path, const std::string& v) {
        SetAttributeText(path, "WM/Genre", v);
    }
};

// The tag fields: the attribute behind each and its accessor functions, in the order of the
// file list's columns. Length and Bitrate are read only (no setter). A field's part in naming
// rules is naming/tag_format.h (kRuleFields); where it shows in the main window is
// app/window_tag_fields.h.
struct TagField {
    const char* field; // also the heading of its file-list column
    const char* attribute;
    std::string (CMediaTagAccess::*getter)(const std::string& path);
    void (CMediaTagAccess::*setter)(const std::string& path, const std::string& value); // or null
};

inline constexpr TagField kTagFields[] = {
    {"Title", "Title", &CMediaTagAccess::GetTitle, &CMediaTagAccess::SetTitle},
    {"Artist", "Author", &CMediaTagAccess::GetArtist, &CMediaTagAccess::SetArtist},
    {"Album", "WM/AlbumTitle", &CMediaTagAccess::GetAlbum, &CMediaTagAccess::SetAlbum},
    {"Year", "WM/Year", &CMediaTagAccess::GetYear, &CMediaTagAccess::SetYear},
    {"Comment", "Description", &CMediaTagAccess::GetComment, &CMediaTagAccess::SetComment},
    {"Track", "WM/Track", &CMediaTagAccess::GetTrack, &CMediaTagAccess::SetTrack},
    {"Genre", "WM/Genre", &CMediaTagAccess::GetGenre, &CMediaTagAccess::SetGenre},
    {"Length", "Duration", &CMediaTagAccess::GetDuration, nullptr},
    {"Bitrate", "Bitrate", &CMediaTagAccess::GetBitrate, nullptr},
};
inline constexpr int kTagFieldCount = static_cast<int>(std::size(kTagFields));

// The row of kTagFields for a field name; a name that is not there fails to compile where the
// row is a constant.
constexpr const TagField& TagFieldNamed(std::string_view name) {
    for (const TagField& row : kTagFields) {
        if (name == row.field)
            return row;
    }
    throw "no tag field of that name";
}
