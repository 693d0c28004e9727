#include "resources/templates.h"

#include <iterator>

namespace resources {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;
using ui::MenuItem;
using ui::MenuTemplate;

constexpr const char kDialogFont[] = "MS Sans Serif";
constexpr int kDialogFontPoints = 8;

// The standard command IDs of OK and Cancel buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

constexpr std::uint32_t kFlatCheck = ui::kFlat | ui::kNoTabStop;

// About box.
constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "About Tagwright", 7, 7, 267, 163, ui::kNoStyle},
    {IDC_STATIC, ControlKind::StaticIcon, "", 22, 26, 21, 20, ui::kNoStyle, IDR_MAINFRAME},
    {IDC_STATIC, ControlKind::StaticText, "Tagwright v1.0", 56, 28, 200, 8, ui::kNoStyle},
    {kIdOk, ControlKind::PushButton, "OK", 115, 180, 50, 14, ui::kDefaultButton},
};

// Main window.
constexpr ControlTemplate kMainControls[] = {
    {IDC_TITLE, ControlKind::Edit, "", 51, 209, 163, 12, ui::kNoStyle},
    {IDC_ARTIST, ControlKind::Edit, "", 51, 224, 163, 12, ui::kNoStyle},
    {IDC_ALBUM, ControlKind::Edit, "", 51, 239, 163, 12, ui::kNoStyle},
    {IDC_YEAR, ControlKind::Edit, "", 51, 254, 25, 12, ui::kDigitsOnly},
    {IDC_GENRE, ControlKind::ComboBox, "", 121, 254, 93, 75, ui::kSorted | ui::kVScroll},
    {IDC_COMMENT, ControlKind::Edit, "", 51, 270, 163, 12, ui::kNoStyle},
    {IDC_TRACK, ControlKind::Edit, "", 51, 286, 25, 12, ui::kAutoHScroll},
    {IDC_WRITE_TAGS, ControlKind::PushButton, "Write Tags", 132, 314, 50, 14, ui::kNoStyle},
    {IDC_ABOUT, ControlKind::PushButton, "About", 256, 314, 50, 14, ui::kNoStyle},
    {IDC_EXIT, ControlKind::PushButton, "Exit", 318, 314, 50, 14, ui::kNoStyle},
    {IDC_LABEL_TITLE, ControlKind::StaticText, "Title", 30, 211, 14, 8, ui::kNoStyle},
    {IDC_FILE_LIST, ControlKind::ListView, "List1", 6, 7, 493, 170,
     ui::kShowSelAlways | ui::kBorder | ui::kNoTabStop, 0, "File list"},
    {IDC_PROGRESS, ControlKind::ProgressBar, "Progress1", 266, 200, 205, 9, ui::kSmooth},
    {IDC_LABEL_ARTIST, ControlKind::StaticText, "Artist", 28, 225, 16, 8, ui::kNoStyle},
    {IDC_LABEL_ALBUM, ControlKind::StaticText, "Album", 24, 241, 20, 8, ui::kNoStyle},
    {IDC_LABEL_YEAR, ControlKind::StaticText, "Year", 28, 255, 16, 8, ui::kNoStyle},
    {IDC_LABEL_COMMENT, ControlKind::StaticText, "Comment", 14, 272, 30, 8, ui::kNoStyle},
    {IDC_TAG_GROUP, ControlKind::GroupBox, "Tag Information", 6, 191, 244, 118, ui::kNoStyle},
    {IDC_CHECK_TITLE, ControlKind::CheckBox, "", 227, 211, 16, 8, kFlatCheck},
    {IDC_CHECK_ARTIST, ControlKind::CheckBox, "", 227, 226, 16, 8, kFlatCheck},
    {IDC_CHECK_ALBUM, ControlKind::CheckBox, "", 227, 241, 16, 8, kFlatCheck},
    {IDC_CHECK_YEAR, ControlKind::CheckBox, "", 80, 257, 16, 8, kFlatCheck},
    {IDC_CHECK_GENRE, ControlKind::CheckBox, "", 227, 257, 16, 8, kFlatCheck},
    {IDC_CHECK_COMMENT, ControlKind::CheckBox, "", 227, 272, 16, 8, kFlatCheck},
    {IDC_LABEL_TRACK, ControlKind::StaticText, "Track", 24, 288, 20, 8, ui::kNoStyle},
    {IDC_CHECK_TRACK, ControlKind::CheckBox, "", 80, 289, 16, 8, kFlatCheck},
    {IDC_AUDIO_GROUP, ControlKind::GroupBox, "Audio info", 256, 216, 244, 43, ui::kNoStyle},
    {IDC_LABEL_GENRE, ControlKind::StaticText, "Genre", 95, 256, 20, 8, ui::kNoStyle},
    {IDC_DIRECTORY, ControlKind::PushButton, "Directory", 70, 314, 50, 14, ui::kNoStyle},
    {IDC_FORMAT_GROUP, ControlKind::GroupBox, "Choose the Tag Format for Write Tags / Rename Files",
     256, 260, 244, 49, ui::kNoStyle},
    {IDC_CUSTOM_FORMAT, ControlKind::CheckBox, "Custom Format", 266, 274, 63, 10, kFlatCheck},
    {IDC_FORMAT, ControlKind::Edit, "", 266, 287, 219, 14,
     ui::kReadOnly | ui::kAutoHScroll | ui::kNoTabStop},
    {IDC_FORMAT_OPTIONS, ControlKind::PushButton, "Format Options", 429, 270, 56, 14, ui::kFlat},
    {IDC_EMPTY_FIELDS, ControlKind::PushButton, "Empty Fields", 185, 286, 50, 14, ui::kFlat},
    {IDC_REMOVE_TAGS, ControlKind::PushButton, "Remove Tags", 380, 314, 50, 14, ui::kNoStyle},
    {IDC_REFRESH_LIST, ControlKind::PushButton, "Refresh List", 8, 314, 50, 14, ui::kNoStyle},
    {IDC_PERCENT, ControlKind::StaticText, "0%", 473, 200, 19, 9, ui::kNoStyle},
    {IDC_RENAME_FILES, ControlKind::PushButton, "Rename Files", 194, 314, 50, 14, ui::kNoStyle},
    {IDC_CORRECT_CASE, ControlKind::PushButton, "Correct Case", 121, 286, 50, 14, ui::kFlat},
    {IDC_CLEAN_FILENAMES, ControlKind::PushButton, "Clean Filenames", 442, 314, 54, 14,
     ui::kNoStyle},
    {IDC_PATH, ControlKind::Edit, "", 6, 178, 493, 12, ui::kReadOnly | ui::kAutoHScroll, 0,
     "File path"},
    {IDC_STATUS, ControlKind::GroupBox, "Status:", 256, 191, 244, 24, ui::kNoStyle},
    // Audio info, three lines: each value starts just right of its label and is as wide as its
    // longest text needs at the dialog font ("4,294,967,296", "192000 Hz", "Dual Channel").
    {IDC_LABEL_SIZE, ControlKind::StaticText, "Size:", 260, 227, 17, 8, ui::kNoStyle},
    {IDC_LABEL_LENGTH, ControlKind::StaticText, "Length:", 344, 227, 27, 8, ui::kNoStyle},
    {IDC_INFO_MPEG, ControlKind::StaticText, "MPEG-1 Layer 3", 425, 227, 72, 8, ui::kNoStyle},
    {IDC_LABEL_BITRATE, ControlKind::StaticText, "Bitrate:", 260, 237, 26, 8, ui::kNoStyle},
    {IDC_LABEL_FREQUENCY, ControlKind::StaticText, "Frequency:", 344, 237, 39, 8, ui::kNoStyle},
    {IDC_LABEL_MODE, ControlKind::StaticText, "Mode:", 425, 237, 23, 8, ui::kNoStyle},
    {IDC_LABEL_CRC, ControlKind::StaticText, "CRCs:", 312, 246, 22, 8, ui::kNoStyle},
    {IDC_LABEL_COPYRIGHT, ControlKind::StaticText, "Copyrighted:", 438, 246, 44, 8, ui::kNoStyle},
    {IDC_LABEL_ORIGINAL, ControlKind::StaticText, "Original:", 260, 246, 30, 8, ui::kNoStyle},
    {IDC_LABEL_EMPHASIS, ControlKind::StaticText, "Emphasis:", 356, 246, 36, 8, ui::kNoStyle},
    {IDC_INFO_SIZE, ControlKind::StaticText, "3363450 bytes", 279, 227, 63, 8, ui::kNoStyle},
    {IDC_INFO_LENGTH, ControlKind::StaticText, "208 seconds", 373, 227, 48, 8, ui::kNoStyle},
    {IDC_INFO_BITRATE, ControlKind::StaticText, "128 kbps CBR", 288, 237, 54, 8, ui::kNoStyle},
    {IDC_INFO_FREQUENCY, ControlKind::StaticText, "44100 Hz", 385, 237, 36, 8, ui::kNoStyle},
    {IDC_INFO_MODE, ControlKind::StaticText, "Joint Stereo", 450, 237, 47, 8, ui::kNoStyle},
    {IDC_INFO_CRC, ControlKind::StaticText, "No", 336, 246, 14, 8, ui::kNoStyle},
    {IDC_INFO_COPYRIGHT, ControlKind::StaticText, "No", 484, 246, 13, 8, ui::kNoStyle},
    {IDC_INFO_ORIGINAL, ControlKind::StaticText, "No", 292, 246, 14, 8, ui::kNoStyle},
    {IDC_INFO_EMPHASIS, ControlKind::StaticText, "None", 394, 246, 38, 8, ui::kNoStyle},
};

