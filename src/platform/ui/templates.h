// Dialog and menu templates as plain data. The tool's templates live in src/resources; the
// framework builds windows from them. Positions and sizes are in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace ui {

enum class ControlKind {
    Edit,
    CheckBox, // automatic check box: toggles itself on click
    PushButton,
    GroupBox,
    StaticText,
    StaticIcon, // text holds nothing; iconId names the icon resource
    ComboBox,   // drop-down list: the user can only pick an entry
    ListBox,
    ListView, // report view
    ProgressBar,
};

// Control styles, combinable. Only what the templates use.
enum ControlStyle : std::uint32_t {
    kNoStyle = 0,
    kReadOnly = 1u << 0,      // edit
    kDigitsOnly = 1u << 1,    // edit: typing accepts digits only
    kAutoHScroll = 1u << 2,   // edit: without it typing stops at the visible width
    kFlat = 1u << 3,          // check box, push button
    kDefaultButton = 1u << 4, // push button
    kSorted = 1u << 5,        // combo box: entries kept in case-insensitive byte order
    kVScroll = 1u << 6,       // combo box, list box
    kNoTabStop = 1u << 7,
    kShowSelAlways = 1u << 8, // list view
    kBorder = 1u << 9,
    kSmooth = 1u << 10, // progress bar
    kNotify = 1u << 11, // list box
    kNoIntegralHeight = 1u << 12,
    kLeftAligned = 1u << 13, // static text
    kTabStop = 1u << 14,     // explicit tab stop on a kind that has none by default
};

enum DialogStyle : std::uint32_t {
    kDialogNoStyle = 0,
    kCaption = 1u << 0,
    kSysMenu = 1u << 1,
    kMinimizeBox = 1u << 2,
    kMaximizeBox = 1u << 3,
    kModalFrame = 1u << 4,
    kVisible = 1u << 5, // visible at creation
    kChild = 1u << 6,   // a panel inside another dialog
    kClipSiblings = 1u << 7,
    kControlParent = 1u << 8,
    k3dLook = 1u << 9,
};

struct ControlTemplate {
    int id; // -1 for controls that are never addressed
    ControlKind kind;
    const char* text; // UTF-8, "" for none
    int x, y, cx, cy; // dialog units
    std::uint32_t style;
    int iconId = 0; // StaticIcon only
    // What a screen reader calls a control that no label or caption names; nullptr: derived.
    const char* accessibleName = nullptr;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy; // dialog units
    const char* fontName;
    int fontPoints;
    std::uint32_t style;
    std::span<const ControlTemplate> controls; // template order = tab order
};

// One menu entry: a command with text, a separator (command 0, text nullptr), or a submenu.
struct MenuItem {
    int command;
    const char* text;
    std::span<const MenuItem> submenu = {};
    bool IsSeparator() const { return text == nullptr; }
};

struct MenuTemplate {
    int id;
    std::span<const MenuItem> items; // top level: usually submenus
};

} // namespace ui
