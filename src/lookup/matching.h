// Which track of a release each selected file is, and what the lookup proposes to write into it.
//
// By number, when every file's Track text starts with a number that names a track of the
// release, and no two files name the same one. On a release of one medium the number is the
// track's position. On a release of several media (the tags have no disc field) a number from
// 101 up whose hundreds name a medium and whose rest names a position on it ("203": disc 2,
// track 3) is that track; any other number counts through the whole release, the first medium's
// tracks first ("14" on discs of 12 and 10 tracks: disc 2, track 2). A "/total" after the number
// is not looked at.
// Otherwise by length and title: a file and a track pair when both lengths are known and within
// 3 seconds of each other, or, when either length is unknown, when their titles are alike (a
// similarity of at least 0.6, from 0 to 1). Pairs are taken best first: the more alike titles,
// then the closer lengths; each file and each track once. A file no track fits stays unmatched.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lookup/query.h"
#include "lookup/release.h"

namespace lookup {

inline constexpr int kLengthToleranceMs = 3000;
inline constexpr double kLeastTitleSimilarity = 0.6;

// A track of a release by its place in Release::media and Medium::tracks.
struct TrackRef {
    int medium = -1; // -1: no track
    int track = -1;

    bool valid() const { return medium >= 0 && track >= 0; }
    bool operator==(const TrackRef&) const = default;
};

enum class MatchedBy { Number, LengthAndTitle };

// The fields the lookup fills, in the order of the window's columns.
inline constexpr const char* kProposedFields[] = {"Title", "Artist", "Album",
                                                  "Year",  "Track",  "Genre"};
inline constexpr int kProposedFieldCount = static_cast<int>(std::size(kProposedFields));

struct ProposedCell {
    std::string oldText;
    std::string newText;
    bool changed = false;
};

struct FileProposal {
    TrackRef track;      // invalid: unmatched
    bool ticked = false; // written when accepted; unmatched files are not
    // By kProposedFields; each new text is the old one when the file is unmatched.
    std::array<ProposedCell, kProposedFieldCount> cells{};
};

struct MatchResult {
    MatchedBy by = MatchedBy::Number;
    std::vector<FileProposal> files; // one per file, in the files' order
};

// Similarity of two titles from 0 (nothing alike) to 1 (the same letters and digits): the Dice
// coefficient of their character pairs, after lower-casing (ASCII) and keeping letters and
// digits only (any non-ASCII character counts as a letter).
double TitleSimilarity(std::string_view a, std::string_view b);

// The track a file's Track text names by the rules above; invalid when it names none.
TrackRef TrackByNumber(const Release& release, std::string_view trackText);

// The Track text proposed for a track: "position/tracks of its medium" on a release of one
// medium, "number through the release/tracks of the release" on one of several.
std::string TrackText(const Release& release, TrackRef track);

// The cells of a file matched to track (an invalid track: every new text the old one).
std::array<ProposedCell, kProposedFieldCount> ProposedCells(const FileTags& file,
                                                            const Release& release, TrackRef track);

MatchResult MatchFiles(const std::vector<FileTags>& files, const Release& release);

// The "disc-position" of a track ("1-3"), or "" for an invalid one.
std::string TrackLabel(const Release& release, TrackRef track);

} // namespace lookup
