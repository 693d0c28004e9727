#include <set>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "resources/templates.h"

namespace {

using K = ui::ControlKind;

struct Expected {
    int id;
    K kind;
    const char* text;
    int x, y, cx, cy;
    const char* notes; // comma-separated style words
};

// Turns the words of a notes column into style bits; unknown words fail the test.
std::uint32_t StyleOf(const std::string& notes) {
    static const std::pair<const char*, std::uint32_t> words[] = {
        {"digits only", ui::kDigitsOnly},
        {"auto-scroll", ui::kAutoHScroll},
        {"read-only", ui::kReadOnly},
        {"flat", ui::kFlat},
        {"no tab stop", ui::kNoTabStop},
        {"tab stop", ui::kTabStop},
        {"sorted", ui::kSorted},
        {"vertical scroll", ui::kVScroll},
        {"report view", 0}, // the list view's kind
        {"always shows the selection", ui::kShowSelAlways},
        {"border", ui::kBorder},
        {"smooth", ui::kSmooth},
        {"default", ui::kDefaultButton},
        {"notifying", ui::kNotify},
        {"no integral height", ui::kNoIntegralHeight},
        {"left-aligned", ui::kLeftAligned},
    };
    std::uint32_t style = 0;
    std::string::size_type start = 0;
    while (start < notes.size()) {
        std::string::size_type end = notes.find(',', start);
        if (end == std::string::npos)
            end = notes.size();
        std::string word = notes.substr(start, end - start);
        while (!word.empty() && word.front() == ' ')
            word.erase(0, 1);
        bool known = false;
        for (const auto& [name, bit] : words)
            if (word == name) {
                style |= bit;
                known = true;
            }
        if (!known)
            ADD_FAILURE() << "unknown style word \"" << word << "\"";
        start = end + 1;
    }
    return style;
}

void ExpectControls(const ui::DialogTemplate& dialog, const std::vector<Expected>& expected) {
    ASSERT_EQ(dialog.controls.size(), expected.size()) << "dialog " << dialog.id;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ui::ControlTemplate& c = dialog.controls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("dialog " + std::to_string(dialog.id) + ", control #" + std::to_string(i) +
                     " (" + std::to_string(e.id) + ")");
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_STREQ(c.text, e.text);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        EXPECT_EQ(c.cx, e.cx);
        EXPECT_EQ(c.cy, e.cy);
        EXPECT_EQ(c.style, StyleOf(e.notes));
    }
}

