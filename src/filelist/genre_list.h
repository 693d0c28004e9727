// The genre names (ID3 numbering, 0 to 144) and the filling of the genre box.
#pragma once

#include "platform/ui/window.h"

inline constexpr int kGenreCount = 145;
// The names in number order, then a null entry.
extern const char* const kGenreTable[kGenreCount + 1];

class CGenreList {
public:
    virtual ~CGenreList() = default;

    // Adds every name to the sorted box with its number as item data, then selects position 93
    // ("Other"). FALSE when an item data could not be stored (the rest is then not added) or the
    // selection failed.
    int FillComboBox(ui::ComboBox& box);
};

// Position of "Other" in the sorted box.
inline constexpr int kOtherGenrePosition = 93;
