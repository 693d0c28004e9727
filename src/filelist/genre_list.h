// The filling of the genre box from the genre table.
#pragma once

#include "filelist/genre_table.h"
#include "platform/ui/window.h"

class CGenreList {
public:
    virtual ~CGenreList() = default;

    // Adds every name to the sorted box with its number as item data, then selects position 93
    // ("Other"). FALSE when an item data could not be stored (the rest is then not added) or the
    // selection failed.
    int FillComboBox(ui::ComboBox& box);
};