// Template order, which is also the tab order.
const std::vector<Expected> kMain = {
    {1000, K::Edit, "", 51, 209, 163, 12, ""},
    {1001, K::Edit, "", 51, 224, 163, 12, ""},
    {1002, K::Edit, "", 51, 239, 163, 12, ""},
    {1003, K::Edit, "", 51, 254, 25, 12, "digits only"},
    {1004, K::ComboBox, "", 121, 254, 93, 75, "sorted, vertical scroll"},
    {1005, K::Edit, "", 51, 270, 163, 12, ""},
    {1006, K::Edit, "", 51, 286, 25, 12, "auto-scroll"},
    {1052, K::PushButton, "Write Tags", 132, 314, 50, 14, ""},
    {1049, K::PushButton, "About", 256, 314, 50, 14, ""},
    {1051, K::PushButton, "Exit", 318, 314, 50, 14, ""},
    {1018, K::StaticText, "Title", 30, 211, 14, 8, ""},
    {1043, K::ListView, "List1", 6, 7, 493, 170,
     "report view, always shows the selection, border, no tab stop"},
    {1045, K::ProgressBar, "Progress1", 266, 200, 205, 9, "smooth"},
    {1019, K::StaticText, "Artist", 28, 225, 16, 8, ""},
    {1021, K::StaticText, "Album", 24, 241, 20, 8, ""},
    {1022, K::StaticText, "Year", 28, 255, 16, 8, ""},
    {1023, K::StaticText, "Comment", 14, 272, 30, 8, ""},
    {1012, K::GroupBox, "Tag Information", 6, 191, 244, 118, ""},
    {1024, K::CheckBox, "", 227, 211, 16, 8, "flat, no tab stop"},
    {1025, K::CheckBox, "", 227, 226, 16, 8, "flat, no tab stop"},
    {1026, K::CheckBox, "", 227, 241, 16, 8, "flat, no tab stop"},
    {1027, K::CheckBox, "", 80, 257, 16, 8, "flat, no tab stop"},
    {1028, K::CheckBox, "", 227, 257, 16, 8, "flat, no tab stop"},
    {1029, K::CheckBox, "", 227, 272, 16, 8, "flat, no tab stop"},
    {1034, K::StaticText, "Track", 24, 288, 20, 8, ""},
    {1030, K::CheckBox, "", 80, 289, 16, 8, "flat, no tab stop"},
    {1015, K::GroupBox, "Audio info", 256, 216, 244, 43, ""},
    {1017, K::StaticText, "Genre", 95, 256, 20, 8, ""},
    {1065, K::PushButton, "Directory", 70, 314, 50, 14, ""},
    {1016, K::GroupBox, "Choose the Tag Format for Write Tags / Rename Files", 256, 260, 244, 49,
     ""},
    {1031, K::CheckBox, "Custom Format", 266, 274, 63, 10, "flat, no tab stop"},
    {1032, K::Edit, "", 266, 287, 219, 14, "read-only, auto-scroll, no tab stop"},
    {1033, K::PushButton, "Format Options", 429, 270, 56, 14, "flat"},
    {1061, K::PushButton, "Empty Fields", 185, 286, 50, 14, "flat"},
    {1062, K::PushButton, "Remove Tags", 380, 314, 50, 14, ""},
    {1063, K::PushButton, "Refresh List", 8, 314, 50, 14, ""},
    {1068, K::StaticText, "0%", 473, 200, 19, 9, ""},
    {1069, K::PushButton, "Rename Files", 194, 314, 50, 14, ""},
    {1070, K::PushButton, "Correct Case", 121, 286, 50, 14, "flat"},
    {1071, K::PushButton, "Clean Filenames", 442, 314, 54, 14, ""},
    {1008, K::Edit, "", 6, 178, 493, 12, "read-only, auto-scroll"},
    {1067, K::GroupBox, "Status:", 256, 191, 244, 24, ""},
    {1036, K::StaticText, "Size:", 260, 227, 17, 8, ""},
    {1037, K::StaticText, "Length:", 344, 227, 27, 8, ""},
    {1038, K::StaticText, "MPEG-1 Layer 3", 425, 227, 72, 8, ""},
    {1039, K::StaticText, "Bitrate:", 260, 237, 26, 8, ""},
    {1040, K::StaticText, "Frequency:", 344, 237, 39, 8, ""},
    {1047, K::StaticText, "Mode:", 425, 237, 23, 8, ""},
    {1041, K::StaticText, "CRCs:", 312, 246, 22, 8, ""},
    {1042, K::StaticText, "Copyrighted:", 438, 246, 44, 8, ""},
    {1044, K::StaticText, "Original:", 260, 246, 30, 8, ""},
    {1046, K::StaticText, "Emphasis:", 356, 246, 36, 8, ""},
    {1048, K::StaticText, "3363450 bytes", 279, 227, 63, 8, ""},
    {1054, K::StaticText, "208 seconds", 373, 227, 48, 8, ""},
    {1050, K::StaticText, "128 kbps CBR", 288, 237, 54, 8, ""},
    {1055, K::StaticText, "44100 Hz", 385, 237, 36, 8, ""},
    {1058, K::StaticText, "Joint Stereo", 450, 237, 47, 8, ""},
    {1053, K::StaticText, "No", 336, 246, 14, 8, ""},
    {1056, K::StaticText, "No", 484, 246, 13, 8, ""},
    {1057, K::StaticText, "No", 292, 246, 14, 8, ""},
    {1059, K::StaticText, "None", 394, 246, 38, 8, ""},
};

TEST(MainDialog, HoldsItsControlsInTemplateOrder) {
    ExpectControls(resources::kMainDialog, kMain);
}