// Custom Format dialog.
constexpr ControlTemplate kCustomFormatControls[] = {
    {kIdOk, ControlKind::PushButton, "OK", 71, 236, 50, 14, ui::kDefaultButton},
    {kIdCancel, ControlKind::PushButton, "Cancel", 155, 236, 50, 14, ui::kNoStyle},
    {IDC_STATIC, ControlKind::GroupBox, "Custom Format", 7, 7, 264, 248, ui::kNoStyle},
    {IDC_CF_ARTIST, ControlKind::CheckBox, "Artist", 33, 74, 31, 10, ui::kFlat},
    {IDC_CF_TITLE, ControlKind::CheckBox, "Title", 33, 90, 29, 10, ui::kFlat},
    {IDC_CF_ALBUM, ControlKind::CheckBox, "Album", 33, 105, 35, 10, ui::kFlat},
    {IDC_CF_YEAR, ControlKind::CheckBox, "Year", 33, 119, 31, 10, ui::kFlat},
    {IDC_CF_COMMENT, ControlKind::CheckBox, "Comment", 33, 134, 45, 10, ui::kFlat},
    {IDC_CF_TRACK, ControlKind::CheckBox, "Track", 33, 150, 35, 10, ui::kFlat},
    {IDC_CF_FORMAT, ControlKind::Edit, "", 57, 54, 196, 14, ui::kReadOnly | ui::kAutoHScroll},
    {IDC_CF_SEPARATOR, ControlKind::Edit, "", 57, 33, 23, 14, ui::kAutoHScroll},
    {IDC_CF_TOKENS, ControlKind::ListBox, "", 86, 75, 94, 82,
     ui::kNotify | ui::kVScroll | ui::kNoIntegralHeight},
    {IDC_CF_MOVE_UP, ControlKind::PushButton, "Move up", 193, 78, 50, 14, ui::kFlat},
    {IDC_CF_MOVE_DOWN, ControlKind::PushButton, "Move Down", 193, 98, 50, 14, ui::kFlat},
    {IDC_CF_SELECT_ALL, ControlKind::PushButton, "Select All", 193, 118, 50, 14, ui::kFlat},
    {IDC_CF_REMOVE_ALL, ControlKind::PushButton, "Remove All", 193, 138, 50, 14, ui::kFlat},
    {IDC_STATIC, ControlKind::StaticText, "Separator", 23, 36, 31, 8, ui::kNoStyle},
    {IDC_STATIC, ControlKind::StaticText, "Format", 26, 57, 22, 8, ui::kNoStyle},
    {IDC_STATIC, ControlKind::GroupBox, "Additional Custom File Rename Options", 14, 172, 250, 60,
     ui::kNoStyle},
    {IDC_STATIC, ControlKind::GroupBox, "Naming Rules", 14, 14, 250, 155, ui::kNoStyle},
    {IDC_CF_LEADING_ZEROS, ControlKind::CheckBox, "Use Leading Zeros For Track (ex: 007)", 33, 186,
     138, 10, ui::kFlat},
    {IDC_CF_APPEND_BITRATE, ControlKind::CheckBox, "Append Bitrate to filename", 33, 200, 99, 10,
     ui::kFlat},
    {IDC_CF_APPEND_MODE, ControlKind::CheckBox, "Append Mode to filename", 33, 214, 97, 10,
     ui::kFlat},
};

