// The tool's dialog templates, menu and string table, as data.
#pragma once

#include <string>

#include "platform/ui/templates.h"
#include "resources/resource.h"

namespace resources {

extern const ui::DialogTemplate kAboutDialog;        // 100
extern const ui::DialogTemplate kMainDialog;         // 102
extern const ui::DialogTemplate kCustomFormatDialog; // 140
extern const ui::DialogTemplate kOpenPanel;          // 146
extern const ui::DialogTemplate kLookupDialog;       // 150
extern const ui::DialogTemplate kCoverArtDialog;     // 160
extern const ui::DialogTemplate kTableDialog;        // 152
extern const ui::MenuTemplate kFileMenu;             // 135

// Icon 128 is compiled in as the Qt resources ":/icons/128/16.png" and ":/icons/128/32.png",
// drawn by icons/make-icons.py.

// The string table; "" for an ID it does not hold.
std::string LoadString(int id);

} // namespace resources
