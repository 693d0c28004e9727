// The genre names as the genre box sorts them. The table itself is tags/genre_table.h.
#pragma once

#include "tags/genre_table.h"

// Position of "Other" when the names are sorted by text::CompareNoCase, as in the genre box.
inline constexpr int kOtherGenrePosition = 93;