// The panel below the folder chooser's standard controls.
constexpr ControlTemplate kOpenPanelControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "Folder Path:", 5, 4, 39, 8, ui::kLeftAligned},
    {IDC_FOLDER_PATH, ControlKind::Edit, "", 54, 2, 156, 12,
     ui::kBorder | ui::kTabStop | ui::kAutoHScroll},
    {IDC_RECURSE, ControlKind::CheckBox, "Recurse Subdirectories", 6, 20, 88, 8, ui::kTabStop},
};

// Look Up Online dialog: the query, the releases found, the changes the chosen one proposes.
constexpr ControlTemplate kLookupControls[] = {
    {IDC_STATIC, ControlKind::StaticText, "&Artist:", 7, 9, 30, 8, ui::kLeftAligned},
    {IDC_LU_ARTIST, ControlKind::Edit, "", 40, 7, 150, 12, ui::kBorder | ui::kAutoHScroll},
    {IDC_STATIC, ControlKind::StaticText, "Al&bum:", 198, 9, 28, 8, ui::kLeftAligned},
    {IDC_LU_ALBUM, ControlKind::Edit, "", 228, 7, 130, 12, ui::kBorder | ui::kAutoHScroll},
    {IDC_LU_SEARCH, ControlKind::PushButton, "&Search", 366, 6, 50, 14, ui::kDefaultButton},
    {IDC_STATIC, ControlKind::StaticText, "Ser&ver:", 7, 25, 30, 8, ui::kLeftAligned},
    {IDC_LU_SERVER, ControlKind::Edit, "", 40, 23, 150, 12, ui::kBorder | ui::kAutoHScroll},
    {IDC_LU_FILES, ControlKind::StaticText, "", 198, 25, 218, 8, ui::kLeftAligned},
    {IDC_LU_CANDIDATES, ControlKind::ListView, "", 7, 40, 409, 80,
     ui::kShowSelAlways | ui::kBorder},
    {IDC_LU_PREVIEW, ControlKind::ListView, "", 7, 126, 409, 116, ui::kShowSelAlways | ui::kBorder},
    {IDC_LU_WRITE_FILE, ControlKind::CheckBox, "W&rite this file", 7, 249, 70, 10, ui::kNoStyle},
    {IDC_STATIC, ControlKind::StaticText, "&Track:", 90, 250, 24, 8, ui::kLeftAligned},
    {IDC_LU_TRACK, ControlKind::ComboBox, "", 116, 248, 200, 50, ui::kVScroll},
    {IDC_LU_STATUS, ControlKind::StaticText, "", 7, 265, 409, 8, ui::kLeftAligned},
    {kIdOk, ControlKind::PushButton, "&Write", 312, 280, 50, 14, ui::kNoStyle},
    {kIdCancel, ControlKind::PushButton, "Cancel", 366, 280, 50, 14, ui::kNoStyle},
};

