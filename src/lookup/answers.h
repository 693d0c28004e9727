// Reading the service's JSON answers. Every text taken from them is cleaned as outside input
// (outside_text.h); an answer that is not JSON, or lacks what it must hold, is an error with a
// message, never a partial result.
#pragma once

#include <string_view>
#include <vector>

#include "lookup/release.h"

namespace lookup {

// The releases of a search answer ({"releases": [...]}), best score first (equal scores keep
// the answer's order). An empty list means the service found nothing.
Outcome<std::vector<Candidate>> ParseSearchAnswer(std::string_view json);

// A release answer (fetched with recordings, artist credits and genres): its media and tracks by
// position, each track with its length and artist credit; the year from the release's date, or
// else from its release group's first release date.
Outcome<Release> ParseReleaseAnswer(std::string_view json);

} // namespace lookup
