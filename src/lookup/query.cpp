#include "lookup/query.h"

#include "platform/text/path_parts.h"

namespace lookup {

Query QueryFor(const FileTags& file) {
    Query query{file.artist, file.album};
    if (!query.artist.empty() && !query.album.empty())
        return query;
    std::string folder = text::FolderPart(file.path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string name = text::NamePart(folder);
    const std::size_t dash = name.find(" - ");
    const std::string folderArtist = dash == std::string::npos ? "" : name.substr(0, dash);
    const std::string folderAlbum = dash == std::string::npos ? name : name.substr(dash + 3);
    if (query.artist.empty())
        query.artist = folderArtist;
    if (query.album.empty())
        query.album = folderAlbum;
    return query;
}

std::string LuceneEscaped(std::string_view text) {
    static constexpr std::string_view kSpecial = "+-&|!(){}[]^\"~*?:\\/";
    std::string out;
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string SearchText(const Query& query) {
    std::string out;
    const auto add = [&](const char* field, const std::string& value) {
        if (value.empty())
            return;
        if (!out.empty())
            out += " AND ";
        out += std::string(field) + ":\"" + LuceneEscaped(value) + "\"";
    };
    add("artist", query.artist);
    add("release", query.album);
    return out;
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

std::string TrimmedServer(std::string_view server) {
    while (!server.empty() && server.back() == '/')
        server.remove_suffix(1);
    return std::string(server);
}

std::string SearchUrl(std::string_view server, std::string_view searchText) {
    return TrimmedServer(server) + "/ws/2/release?query=" + PercentEncoded(searchText) +
           "&fmt=json";
}

bool IsReleaseId(std::string_view id) {
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

std::string ReleaseUrl(std::string_view server, std::string_view id) {
    return TrimmedServer(server) + "/ws/2/release/" + std::string(id) +
           "?inc=recordings+artist-credits+labels+release-groups+genres&fmt=json";
}

} // namespace lookup