TEST(MainDialog, CaptionSizeFontAndStyle) {
    const ui::DialogTemplate& d = resources::kMainDialog;
    EXPECT_EQ(d.id, 102);
    EXPECT_STREQ(d.caption, "Tagwright v1.0");
    EXPECT_EQ(d.cx, 506);
    EXPECT_EQ(d.cy, 335);
    EXPECT_STREQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontPoints, 8);
    EXPECT_EQ(d.style,
              ui::kCaption | ui::kSysMenu | ui::kMinimizeBox | ui::kMaximizeBox | ui::kModalFrame);
}

TEST(MainDialog, NoDefaultButton) {
    for (const ui::ControlTemplate& c : resources::kMainDialog.controls)
        EXPECT_EQ(c.style & ui::kDefaultButton, 0u) << c.id;
}

TEST(Templates, ControlIdsAreUniqueAndControlsLieInsideTheirDialog) {
    for (const ui::DialogTemplate* d :
         {&resources::kAboutDialog, &resources::kMainDialog, &resources::kCustomFormatDialog,
          &resources::kOpenPanel, &resources::kLookupDialog, &resources::kTableDialog}) {
        std::set<int> ids;
        for (const ui::ControlTemplate& c : d->controls) {
            if (c.id != IDC_STATIC) {
                EXPECT_TRUE(ids.insert(c.id).second) << "dialog " << d->id << ": " << c.id;
            }
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.x + c.cx, d->cx) << "dialog " << d->id << ": " << c.id << " " << c.text;
            EXPECT_LE(c.y + c.cy, d->cy) << "dialog " << d->id << ": " << c.id << " " << c.text;
        }
    }
}

TEST(CustomFormatDialog, ControlsAndStyles) {
    const ui::DialogTemplate& d = resources::kCustomFormatDialog;
    EXPECT_EQ(d.id, 140);
    EXPECT_STREQ(d.caption, "Custom Format");
    EXPECT_EQ(d.cx, 278);
    EXPECT_EQ(d.cy, 262);
    EXPECT_STREQ(d.fontName, "MS Sans Serif");
    EXPECT_EQ(d.fontPoints, 8);
    EXPECT_EQ(d.style, ui::kCaption | ui::kSysMenu);
    ASSERT_EQ(d.controls.size(), 23u);

    const std::vector<Expected> spots = {
        {1, K::PushButton, "OK", 71, 236, 50, 14, "default"},
        {2, K::PushButton, "Cancel", 155, 236, 50, 14, ""},
        {1059, K::Edit, "", 57, 54, 196, 14, "read-only, auto-scroll"},
        {1060, K::Edit, "", 57, 33, 23, 14, "auto-scroll"},
        {1066, K::ListBox, "", 86, 75, 94, 82, "notifying, vertical scroll, no integral height"},
        {1061, K::PushButton, "Move Down", 193, 98, 50, 14, "flat"},
        {1010, K::CheckBox, "Use Leading Zeros For Track (ex: 007)", 33, 186, 138, 10, "flat"},
        {1012, K::CheckBox, "Append Mode to filename", 33, 214, 97, 10, "flat"},
    };
    for (const Expected& e : spots) {
        const ui::ControlTemplate* found = nullptr;
        for (const ui::ControlTemplate& c : d.controls)
            if (c.id == e.id)
                found = &c;
        ASSERT_NE(found, nullptr) << e.id;
        EXPECT_EQ(found->kind, e.kind) << e.id;
        EXPECT_STREQ(found->text, e.text);
        EXPECT_EQ(found->x, e.x) << e.id;
        EXPECT_EQ(found->y, e.y) << e.id;
        EXPECT_EQ(found->cx, e.cx) << e.id;
        EXPECT_EQ(found->cy, e.cy) << e.id;
        EXPECT_EQ(found->style, StyleOf(e.notes)) << e.id;
    }

    // Tab order of the field boxes and where the unaddressed captions stand.
    const int fieldOrder[] = {1053, 1054, 1055, 1056, 1057, 1058};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.controls[3 + i].id, fieldOrder[i]);
    EXPECT_STREQ(d.controls[2].text, "Custom Format");
    EXPECT_EQ(d.controls[2].kind, K::GroupBox);
    EXPECT_STREQ(d.controls[18].text, "Additional Custom File Rename Options");
    EXPECT_STREQ(d.controls[19].text, "Naming Rules");
    EXPECT_EQ(d.controls[19].id, IDC_STATIC);
}

