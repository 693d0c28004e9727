// Reading and writing one named attribute of a media file's tags per call. The format is
// decided by the file's content, not by its name (tags/format_registry.h): a Windows Media file
// (ASF) or MPEG audio (ID3 tags). On an MP3 the attribute names mean its ID3 fields: "Title",
// "Author", "WM/AlbumTitle", "WM/Year", "Description", "WM/Track" and "WM/TrackNumber" (one TRCK
// frame, as written: "3/12"), "WM/Genre" (a numeric genre "17" or "(17)" reads as its name in
// kGenreTable), "Duration" and "Bitrate" (computed, as for ASF); other names are absent and
// cannot be written (Unsupported). A file of no known format is UnsupportedFormat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tags/file_details.h"
#include "tags/tag_result.h"

// The text form of a typed value; type is an ASF type code (DWORD 0, STRING 1, BINARY 2, BOOL
// 3, QWORD 4, WORD 5, GUID 6). Unknown types and binary values give "".
std::string AttributeValueToText(int type, const std::uint8_t* data, std::size_t length);

// The reading and writing behind GetAttributeText and SetAttributeText, with the result for
// callers that report failures (the command-line tool). text receives what GetAttributeText
// returns: "" unless the result is Ok.
TagResult ReadAttributeText(const std::string& path, const std::string& name, std::string* text);
TagResult WriteAttributeText(const std::string& path, const std::string& name,
                             const std::string& value);
// Several attributes as strings in one write of the tags: all of them or none.
TagResult WriteAttributeTexts(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& values);

// Every attribute the file holds, in its order (an MP3: the fields it has, place "ID3", not the
// computed Duration and Bitrate, then its picture frames as binary items).
TagResult ListAttributes(const std::string& path, std::vector<ListedAttribute>* attributes);
// The audio details, and a Windows Media file's header layout.
TagResult ReadFileDetails(const std::string& path, FileDetails* details);

// Whether a text is well-formed UTF-8, which every format stores exactly as given (a malformed
// byte would become U+FFFD).
bool IsValidTagText(std::string_view text);

// The track number: "WM/TrackNumber" (1-based, what other players and taggers read and write)
// when the file has it, otherwise the legacy 0-based "WM/Track". A write sets both.
inline constexpr char kTrackNumberAttribute[] = "WM/TrackNumber";
inline constexpr char kLegacyTrackAttribute[] = "WM/Track";

// Every call is one complete open-to-close cycle on the file. Paths and texts are UTF-8 (paths
// may hold any bytes). A failed open or an absent attribute reads as ""; a failed write changes
// nothing and says why (TagResult::Error(), for the message that names the files a command
// could not write).
class CMediaTagAccess {
public:
    virtual ~CMediaTagAccess() = default;

    std::string GetAttributeText(const std::string& path, const std::string& name);
    TagResult SetAttributeText(const std::string& path, const std::string& name,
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

    TagResult SetTitle(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "Title", v);
    }
    TagResult SetArtist(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "Author", v);
    }
    TagResult SetAlbum(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "WM/AlbumTitle", v);
    }
    TagResult SetYear(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "WM/Year", v);
    }
    TagResult SetComment(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "Description", v);
    }
    TagResult SetTrack(const std::string& path, const std::string& v);
    TagResult SetGenre(const std::string& path, const std::string& v) {
        return SetAttributeText(path, "WM/Genre", v);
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
    TagResult (CMediaTagAccess::*setter)(const std::string& path,
                                         const std::string& value); // or null
    // No setter. Said apart from the setter because comparing a member pointer with null is
    // not a constant expression for GCC with -fsanitize=undefined, and field counts are.
    bool readOnly = false;
};

inline constexpr TagField kTagFields[] = {
    {"Title", "Title", &CMediaTagAccess::GetTitle, &CMediaTagAccess::SetTitle},
    {"Artist", "Author", &CMediaTagAccess::GetArtist, &CMediaTagAccess::SetArtist},
    {"Album", "WM/AlbumTitle", &CMediaTagAccess::GetAlbum, &CMediaTagAccess::SetAlbum},
    {"Year", "WM/Year", &CMediaTagAccess::GetYear, &CMediaTagAccess::SetYear},
    {"Comment", "Description", &CMediaTagAccess::GetComment, &CMediaTagAccess::SetComment},
    {"Track", "WM/Track", &CMediaTagAccess::GetTrack, &CMediaTagAccess::SetTrack},
    {"Genre", "WM/Genre", &CMediaTagAccess::GetGenre, &CMediaTagAccess::SetGenre},
    {"Length", "Duration", &CMediaTagAccess::GetDuration, nullptr, true},
    {"Bitrate", "Bitrate", &CMediaTagAccess::GetBitrate, nullptr, true},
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
