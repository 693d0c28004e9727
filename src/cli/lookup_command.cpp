#include "cli/lookup_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_text.h"
#include "lookup/client.h"
#include "lookup/matching.h"
#include "lookup/query.h"
#include "lookup/server_setting.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

const char kLookupSynopsis[] = "lookup [--server URL] [--json] [--release ID] FILE...";

const char kLookupHelp[] =
    R"(  lookup [--server URL] [--json] [--release ID] FILE...
                           ask MusicBrainz about the album of FILEs, writing nothing.
                           Without --release: the releases found for the first file's
                           artist and album (or its folder's name "Artist - Album"), one
                           line each, best first: score, ID, title, artist, date,
                           country, tracks, format. With --release: "release", ID, title,
                           artist; a line "matched by", "number" or "length and title";
                           then per file its path and track ("disc-position", or
                           "unmatched") and a line per field (Title, Artist, Album, Year,
                           Track, Genre): name, old text, new text, "changed" or "same".
                           --server: the server's URL (without it the one in
                           $TAGWRIGHT_MUSICBRAINZ_URL, else the window's setting, else
                           https://musicbrainz.org)
)";

namespace {

constexpr int kFailed = 1;

int Failed(const std::string& what) {
    std::fprintf(stderr, "tagwright-tag: lookup: %s\n", what.c_str());
    return kFailed;
}

const std::string& FieldText(const TagRow& row, const char* field) {
    return row.texts[static_cast<std::size_t>(&TagFieldNamed(field) - kTagFields)];
}

// The files' paths and texts; false (with a message) when one cannot be read.
bool ReadFiles(const std::vector<std::string>& paths, std::vector<lookup::FileTags>& files) {
    std::string unread;
    for (const std::string& path : paths) {
        TagRow row;
        if (!ReadTagRow(path, &row).Ok()) {
            unread += "\n  " + CliOneLine(path);
            continue;
        }
        lookup::FileTags file{path,
                              FieldText(row, "Title"),
                              FieldText(row, "Artist"),
                              FieldText(row, "Album"),
                              FieldText(row, "Year"),
                              FieldText(row, "Track"),
                              FieldText(row, "Genre")};
        if (row.audio && row.audio->hasDuration)
            file.lengthMs = static_cast<int>(row.audio->duration100ns / 10'000);
        files.push_back(std::move(file));
    }
    if (unread.empty())
        return true;
    Failed("these files could not be read:" + unread);
    return false;
}

std::string Tabbed(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? "\t" : "") + CliOneLine(cells[i]);
    return line + "\n";
}

void PrintCandidates(const std::string& searchText, const std::vector<lookup::Candidate>& found,
                     bool json) {
    std::string out;
    if (json) {
        out = "{\"query\": " + CliJsonString(searchText) + ", \"candidates\": [";
        for (std::size_t i = 0; i < found.size(); ++i) {
            const lookup::Candidate& c = found[i];
            out += std::string(i ? ",\n  " : "\n  ") + "{\"id\": " + CliJsonString(c.id) +
                   ", \"score\": " + std::to_string(c.score) +
                   ", \"title\": " + CliJsonString(c.title) +
                   ", \"artist\": " + CliJsonString(c.artist) +
                   ", \"date\": " + CliJsonString(c.date) +
                   ", \"country\": " + CliJsonString(c.country) +
                   ", \"trackCount\": " + std::to_string(c.trackCount) +
                   ", \"format\": " + CliJsonString(c.format) + "}";
        }
        out += found.empty() ? "]}\n" : "\n]}\n";
    } else {
        for (const lookup::Candidate& c : found)
            out += Tabbed({std::to_string(c.score), c.id, c.title, c.artist, c.date, c.country,
                           std::to_string(c.trackCount), c.format});
        if (found.empty())
            std::fprintf(stderr, "tagwright-tag: lookup: no release found for %s\n",
                         CliOneLine(searchText).c_str());
    }
    std::fputs(out.c_str(), stdout);
}

const char* MatchedByText(lookup::MatchedBy by) {
    return by == lookup::MatchedBy::Number ? "number" : "length and title";
}

void PrintProposals(const std::vector<lookup::FileTags>& files, const lookup::Release& release,
                    const lookup::MatchResult& match, bool json) {
    std::string out;
    if (json) {
        out = "{\"release\": {\"id\": " + CliJsonString(release.id) +
              ", \"title\": " + CliJsonString(release.title) +
              ", \"artist\": " + CliJsonString(release.artist) +
              ", \"date\": " + CliJsonString(release.date) +
              ", \"trackCount\": " + std::to_string(release.TrackCount()) +
              "},\n \"matchedBy\": \"" + MatchedByText(match.by) + "\", \"files\": [";
        for (std::size_t f = 0; f < files.size(); ++f) {
            const lookup::FileProposal& p = match.files[f];
            out +=
                std::string(f ? ",\n  " : "\n  ") + "{\"file\": " + CliJsonString(files[f].path) +
                ", \"track\": " +
                (p.track.valid() ? CliJsonString(lookup::TrackLabel(release, p.track)) : "null") +
                ", \"ticked\": " + (p.ticked ? "true" : "false") + ", \"fields\": [";
            for (int i = 0; i < lookup::kProposedFieldCount; ++i) {
                const lookup::ProposedCell& cell = p.cells[static_cast<std::size_t>(i)];
                out += std::string(i ? ", " : "") + "{\"field\": \"" + lookup::kProposedFields[i] +
                       "\", \"old\": " + CliJsonString(cell.oldText) +
                       ", \"new\": " + CliJsonString(cell.newText) +
                       ", \"changed\": " + (cell.changed ? "true" : "false") + "}";
            }
            out += "]}";
        }
        out += files.empty() ? "]}\n" : "\n]}\n";
    } else {
        out = Tabbed({"release", release.id, release.title, release.artist});
        out += Tabbed({"matched by", MatchedByText(match.by)});
        for (std::size_t f = 0; f < files.size(); ++f) {
            const lookup::FileProposal& p = match.files[f];
            out += Tabbed({files[f].path,
                           p.track.valid() ? lookup::TrackLabel(release, p.track) : "unmatched"});
            for (int i = 0; i < lookup::kProposedFieldCount; ++i) {
                const lookup::ProposedCell& cell = p.cells[static_cast<std::size_t>(i)];
                out += "\t" + Tabbed({lookup::kProposedFields[i], cell.oldText, cell.newText,
                                      cell.changed ? "changed" : "same"});
            }
        }
    }
    std::fputs(out.c_str(), stdout);
}

} // namespace