TEST(OpenPanel, ChildPanelWithThreeControls) {
    const ui::DialogTemplate& d = resources::kOpenPanel;
    EXPECT_EQ(d.id, 146);
    EXPECT_STREQ(d.caption, "");
    EXPECT_EQ(d.cx, 285);
    EXPECT_EQ(d.cy, 38);
    EXPECT_EQ(d.style, ui::kChild | ui::kClipSiblings | ui::kControlParent | ui::k3dLook);
    ExpectControls(d, {
                          {-1, K::StaticText, "Folder Path:", 5, 4, 39, 8, "left-aligned"},
                          {1009, K::Edit, "", 54, 2, 156, 12, "border, tab stop, auto-scroll"},
                          {1022, K::CheckBox, "Recurse Subdirectories", 6, 20, 88, 8, "tab stop"},
                      });
}

TEST(AboutDialog, CaptionGroupIconProductLineAndOk) {
    const ui::DialogTemplate& d = resources::kAboutDialog;
    EXPECT_EQ(d.id, 100);
    EXPECT_STREQ(d.caption, "About Tagwright");
    EXPECT_EQ(d.cx, 281);
    EXPECT_EQ(d.cy, 202);
    int groups = 0, icons = 0, products = 0, oks = 0;
    for (const ui::ControlTemplate& c : d.controls) {
        if (c.kind == K::GroupBox && std::string(c.text) == "About Tagwright")
            ++groups;
        if (c.kind == K::StaticIcon && c.iconId == 128)
            ++icons;
        if (c.kind == K::StaticText && std::string(c.text) == "Tagwright v1.0")
            ++products;
        if (c.kind == K::PushButton) {
            EXPECT_EQ(c.id, 1);
            EXPECT_STREQ(c.text, "OK");
            EXPECT_EQ(c.style & ui::kDefaultButton, ui::kDefaultButton);
            ++oks;
        }
    }
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(icons, 1);
    EXPECT_EQ(products, 1);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(d.controls.size(), 4u); // nothing beside them
}

TEST(FileMenu, OneSubmenuWithItsItemsAndSeparatorsInOrder) {
    const ui::MenuTemplate& m = resources::kFileMenu;
    EXPECT_EQ(m.id, 135);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_STREQ(m.items[0].text, "File");
    struct Item {
        int command;
        const char* text; // nullptr: separator
    };
    const Item expected[] = {
        {32782, "Play"},
        {32793, "Enqueue in Winamp"},
        {32790, "Open File Directory"},
        {0, nullptr},
        {32786, "Write Tags"},
        {32787, "Rename Files"},
        {32788, "Remove Tags"},
        {32789, "Clean Filenames"},
        {32798, "Preview Rename..."},
        {32799, "Preview Tags from Names..."},
        {0, nullptr},
        {32794, "Select All Items"},
        {32792, "Refresh List"},
        {0, nullptr},
        {32800, "Cover Art..."},
        {32810, "Look Up Online..."},
        {32795, "Undo"},
        {32796, "Redo"},
        {32797, "Undo History..."},
    };
    const auto items = m.items[0].submenu;
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(items[i].submenu.empty());
        if (expected[i].text == nullptr) {
            EXPECT_TRUE(items[i].IsSeparator());
        } else {
            EXPECT_FALSE(items[i].IsSeparator());
            EXPECT_EQ(items[i].command, expected[i].command);
            EXPECT_STREQ(items[i].text, expected[i].text);
        }
    }
}

TEST(StringTable, AboutEntryAndNothingElse) {
    EXPECT_EQ(resources::LoadString(101), "&About Tagwright...");
    EXPECT_EQ(resources::LoadString(102), "");
    EXPECT_EQ(resources::LoadString(0), "");
}

TEST(Icon, BothImagesAreCompiledIn) {
    for (const int size : {16, 32}) {
        const QString path = QString(":/icons/128/%1.png").arg(size);
        ASSERT_TRUE(QFile::exists(path)) << size;
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        EXPECT_TRUE(image.hasAlphaChannel());
        // Drawn, not blank: the corners are clear and the middle is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);
    }
}

} // namespace
