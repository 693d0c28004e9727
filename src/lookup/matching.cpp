#include "lookup/matching.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

#include "platform/text/ascii.h"
#include "platform/text/path_parts.h"
#include "platform/text/text.h"
#include "tags/genre_table.h"

namespace lookup {
namespace {

// The letters and digits of a title, ASCII lower-cased; every byte of a non-ASCII character is
// kept.
std::string Folded(std::string_view title) {
    std::string out;
    for (char c : title) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
            out += text::AsciiLower(c);
    }
    return out;
}

// The file's title, or its name without the extension when its title is empty.
std::string TitleOf(const FileTags& file) {
    if (!file.title.empty())
        return file.title;
    std::string name = text::NamePart(file.path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The leading decimal number of a Track text (spaces before it allowed); -1 when there is none.
int LeadingNumber(std::string_view trackText) {
    std::size_t at = 0;
    while (at < trackText.size() && text::IsWhiteSpace(trackText[at]))
        ++at;
    if (at == trackText.size() || trackText[at] < '0' || trackText[at] > '9')
        return -1;
    return text::LeadingInt(trackText.substr(at));
}

// The genre as the genre list spells it when it is one of the list's names (letter case aside).
std::string GenreSpelling(const std::string& genre) {
    for (int i = 0; i < kGenreCount; ++i) {
        if (text::EqualsNoCase(genre, kGenreTable[i]))
            return kGenreTable[i];
    }
    return genre;
}

const Track& TrackAt(const Release& release, TrackRef ref) {
    return release.media[static_cast<std::size_t>(ref.medium)]
        .tracks[static_cast<std::size_t>(ref.track)];
}

} // namespace

double TitleSimilarity(std::string_view a, std::string_view b) {
    const std::string x = Folded(a), y = Folded(b);
    if (x == y)
        return x.empty() ? 0.0 : 1.0;
    if (x.size() < 2 || y.size() < 2)
        return 0.0;
    std::multiset<std::string> pairs;
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        pairs.insert(x.substr(i, 2));
    int common = 0;
    for (std::size_t i = 0; i + 1 < y.size(); ++i) {
        const auto it = pairs.find(y.substr(i, 2));
        if (it != pairs.end()) {
            pairs.erase(it);
            ++common;
        }
    }
    return 2.0 * common / static_cast<double>(x.size() - 1 + y.size() - 1);
}

TrackRef TrackByNumber(const Release& release, std::string_view trackText) {
    const int number = LeadingNumber(trackText);
    if (number <= 0)
        return {};
    const auto onMedium = [&](int medium, int position) -> TrackRef {
        const auto& tracks = release.media[static_cast<std::size_t>(medium)].tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].position == position)
                return {medium, static_cast<int>(i)};
        }
        return {};
    };
    const int media = static_cast<int>(release.media.size());
    if (media == 1)
        return onMedium(0, number);
    if (number > 100) {
        for (int m = 0; m < media; ++m) {
            if (release.media[static_cast<std::size_t>(m)].position == number / 100) {
                if (TrackRef ref = onMedium(m, number % 100); ref.valid())
                    return ref;
            }
        }
    }
    int before = 0;
    for (int m = 0; m < media; ++m) {
        const int count =
            static_cast<int>(release.media[static_cast<std::size_t>(m)].tracks.size());
        if (number <= before + count)
            return {m, number - before - 1};
        before += count;
    }
    return {};
}

std::string TrackText(const Release& release, TrackRef track) {
    if (!track.valid())
        return "";
    if (release.media.size() == 1) {
        return std::to_string(TrackAt(release, track).position) + "/" +
               std::to_string(release.media[0].tracks.size());
    }
    int before = 0;
    for (int m = 0; m < track.medium; ++m)
        before += static_cast<int>(release.media[static_cast<std::size_t>(m)].tracks.size());
    return std::to_string(before + track.track + 1) + "/" + std::to_string(release.TrackCount());
}