int LookupCommand(const std::vector<std::string>& args) {
    std::string server, release;
    bool json = false, optionsEnded = false;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            paths.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--server" || a == "--release") {
            if (i + 1 == args.size())
                return CliUsage("lookup: " + a + " needs a value");
            (a == "--server" ? server : release) = args[++i];
        } else {
            return CliUsage("lookup: unknown option '" + CliOneLine(a) + "'");
        }
    }
    if (paths.empty())
        return CliUsage(std::string("usage: tagwright-tag ") + kLookupSynopsis);
    if (!release.empty() && !lookup::IsReleaseId(release))
        return CliUsage("lookup: not a MusicBrainz release ID: '" + CliOneLine(release) + "'");
    std::vector<lookup::FileTags> files;
    if (!ReadFiles(paths, files))
        return kFailed;

    lookup::ClientOptions options;
    options.server = lookup::ServerToAsk(server);
    lookup::Client client(options);
    if (release.empty()) {
        const std::string searchText = lookup::SearchText(lookup::QueryFor(files.front()));
        if (searchText.empty())
            return Failed("the first file has no artist or album, nor does its folder's name");
        const auto found = client.Search(searchText);
        if (!found.ok())
            return Failed(found.error);
        PrintCandidates(searchText, found.value, json);
    } else {
        const auto fetched = client.FetchRelease(release);
        if (!fetched.ok())
            return Failed(fetched.error);
        PrintProposals(files, fetched.value, lookup::MatchFiles(files, fetched.value), json);
    }
    return std::fflush(stdout) == 0 ? 0 : kFailed;
}
