// Write Tags with Custom Format ticked, on real files: each selected file's name cut by the rule
// into its fields, the fields outside the rule from the edit fields, the rows read back.
#include "naming_window.h"

namespace {

using twtest::FileTags;
using twtest::MutagenTags;
using twtest::Strings;

class TagFromNamesTest : public twtest::NamingWindowTest {};

// Artist and Title (and Album when given) of a file as mutagen reads them; "-" for none.
Strings Mutagen(const std::string& path, bool withAlbum = false) {
    auto tags = MutagenTags(path);
    auto get = [&](const char* name) {
        const auto it = tags.find(name);
        return it == tags.end() ? std::string("-") : it->second;
    };
    Strings values{get("Author"), get("Title")};
    if (withAlbum)
        values.push_back(get("WM/AlbumTitle"));
    return values;
}

TEST_F(TagFromNamesTest, SelectedFilesTakeTheirFieldsFromTheirNames) {
    struct Case {
        const char* name;
        Strings after; // Author, Title, Album as mutagen reads them
        Strings cells; // Artist and Title cells of the row afterwards
    };
    const Case cases[] = {
        {"Some Band - Some Song.wma",
         {"Some Band", "Some Song", "New Album"},
         {"Some Band", "Some Song"}},
        // No separator: the first field takes the whole name, the second keeps its value.
        {"NoSeparator.wma",
         {"NoSeparator", "Old Title", "New Album"},
         {"NoSeparator", "Old Title"}},
        // Surplus pieces are not used.
        {"A - B - C.wma", {"A", "B", "New Album"}, {"A", "B"}},
        // Ending in the separator: Title is written as empty text.
        {"Only Band - .wma", {"Only Band", "", "New Album"}, {"Only Band", ""}},
        // Nothing but the extension: one empty piece for Artist.
        {".wma", {"", "Old Title", "New Album"}, {"", "Old Title"}},
        {"\xC3\x89lodie - \xC3\x89t\xC3\xA9.WMA",
         {"\xC3\x89lodie", "\xC3\x89t\xC3\xA9", "New Album"},
         {"\xC3\x89lodie", "\xC3\x89t\xC3\xA9"}},
    };
    for (const Case& c : cases)
        twtest::MakeFile(tree, c.name, {"Old Artist", "Old Title", "Old Album", "1999"});
    twtest::MakeFile(tree, "Not Selected - Untouched.wma", {"Old Artist", "Old Title"});

    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        // Album is outside the rule: written from its field. Year and the others unticked.
        for (int box : {IDC_CHECK_YEAR, IDC_CHECK_COMMENT, IDC_CHECK_TRACK, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        for (const Case& c : cases) {
            const int row = RowOf(dlg, c.name);
            ASSERT_GE(row, 0) << c.name;
            twtest::ClickRow(dlg, IDC_FILE_LIST, row, Qt::LeftButton,
                             &c == cases ? Qt::NoModifier : Qt::ControlModifier);
        }
        dlg.GetDlgItem(IDC_ALBUM).SetWindowText("New Album");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        for (const Case& c : cases) {
            const int row = RowOf(dlg, c.name);
            EXPECT_EQ((Strings{dlg.m_listFiles.GetItemText(row, kColArtist),
                               dlg.m_listFiles.GetItemText(row, kColTitle)}),
                      c.cells)
                << c.name;
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColAlbum), "New Album") << c.name;
        }
    });
    for (const Case& c : cases) {
        EXPECT_EQ(Mutagen(tree.PathOf(c.name), true), c.after) << c.name;
        EXPECT_EQ(MutagenTags(tree.PathOf(c.name))["WM/Year"], "1999") << c.name;
    }
    EXPECT_EQ(Mutagen(tree.PathOf("Not Selected - Untouched.wma")),
              (Strings{"Old Artist", "Old Title"}));
    EXPECT_EQ(Texts(), Strings{});
}

TEST_F(TagFromNamesTest, TheDoubleClickTagsFromNamesAndTheFieldsShowTheCurrentRow) {
    twtest::MakeFile(tree, "03 - Some Song.wma", {"Old Artist", "Old Title", "", "", "", "9"});
    Run([&](CTagEditorDlg& dlg) {
        // Rule "<Track> - <Title>": Track checked before Title.
        ChooseRule(dlg, {IDC_CF_ARTIST, IDC_CF_TITLE, IDC_CF_TRACK, IDC_CF_TITLE});
        ASSERT_EQ(dlg.m_strFormat, "<Track> - <Title>");
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::DoubleClickRow(dlg, IDC_FILE_LIST, 0);
        EXPECT_EQ(dlg.GetDlgItem(IDC_TRACK).GetWindowText(), "03");
        EXPECT_EQ(dlg.GetDlgItem(IDC_TITLE).GetWindowText(), "Some Song");
    });
    auto tags = MutagenTags(tree.PathOf("03 - Some Song.wma"));
    EXPECT_EQ(tags["WM/Track"], "03");
    EXPECT_EQ(tags["Title"], "Some Song");
    // The other fields were written back from the fields that showed the row.
    EXPECT_EQ(tags["Author"], "Old Artist");
}

TEST_F(TagFromNamesTest, NoSelectionSaysSoAndAnEmptyRuleWritesNothingFromTheNames) {
    twtest::MakeFile(tree, "Some Band - Some Song.wma", {"Old Artist", "Old Title"});
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ChooseRule(dlg, {IDC_CF_REMOVE_ALL});
        for (int box : {IDC_CHECK_TITLE, IDC_CHECK_ARTIST, IDC_CHECK_ALBUM, IDC_CHECK_YEAR,
                        IDC_CHECK_COMMENT, IDC_CHECK_TRACK, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::Click(dlg, IDC_WRITE_TAGS);
    });
    EXPECT_EQ(Texts(), Strings{"No items were selected!\n"});
    EXPECT_EQ(Mutagen(tree.PathOf("Some Band - Some Song.wma")),
              (Strings{"Old Artist", "Old Title"}));
}

TEST_F(TagFromNamesTest, AFileThatCannotBeWrittenIsNamedAtTheEnd) {
    // A file with a listed name but no media header: every write to it fails.
    const std::string locked = tree.Copy("not-asf.wma", "Broken - Song.wma");
    const std::vector<std::uint8_t> before = twtest::ReadBytes(locked);
    twtest::MakeFile(tree, "Open - Song.wma", {"Old", "Old"});
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        SelectRows(dlg, {0, 1});
        EXPECT_EQ(CursorsAtBoxes([&] { twtest::Click(dlg, IDC_WRITE_TAGS); }), std::vector<int>{0});
    });
    ASSERT_EQ(boxes.records.size(), 1u);
    EXPECT_NE(boxes.records[0].text.find(locked), std::string::npos) << boxes.records[0].text;
    EXPECT_EQ(boxes.records[0].text.find("Open - Song.wma"), std::string::npos);
    EXPECT_EQ(Mutagen(tree.PathOf("Open - Song.wma")), (Strings{"Open", "Song"}));
    EXPECT_EQ(twtest::ReadBytes(locked), before);
}

} // namespace