std::string TrackLabel(const Release& release, TrackRef track) {
    if (!track.valid())
        return "";
    return std::to_string(release.media[static_cast<std::size_t>(track.medium)].position) + "-" +
           std::to_string(TrackAt(release, track).position);
}

std::array<ProposedCell, kProposedFieldCount>
ProposedCells(const FileTags& file, const Release& release, TrackRef track) {
    const std::string* old[] = {&file.title, &file.artist, &file.album,
                                &file.year,  &file.track,  &file.genre};
    std::array<ProposedCell, kProposedFieldCount> cells;
    for (int i = 0; i < kProposedFieldCount; ++i)
        cells[static_cast<std::size_t>(i)].oldText = cells[static_cast<std::size_t>(i)].newText =
            *old[i];
    if (track.valid()) {
        const Track& t = TrackAt(release, track);
        const std::string proposed[] = {
            t.title,
            t.artist,
            release.title,
            release.year,
            TrackText(release, track),
            release.genres.empty() ? std::string() : GenreSpelling(release.genres.front())};
        for (int i = 0; i < kProposedFieldCount; ++i) {
            // What the release does not say (no year, no genre) is left as it is.
            if (!proposed[i].empty())
                cells[static_cast<std::size_t>(i)].newText = proposed[i];
        }
    }
    for (ProposedCell& cell : cells)
        cell.changed = cell.newText != cell.oldText;
    return cells;
}

MatchResult MatchFiles(const std::vector<FileTags>& files, const Release& release) {
    std::vector<TrackRef> chosen(files.size());
    MatchResult result;
    result.by = MatchedBy::Number;
    for (std::size_t f = 0; f < files.size(); ++f) {
        chosen[f] = TrackByNumber(release, files[f].track);
        const bool taken = std::find(chosen.begin(), chosen.begin() + static_cast<long>(f),
                                     chosen[f]) != chosen.begin() + static_cast<long>(f);
        if (!chosen[f].valid() || taken) {
            result.by = MatchedBy::LengthAndTitle;
            break;
        }
    }
    if (result.by == MatchedBy::LengthAndTitle || files.empty()) {
        result.by = MatchedBy::LengthAndTitle;
        std::fill(chosen.begin(), chosen.end(), TrackRef{});
        // (similarity, length difference, file, track) of every pair that fits.
        std::vector<std::tuple<double, int, std::size_t, TrackRef>> pairs;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::string title = TitleOf(files[f]);
            for (int m = 0; m < static_cast<int>(release.media.size()); ++m) {
                const auto& tracks = release.media[static_cast<std::size_t>(m)].tracks;
                for (int t = 0; t < static_cast<int>(tracks.size()); ++t) {
                    const Track& track = tracks[static_cast<std::size_t>(t)];
                    const double similarity = TitleSimilarity(title, track.title);
                    const bool lengths = files[f].lengthMs >= 0 && track.lengthMs >= 0;
                    const int difference =
                        lengths ? std::abs(files[f].lengthMs - track.lengthMs) : kLengthToleranceMs;
                    if (lengths ? difference <= kLengthToleranceMs
                                : similarity >= kLeastTitleSimilarity)
                        pairs.emplace_back(similarity, difference, f, TrackRef{m, t});
                }
            }
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            if (std::get<0>(a) != std::get<0>(b))
                return std::get<0>(a) > std::get<0>(b);
            return std::get<1>(a) < std::get<1>(b);
        });
        std::set<std::pair<int, int>> used;
        for (const auto& [similarity, difference, f, ref] : pairs) {
            if (chosen[f].valid() || used.count({ref.medium, ref.track}) != 0)
                continue;
            chosen[f] = ref;
            used.insert({ref.medium, ref.track});
        }
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        FileProposal proposal;
        proposal.track = chosen[f];
        proposal.ticked = chosen[f].valid();
        proposal.cells = ProposedCells(files[f], release, chosen[f]);
        result.files.push_back(std::move(proposal));
    }
    return result;
}

} // namespace lookup
