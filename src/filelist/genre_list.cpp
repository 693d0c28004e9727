#include "filelist/genre_list.h"

int CGenreList::FillComboBox(ui::ComboBox& box) {
    for (int number = 0; kGenreTable[number] != nullptr; ++number) {
        const int position = box.AddString(kGenreTable[number]);
        if (box.SetItemData(position, static_cast<std::uintptr_t>(number)) == ui::ComboBox::kErr)
            return 0;
    }
    return box.SetCurSel(kOtherGenrePosition) != ui::ComboBox::kErr ? 1 : 0;
}
