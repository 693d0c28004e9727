// What the online lookup knows of releases: plain data, filled from the service's answers (their
// texts already cleaned as outside input, see outside_text.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lookup {

// A value or the message that says why there is none (shown to the user as it is).
template <class T> struct Outcome {
    T value{};
    std::string error; // empty: value holds the answer

    bool ok() const { return error.empty(); }
    static Outcome Failed(std::string message) {
        Outcome out;
        out.error = std::move(message);
        return out;
    }
};

// One release of a search's answer.
struct Candidate {
    std::string id; // the release's MusicBrainz ID
    std::string title;
    std::string artist;  // the artist credit, its names joined as its join phrases say
    std::string date;    // as the service gives it: "1998", "1998-03" or "1998-03-02"; or empty
    std::string country; // a code such as "GB", or empty
    int trackCount = 0;  // over all media
    std::string format;  // the media's formats: "CD", "2×CD", "CD + DVD"; or empty
    int score = 0;       // the service's score, 0 to 100
};

struct Track {
    int position = 0; // on its medium, from 1
    std::string title;
    std::string artist; // the track's artist credit, or the release's when it has none
    int lengthMs = -1;  // -1: not known
};

struct Medium {
    int position = 0; // the disc number, from 1
    std::string format;
    std::vector<Track> tracks; // by position
};

struct Release {
    std::string id;
    std::string title;
    std::string artist;
    std::string date;
    std::string year; // the date's year ("" when it has none)
    // Most votes first; the release group's when the release has none.
    std::vector<std::string> genres;
    std::vector<Medium> media; // by position

    int TrackCount() const {
        int count = 0;
        for (const Medium& m : media)
            count += static_cast<int>(m.tracks.size());
        return count;
    }
};

} // namespace lookup
