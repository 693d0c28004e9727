// What a lookup asks the service: the search for a release and the fetch of one release, as the
// service's web API (ws/2, JSON) takes them.
#pragma once

#include <string>
#include <string_view>

namespace lookup {

// The service the lookup asks unless told otherwise (see server_setting.h).
inline constexpr char kDefaultServer[] = "https://musicbrainz.org";

// A selected file as the lookup sees it: its path and the texts of its fields.
struct FileTags {
    std::string path{};
    std::string title{}, artist{}, album{}, year{}, track{}, genre{};
    int lengthMs = -1; // -1: not known
};

struct Query {
    std::string artist;
    std::string album;
};

// The artist and album of a file's tags; where one is empty, the part of the file's folder name
// "Artist - Album" (split at the first " - "; a name without it is the album only).
Query QueryFor(const FileTags& file);

// text with every character that Lucene's query syntax gives a meaning escaped by a backslash:
// + - & | ! ( ) { } [ ] ^ " ~ * ? : \ and /.
std::string LuceneEscaped(std::string_view text);

// artist:"..." AND release:"...", either part left out when its text is empty (both empty: "").
std::string SearchText(const Query& query);

// The bytes of text percent-encoded, all but the unreserved characters of RFC 3986
// (A-Z a-z 0-9 - . _ ~).
std::string PercentEncoded(std::string_view text);

// The server's base URL without the slashes it ends with.
std::string TrimmedServer(std::string_view server);

// {server}/ws/2/release?query=...&fmt=json
std::string SearchUrl(std::string_view server, std::string_view searchText);

// True for an ID of the service's form: 8-4-4-4-12 hexadecimal digits.
bool IsReleaseId(std::string_view id);

// {server}/ws/2/release/{id}?inc=recordings+artist-credits+labels+release-groups+genres&fmt=json
// (id must pass IsReleaseId).
std::string ReleaseUrl(std::string_view server, std::string_view id);

} // namespace lookup