constexpr ControlTemplate kCoverArtControls[] = {
    {IDC_CA_FILE, ControlKind::StaticText, "", 7, 7, 316, 8, ui::kLeftAligned},
    {IDC_CA_PICTURES, ControlKind::ListView, "", 7, 19, 210, 112, ui::kShowSelAlways | ui::kBorder},
    {IDC_CA_IMAGE, ControlKind::StaticText, "", 223, 19, 100, 112, ui::kNoStyle, 0,
     "Picture shown"},
    {IDC_STATIC, ControlKind::StaticText, "Add &as:", 7, 140, 28, 8, ui::kLeftAligned},
    {IDC_CA_TYPE, ControlKind::ComboBox, "", 36, 138, 90, 120, ui::kVScroll},
    {IDC_STATIC, ControlKind::StaticText, "&Description:", 133, 140, 44, 8, ui::kLeftAligned},
    {IDC_CA_DESCRIPTION, ControlKind::Edit, "", 178, 138, 145, 12, ui::kBorder | ui::kAutoHScroll},
    {IDC_CA_ADD, ControlKind::PushButton, "&Add...", 7, 158, 50, 14, ui::kNoStyle},
    {IDC_CA_EXTRACT, ControlKind::PushButton, "E&xtract...", 61, 158, 50, 14, ui::kNoStyle},
    {IDC_CA_REMOVE, ControlKind::PushButton, "&Remove", 115, 158, 50, 14, ui::kNoStyle},
    {IDC_CA_REMOVE_ALL, ControlKind::PushButton, "Remove A&ll", 169, 158, 50, 14, ui::kNoStyle},
    {kIdCancel, ControlKind::PushButton, "Close", 273, 158, 50, 14, ui::kNoStyle},
};

// Undo History and the previews: a table, a line under it, the button that acts and Cancel.
constexpr ControlTemplate kTableControls[] = {
    {IDC_TABLE_LIST, ControlKind::ListView, "", 7, 7, 466, 200, ui::kShowSelAlways | ui::kBorder},
    {IDC_TABLE_NOTE, ControlKind::StaticText, "", 7, 213, 466, 8, ui::kLeftAligned},
    {kIdOk, ControlKind::PushButton, "&Apply", 369, 228, 50, 14, ui::kDefaultButton},
    {kIdCancel, ControlKind::PushButton, "Cancel", 423, 228, 50, 14, ui::kNoStyle},
};

constexpr MenuItem kFileMenuItems[] = {
    {ID_FILE_PLAY, "Play"},
    {ID_FILE_ENQUEUE, "Enqueue in Winamp"},
    {ID_FILE_OPEN_DIRECTORY, "Open File Directory"},
    {0, nullptr},
    {ID_FILE_WRITE_TAGS, "Write Tags"},
    {ID_FILE_RENAME_FILES, "Rename Files"},
    {ID_FILE_REMOVE_TAGS, "Remove Tags"},
    {ID_FILE_CLEAN_FILENAMES, "Clean Filenames"},
    {ID_FILE_PREVIEW_RENAME, "Preview Rename..."},
    {ID_FILE_PREVIEW_TAGS, "Preview Tags from Names..."},
    {0, nullptr},
    {ID_FILE_SELECT_ALL, "Select All Items"},
    {ID_FILE_REFRESH_LIST, "Refresh List"},
    {0, nullptr},
    {ID_FILE_COVER_ART, "Cover Art..."},
    {ID_FILE_LOOKUP, "Look Up Online..."},
    {ID_FILE_UNDO, "Undo"},
    {ID_FILE_REDO, "Redo"},
    {ID_FILE_UNDO_HISTORY, "Undo History..."},
};

constexpr MenuItem kFileMenuBar[] = {
    {0, "File", kFileMenuItems},
};

} // namespace

constinit const DialogTemplate kAboutDialog = {
    .id = IDD_ABOUTBOX,
    .caption = "About Tagwright",
    .cx = 281,
    .cy = 202,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    .controls = kAboutControls,
};

// No sizing border and not visible at creation: the window first shows after initialisation.
constinit const DialogTemplate kMainDialog = {
    .id = IDD_TAGEDITOR_DIALOG,
    .caption = "Tagwright v1.0",
    .cx = 506,
    .cy = 335,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu | ui::kMinimizeBox | ui::kMaximizeBox | ui::kModalFrame,
    .controls = kMainControls,
};

constinit const DialogTemplate kCustomFormatDialog = {
    .id = IDD_CUSTOM_FORMAT,
    .caption = "Custom Format",
    .cx = 278,
    .cy = 262,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu,
    .controls = kCustomFormatControls,
};

constinit const DialogTemplate kOpenPanel = {
    .id = IDD_OPEN_PANEL,
    .caption = "",
    .cx = 285,
    .cy = 38,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kChild | ui::kClipSiblings | ui::kControlParent | ui::k3dLook,
    .controls = kOpenPanelControls,
};

constinit const DialogTemplate kLookupDialog = {
    .id = IDD_LOOKUP,
    .caption = "Look Up Online",
    .cx = 423,
    .cy = 301,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    .controls = kLookupControls,
};

constinit const DialogTemplate kCoverArtDialog = {
    .id = IDD_COVER_ART,
    .caption = "Cover Art",
    .cx = 330,
    .cy = 179,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    .controls = kCoverArtControls,
};

constinit const DialogTemplate kTableDialog = {
    .id = IDD_TABLE,
    .caption = "",
    .cx = 480,
    .cy = 249,
    .fontName = kDialogFont,
    .fontPoints = kDialogFontPoints,
    .style = ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    .controls = kTableControls,
};

constinit const MenuTemplate kFileMenu = {.id = IDR_FILE_MENU, .items = kFileMenuBar};

std::string LoadString(int id) {
    switch (id) {
    case IDS_ABOUTBOX:
        return "&About Tagwright...";
    default:
        return std::string();
    }
}

} // namespace resources
