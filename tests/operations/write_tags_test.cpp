// Write Tags on the real main window, on copies of the fixtures: what reaches the files, what
// the rows and fields show afterwards, the field check boxes, the ways the command is started,
// and the one message that names the files that could not be written.
#include <QComboBox>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "filelist/chooser_driver.h"
#include "platform/asf/metadata_editor.h"
#include "platform/asf/text.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::MutagenTags;
using Strings = std::vector<std::string>;

// The seven tag fields: their edit control (the genre box for Genre), check box and attribute.
struct Field {
    const char* name;
    int control;
    int check;
    const char* attribute;
};
const Field kFields[] = {
    {"Title", IDC_TITLE, IDC_CHECK_TITLE, "Title"},
    {"Artist", IDC_ARTIST, IDC_CHECK_ARTIST, "Author"},
    {"Album", IDC_ALBUM, IDC_CHECK_ALBUM, "WM/AlbumTitle"},
    {"Year", IDC_YEAR, IDC_CHECK_YEAR, "WM/Year"},
    {"Comment", IDC_COMMENT, IDC_CHECK_COMMENT, "Description"},
    {"Genre", IDC_GENRE, IDC_CHECK_GENRE, "WM/Genre"},
    {"Track", IDC_TRACK, IDC_CHECK_TRACK, "WM/Track"},
};

std::string Attr(const std::string& path, const std::string& name) {
    return CMediaTagAccess().GetAttributeText(path, name);
}

// The stored type of an attribute, or Unknown when the file does not have it.
asf::Type StoredType(const std::string& path, const std::string& name) {
    asf::MetadataEditor editor;
    asf::Value value;
    if (editor.Open(path) != asf::Result::Ok ||
        editor.GetAttributeByName(0, asf::Utf8ToUtf16(name), &value) != asf::Result::Ok)
        return asf::Type::Unknown;
    return value.type;
}

// Names of the Extended Content Description in header order: new names are appended there, so
// they show the order in which a file received them.
Strings DescriptorOrder(const std::string& path) {
    asf::MetadataEditor editor;
    std::vector<asf::Attribute> attributes;
    Strings names;
    if (editor.Open(path) != asf::Result::Ok ||
        editor.GetAttributes(&attributes) != asf::Result::Ok)
        return names;
    for (const asf::Attribute& a : attributes)
        if (a.place == asf::Place::ExtendedContentDescription)
            names.push_back(asf::Utf16ToUtf8(a.name));
    return names;
}

class WriteTagsTest : public twtest::MainWindowTest {
protected:
    static void SetText(const CTagEditorDlg& dlg, int id, const std::string& text) {
        dlg.GetDlgItem(id).SetWindowText(text);
    }
    // Picks a genre in the box as a user does, which sends the selection change.
    static void PickGenre(const CTagEditorDlg& dlg, const QString& genre) {
        auto* box = twtest::ControlAs<QComboBox>(dlg, IDC_GENRE);
        ASSERT_NE(box, nullptr);
        const int index = box->findText(genre);
        ASSERT_GE(index, 0) << genre.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

TEST_F(WriteTagsTest, AllFieldsTickedWriteSevenAttributesInOrderAndRefreshTheRows) {
    const std::string a = tree.Copy("plain.wma", "a.wma");
    const std::string b = tree.Copy("plain.wma", "b.wma");
    const std::string c = tree.Copy("mutagen-tagged.wma", "c.wma");
    const std::string d = tree.Copy("mutagen-tagged.wma", "d.wma");
    const auto dBytes = twtest::ReadBytes(d);
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 4);
        Strings lengths, bitrates;
        for (int row = 0; row < 4; ++row) {
            lengths.push_back(list.GetItemText(row, kColLength));
            bitrates.push_back(list.GetItemText(row, kColBitrate));
        }
        SelectRows(dlg, {0, 1, 2});
        ASSERT_EQ(dlg.m_nCurrentItem, 2);
        SetText(dlg, IDC_TITLE, "New Title");
        SetText(dlg, IDC_ARTIST, "New Artist");
        SetText(dlg, IDC_ALBUM, "New Album");
        SetText(dlg, IDC_YEAR, "2024");
        SetText(dlg, IDC_COMMENT, "New comment");
        SetText(dlg, IDC_TRACK, "5");
        PickGenre(dlg, "Jazz");
        twtest::Click(dlg, IDC_WRITE_TAGS);

        const std::map<std::string, std::string> written = {
            {"Title", "New Title"}, {"Author", "New Artist"},       {"WM/AlbumTitle", "New Album"},
            {"WM/Year", "2024"},    {"Description", "New comment"}, {"WM/Genre", "Jazz"},
            {"WM/Track", "5"},      {"WM/TrackNumber", "5"}};
        for (const std::string& path : {a, b, c}) {
            for (const auto& [attribute, value] : written) {
                EXPECT_EQ(Attr(path, attribute), value) << path << " " << attribute;
                EXPECT_EQ(StoredType(path, attribute), asf::Type::String) << attribute;
            }
        }
        // New names are appended: Album, then Year, then Genre, then both track numbers.
        EXPECT_EQ(DescriptorOrder(a),
                  (Strings{"WM/AlbumTitle", "WM/Year", "WM/Genre", "WM/Track", "WM/TrackNumber"}));
        // Cells 1 to 7 in column order: Title, Artist, Album, Year, Comment, Track, Genre.
        const Strings cells = {"New Title",   "New Artist", "New Album", "2024",
                               "New comment", "5",          "Jazz"};
        for (int row = 0; row < 3; ++row) {
            for (int column = kColTitle; column <= kColGenre; ++column)
                EXPECT_EQ(list.GetItemText(row, column), cells[column - 1]) << row << "," << column;
            EXPECT_EQ(list.GetItemText(row, kColLength), lengths[row]);
            EXPECT_EQ(list.GetItemText(row, kColBitrate), bitrates[row]);
        }
        EXPECT_EQ(list.GetItemText(3, kColTitle), "Harbour Lights");
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "New Album");
        EXPECT_TRUE(boxes.records.empty());
    });
    EXPECT_EQ(twtest::ReadBytes(d), dBytes) << "a file that was not selected changed";
    for (const std::string& path : {a, c}) {
        const auto tags = MutagenTags(path);
        EXPECT_EQ(tags.at("Title"), "New Title");
        EXPECT_EQ(tags.at("Author"), "New Artist");
        EXPECT_EQ(tags.at("WM/AlbumTitle"), "New Album");
        EXPECT_EQ(tags.at("WM/Year"), "2024");
        EXPECT_EQ(tags.at("Description"), "New comment");
        EXPECT_EQ(tags.at("WM/Track"), "5");
        EXPECT_EQ(tags.at("WM/Genre"), "Jazz");
    }
}

// Each check box greys its field out and keeps it from being written; ticked again, both come
// back. A ticked box that is disabled (as the naming rules leave one) is not written either.
TEST_F(WriteTagsTest, AnUntickedOrDisabledFieldIsNotWritten) {
    for (const Field& f : kFields)
        tree.Copy("mutagen-tagged.wma", std::string(f.name) + ".wma");
    const std::map<std::string, std::string> before = {{"Title", "Harbour Lights"},
                                                       {"Author", "The Quiet Pier"},
                                                       {"WM/AlbumTitle", "Low Tide"},
                                                       {"WM/Year", "1999"},
                                                       {"Description", "Recorded live"},
                                                       {"WM/Genre", "Folk"},
                                                       {"WM/Track", "4"}};
    for (const bool disableInstead : {false, true}) {
        SCOPED_TRACE(disableInstead ? "disabled box" : "unticked box");
        Run([&](CTagEditorDlg& dlg) {
            for (const Field& f : kFields) {
                SCOPED_TRACE(f.name);
                const int row = dlg.m_listFiles.FindItemExact(-1, std::string(f.name) + ".wma");
                ASSERT_GE(row, 0);
                twtest::ClickRow(dlg, IDC_FILE_LIST, row);
                for (const Field& g : kFields)
                    if (g.control != IDC_GENRE)
                        SetText(dlg, g.control, "x");
                PickGenre(dlg, "Jazz");
                const ui::Window box = dlg.GetDlgItem(f.check);
                const ui::Window field = dlg.GetDlgItem(f.control);
                if (disableInstead) {
                    box.EnableWindow(false);
                } else {
                    twtest::Click(dlg, f.check);
                    EXPECT_EQ(ui::Button(box.Handle()).GetCheck(), ui::Button::kUnchecked);
                    EXPECT_FALSE(field.IsWindowEnabled());
                }
                twtest::Click(dlg, IDC_WRITE_TAGS);
                const std::string path = dlg.GetRowPath(row);
                // The refill takes the row's genre but leaves the box as the user set it.
                EXPECT_EQ(dlg.m_strGenre, dlg.m_listFiles.GetItemText(row, kColGenre));
                EXPECT_EQ(dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel()), "Jazz");
                for (const Field& g : kFields) {
                    const std::string expected =
                        &g == &f ? before.at(g.attribute) : (g.control == IDC_GENRE ? "Jazz" : "x");
                    EXPECT_EQ(Attr(path, g.attribute), expected) << g.attribute;
                }
                if (disableInstead) {
                    box.EnableWindow(true);
                } else {
                    twtest::Click(dlg, f.check);
                    EXPECT_EQ(ui::Button(box.Handle()).GetCheck(), ui::Button::kChecked);
                    EXPECT_TRUE(field.IsWindowEnabled());
                }
            }
        });
        for (const Field& f : kFields)
            tree.Copy("mutagen-tagged.wma", std::string(f.name) + ".wma");
    }
}

TEST_F(WriteTagsTest, EmptyFieldsWriteEmptyStringsAndTrailingSpacesAreKeptButShownTrimmed) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma");
    const std::string b = tree.Copy("mutagen-tagged.wma", "b.wma");
    Run([&](CTagEditorDlg& dlg) {
        SelectRows(dlg, {0, 1});
        twtest::Click(dlg, IDC_EMPTY_FIELDS);
        SetText(dlg, IDC_ALBUM, "Spaced  ");
        SetText(dlg, IDC_COMMENT, "tab\t");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        for (const std::string& path : {a, b}) {
            EXPECT_EQ(Attr(path, "Title"), "");
            EXPECT_EQ(StoredType(path, "Title"), asf::Type::String) << "the attribute is kept";
            EXPECT_EQ(StoredType(path, "WM/Track"), asf::Type::String);
            EXPECT_EQ(Attr(path, "WM/AlbumTitle"), "Spaced  ");
            EXPECT_EQ(Attr(path, "Description"), "tab\t");
            // The genre written is m_strGenre, which Empty Fields leaves as the row's.
            EXPECT_EQ(Attr(path, "WM/Genre"), "Folk");
        }
        EXPECT_EQ(dlg.m_listFiles.GetItemText(1, kColAlbum), "Spaced");
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColComment), "tab");
        // Row 1 is current: the fields are refilled from it.
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "Spaced");
        EXPECT_EQ(dlg.m_editComment.GetWindowText(), "tab");
    });
}

TEST_F(WriteTagsTest, WithNoRowSelectedNothingIsWrittenAndTheFieldsStay) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma");
    const auto bytes = twtest::ReadBytes(a);
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetSelectedCount(), 0);
        SetText(dlg, IDC_ALBUM, "Typed");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        EXPECT_EQ(Texts(), Strings{"No items were selected!\n"});
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "Typed");
    });
    EXPECT_EQ(twtest::ReadBytes(a), bytes);
}

// Write Tags (button and menu command) and the double click write the fields from the edit
// fields when "Custom Format" is unticked, and never do so when it is ticked.
TEST_F(WriteTagsTest, EveryWayOfStartingTheWriteHonoursCustomFormat) {
    enum class Way { Button, Menu, DoubleClick };
    for (const Way way : {Way::Button, Way::Menu, Way::DoubleClick}) {
        for (const bool custom : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "way " << static_cast<int>(way) << " custom " << custom);
            const std::string path = tree.Copy("mutagen-tagged.wma", "a.wma");
            boxes.records.clear();
            Run([&](CTagEditorDlg& dlg) {
                twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
                if (custom)
                    dlg.m_checkCustomFormat.SetCheck(ui::Button::kChecked);
                if (way == Way::Button) {
                    twtest::Click(dlg, IDC_WRITE_TAGS);
                } else if (way == Way::Menu) {
                    dlg.PostCommand(ID_FILE_WRITE_TAGS);
                    ASSERT_TRUE(twtest::WaitFor([&] {
                        return !boxes.records.empty() ||
                               StoredType(path, "WM/Track") == asf::Type::String;
                    }));
                } else {
                    // The first click of the double click fills the fields from the row, so the
                    // row's own values go back; the Track number becomes a string.
                    twtest::DoubleClickRow(dlg, IDC_FILE_LIST, 0);
                }
                EXPECT_EQ(dlg.m_nCurrentItem, 0);
                EXPECT_EQ(ui::WaitCursorCount(), 0);
            });
            if (custom) {
                // Tagged from the name "a": the rule's first field, Artist, takes it.
                EXPECT_TRUE(boxes.records.empty());
                EXPECT_EQ(Attr(path, "Author"), "a");
            } else {
                EXPECT_TRUE(boxes.records.empty());
                EXPECT_EQ(StoredType(path, "WM/Track"), asf::Type::String);
                EXPECT_EQ(Attr(path, "WM/Track"), "4");
                EXPECT_EQ(Attr(path, "Title"), "Harbour Lights");
            }
        }
    }
}

TEST_F(WriteTagsTest, ADoubleClickBelowTheRowsWritesTheSelectionAndEmptiesTheFields) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma");
    Run([&](CTagEditorDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        SetText(dlg, IDC_ALBUM, "Kept");
        dlg.OnSelectAllItems(); // a click below the rows would clear the selection first
        ui::Notification n;
        n.id = IDC_FILE_LIST;
        n.event = ui::Event::DblClk;
        n.item = -1;
        dlg.OnListDblClk(n);
        EXPECT_EQ(Attr(a, "WM/AlbumTitle"), "Kept");
        EXPECT_EQ(dlg.m_nCurrentItem, -1);
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "");
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), "");
    });
}

// Files that cannot be written do not stop the others; the command ends with one message that
// names them and why, and their rows show what the files hold.
TEST_F(WriteTagsTest, FilesThatCannotBeWrittenAreNamedInOneMessage) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma");
    const std::string b = tree.Copy("signed.wma", "b.wma");
    const std::string c = tree.Copy("mutagen-tagged.wma", "c.wma");
    const std::string gone = tree.Copy("mutagen-tagged.wma", "d.wma");
    const std::string e = tree.Copy("mutagen-tagged.wma", "e.wma");
    const bool root = ::geteuid() == 0;
    if (!root) {
        ASSERT_EQ(::chmod(e.c_str(), 0444), 0);
    }
    const std::string signedTitle = Attr(b, "Title");
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 5);
        SelectRows(dlg, {0, 1, 2, 3, 4});
        std::filesystem::remove(gone);
        SetText(dlg, IDC_TITLE, "Written");
        // The message comes once the wait cursor is off.
        EXPECT_EQ(CursorsAtBoxes([&] { twtest::Click(dlg, IDC_WRITE_TAGS); }), std::vector<int>{0});
        EXPECT_EQ(Attr(a, "Title"), "Written");
        EXPECT_EQ(Attr(c, "Title"), "Written");
        EXPECT_EQ(Attr(b, "Title"), signedTitle);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(1, kColTitle), signedTitle);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(3, kColTitle), "");
        ASSERT_EQ(boxes.records.size(), 1u);
        const std::string& text = boxes.records[0].text;
        EXPECT_EQ(
            text.find("Could not write the tags of " + std::string(root ? "2" : "3") + " files:\n"),
            0u)
            << text;
        EXPECT_NE(text.find(b + ": the header carries a digital signature"), std::string::npos)
            << text;
        EXPECT_NE(text.find(gone + ": the file cannot be opened or read (No such file"),
                  std::string::npos)
            << text;
        if (!root) {
            EXPECT_NE(text.find(e + ": the file cannot be opened or read (Permission denied)"),
                      std::string::npos)
                << text;
            EXPECT_EQ(dlg.m_listFiles.GetItemText(4, kColTitle), "Harbour Lights");
        }
        EXPECT_EQ(text.find(a + ":"), std::string::npos) << text;
    });
}

TEST_F(WriteTagsTest, TheMessageNamesTenFilesAndCountsTheRest) {
    for (int i = 0; i < 12; ++i)
        tree.Copy("signed.wma", "s" + std::to_string(100 + i) + ".wma");
    Run([&](CTagEditorDlg& dlg) {
        dlg.OnSelectAllItems();
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(boxes.records.size(), 1u);
        const std::string& text = boxes.records[0].text;
        for (int i = 0; i < 12; ++i) {
            const bool named = text.find(tree.PathOf("s" + std::to_string(100 + i) + ".wma") +
                                         ": ") != std::string::npos;
            EXPECT_EQ(named, i < 10) << i;
        }
        EXPECT_NE(text.find("\nand 2 more\n"), std::string::npos) << text;
    });
}

// A field longer than its maximum stops the command at the exchange's own message.
TEST_F(WriteTagsTest, AFieldOverItsMaximumWritesNothing) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma");
    const auto bytes = twtest::ReadBytes(a);
    Run([&](CTagEditorDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        SetText(dlg, IDC_COMMENT, std::string(257, 'c'));
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_NE(boxes.records[0].text.find("256"), std::string::npos) << boxes.records[0].text;
    });
    EXPECT_EQ(twtest::ReadBytes(a), bytes);
}

// What a user does: pick the folder in the chooser, click a row, select five rows, change
// Album, untick the other fields, press Write Tags. (Selecting rows shows the last one in the
// fields, so the edit comes after.)
TEST_F(WriteTagsTest, AlbumOnlyOnFiveRows) {
    Strings paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(tree.Copy("mutagen-tagged.wma", "music/t" + std::to_string(i) + ".wma"));
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 0);
        {
            twtest::ChooserDriver chooser([](QFileDialog& d, const ui::Window&) {
                twtest::EnterFolder(d, QStringLiteral("music"));
                twtest::PressOpen(d);
            });
            twtest::Click(dlg, IDC_DIRECTORY);
            ASSERT_EQ(chooser.shown, 1);
        }
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 6);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 4, Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_EQ(dlg.m_listFiles.GetSelectedCount(), 5);
        ASSERT_EQ(dlg.m_editAlbum.GetWindowText(), "Low Tide");
        dlg.m_editAlbum.SetSel(0, -1);
        twtest::Type(dlg, IDC_ALBUM, QString::fromUtf8("\u00C9t\u00E9 2024"));
        for (const Field& f : kFields)
            if (f.control != IDC_ALBUM)
                twtest::Click(dlg, f.check);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColAlbum),
                      row < 5 ? "\xC3\x89t\xC3\xA9 2024" : "Low Tide")
                << row;
    });
    for (int i = 0; i < 6; ++i) {
        const auto tags = MutagenTags(paths[i]);
        EXPECT_EQ(tags.at("WM/AlbumTitle"), i < 5 ? "\xC3\x89t\xC3\xA9 2024" : "Low Tide") << i;
        EXPECT_EQ(tags.at("Title"), "Harbour Lights");
        EXPECT_EQ(tags.at("WM/Track"), "4");
    }
}

// Several files whose Title, Comment and Track differ: fields the user leaves as the clicked row
// filled them are written to all of them only when the user says so.
class UnchangedFieldsTest : public WriteTagsTest {
protected:
    // Seven fields in column order: Title, Artist, Album, Year, Comment, Track, Genre.
    static Strings Tags(const std::string& path) {
        Strings tags;
        for (const char* name : {"Title", "Artist", "Album", "Year", "Comment", "Track", "Genre"})
            tags.push_back((CMediaTagAccess().*TagFieldNamed(name).getter)(path));
        return tags;
    }
    // a.wma, b.wma, c.wma (rows 0 to 2): Title, Comment and Track of their own, the rest alike.
    Strings MakeDifferingFiles() {
        Strings paths;
        for (const std::string name : {"a", "b", "c"}) {
            const std::string path = tree.Copy("mutagen-tagged.wma", name + ".wma");
            CMediaTagAccess().SetTitle(path, "Title " + name);
            CMediaTagAccess().SetComment(path, "Comment " + name);
            CMediaTagAccess().SetTrack(path, std::to_string(name[0] - 'a' + 1));
            paths.push_back(path);
        }
        return paths;
    }
    static constexpr const char* kQuestion =
        "Title, Comment and Track differ among the 3 selected files and were not changed. Write "
        "them to all 3 files too?";
};

TEST_F(UnchangedFieldsTest, YesWritesTheClickedRowsValuesNoKeepsEachFilesOwnCancelWritesNothing) {
    const Strings paths = MakeDifferingFiles();
    std::vector<Strings> before;
    std::vector<twtest::Bytes> bytes;
    for (const std::string& path : paths) {
        before.push_back(Tags(path));
        bytes.push_back(twtest::ReadBytes(path));
    }
    for (const int answer : {ui::IDYES, ui::IDNO, ui::IDCANCEL}) {
        SCOPED_TRACE(answer);
        boxes.yesNoCancel.clear();
        boxes.yesNoCancelAnswer = answer;
        Run([&](CTagEditorDlg& dlg) {
            SelectRows(dlg, {0, 1, 2});
            ASSERT_EQ(dlg.m_nCurrentItem, 2);
            SetText(dlg, IDC_ALBUM, "New Album");
            twtest::Click(dlg, IDC_WRITE_TAGS);
            ASSERT_EQ(boxes.yesNoCancel.size(), 1u);
            EXPECT_EQ(boxes.yesNoCancel[0].text, kQuestion);
            EXPECT_EQ(boxes.yesNoCancel[0].icon, ui::MessageIcon::Question);
            EXPECT_TRUE(boxes.records.empty()) << Texts()[0];
            // Cancel leaves the fields as the user typed them; a write refills them.
            EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "New Album");
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Title c");
        });
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            if (answer == ui::IDCANCEL) {
                EXPECT_EQ(twtest::ReadBytes(paths[i]), bytes[i]);
                continue;
            }
            Strings expected = answer == ui::IDYES ? before[2] : before[i];
            expected[2] = "New Album";
            EXPECT_EQ(Tags(paths[i]), expected);
            EXPECT_EQ(MutagenTags(paths[i]).at("WM/AlbumTitle"), "New Album");
        }
        for (const std::string& path : paths)
            tree.Copy("mutagen-tagged.wma", path.substr(path.rfind('/') + 1));
        MakeDifferingFiles();
        for (std::size_t i = 0; i < paths.size(); ++i)
            bytes[i] = twtest::ReadBytes(paths[i]);
    }
}

// When the question comes and what it names: only ticked fields left as filled whose cells
// differ among two or more selected rows; one field is named in the singular.
TEST_F(UnchangedFieldsTest, AskedOnlyAboutTickedUnchangedFieldsThatDiffer) {
    struct Case {
        const char* what;
        std::vector<int> rows;
        std::function<void(const CTagEditorDlg&)> edit;
        const char* question; // "" for none
    };
    const auto typeAlbum = [](const CTagEditorDlg& dlg) { SetText(dlg, IDC_ALBUM, "New Album"); };
    const auto changeDiffering = [](const CTagEditorDlg& dlg) {
        SetText(dlg, IDC_TITLE, "T");
        SetText(dlg, IDC_COMMENT, "C");
        SetText(dlg, IDC_TRACK, "9");
    };
    const Case cases[] = {
        {"one selected file", {1}, typeAlbum, ""},
        {"rows that agree", {0, 3}, typeAlbum, ""},
        {"every differing field changed", {0, 1, 2}, changeDiffering, ""},
        {"Title changed",
         {0, 1, 2},
         [](const CTagEditorDlg& dlg) { SetText(dlg, IDC_TITLE, "T"); },
         "Comment and Track differ among the 3 selected files and were not changed. Write them to "
         "all 3 files too?"},
        {"Title and Comment changed, two of the rows",
         {1, 2},
         [](const CTagEditorDlg& dlg) {
             SetText(dlg, IDC_TITLE, "T");
             SetText(dlg, IDC_COMMENT, "C");
         },
         "Track differs among the 2 selected files and was not changed. Write it to all 2 files "
         "too?"},
        {"changed and changed back",
         {0, 1, 2},
         [](const CTagEditorDlg& dlg) {
             SetText(dlg, IDC_TITLE, "T");
             SetText(dlg, IDC_TITLE, "Title c");
         },
         kQuestion},
        {"Comment unticked",
         {0, 1, 2},
         [](const CTagEditorDlg& dlg) { twtest::Click(dlg, IDC_CHECK_COMMENT); },
         "Title and Track differ among the 3 selected files and were not changed. Write them to "
         "all 3 files too?"},
        {"a genre picked in the box where the genres differ",
         {0, 1, 2, 4},
         [&](const CTagEditorDlg& dlg) {
             PickGenre(dlg, "Jazz");
             changeDiffering(dlg);
         },
         ""},
        {"the genres differ and the one filled is kept",
         {0, 1, 2, 4},
         changeDiffering,
         "Genre differs among the 4 selected files and was not changed. Write it to all 4 files "
         "too?"},
        // Empty Fields empties them on purpose: nothing counts as left as filled.
        {"after Empty Fields",
         {0, 1, 2},
         [](const CTagEditorDlg& dlg) {
             twtest::Click(dlg, IDC_EMPTY_FIELDS);
             SetText(dlg, IDC_ALBUM, "New Album");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDifferingFiles();
        const std::string same = tree.Copy("mutagen-tagged.wma", "d.wma"); // agrees with a
        CMediaTagAccess().SetTitle(same, "Title a");
        CMediaTagAccess().SetComment(same, "Comment a");
        CMediaTagAccess().SetTrack(same, "1");
        CMediaTagAccess().SetGenre(tree.Copy("mutagen-tagged.wma", "e.wma"), "Blues");
        boxes.yesNoCancel.clear();
        boxes.yesNoCancelAnswer = ui::IDCANCEL;
        Run([&](CTagEditorDlg& dlg) {
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 5);
            for (std::size_t i = 0; i < c.rows.size(); ++i)
                twtest::ClickRow(dlg, IDC_FILE_LIST, c.rows[i], Qt::LeftButton,
                                 i == 0 ? Qt::NoModifier : Qt::ControlModifier);
            c.edit(dlg);
            twtest::Click(dlg, IDC_WRITE_TAGS);
        });
        if (*c.question) {
            ASSERT_EQ(boxes.yesNoCancel.size(), 1u);
            EXPECT_EQ(boxes.yesNoCancel[0].text, c.question);
        } else {
            EXPECT_TRUE(boxes.yesNoCancel.empty()) << boxes.yesNoCancel[0].text;
        }
    }
}

// No with every ticked field among those asked about leaves nothing to write: nothing is
// written and nothing more is said, as when no box is ticked.
TEST_F(UnchangedFieldsTest, NoWithNothingElseTickedWritesNothing) {
    const Strings paths = MakeDifferingFiles();
    std::vector<twtest::Bytes> bytes;
    for (const std::string& path : paths)
        bytes.push_back(twtest::ReadBytes(path));
    Run([&](CTagEditorDlg& dlg) {
        SelectRows(dlg, {0, 1, 2});
        for (int box : {IDC_CHECK_ARTIST, IDC_CHECK_ALBUM, IDC_CHECK_YEAR, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(boxes.yesNoCancel.size(), 1u);
        EXPECT_EQ(boxes.yesNoCancel[0].text, kQuestion);
        EXPECT_TRUE(boxes.records.empty()) << Texts()[0];
    });
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(twtest::ReadBytes(paths[i]), bytes[i]) << paths[i];
}

// Tagging from names writes the fields outside the rule from the fields: the same question,
// about those fields only (the rule's own are greyed out).
TEST_F(UnchangedFieldsTest, TaggingFromNamesAsksAboutTheFieldsOutsideTheRule) {
    const Strings paths = MakeDifferingFiles();
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        SelectRows(dlg, {0, 1, 2});
        twtest::Click(dlg, IDC_WRITE_TAGS);
    });
    ASSERT_EQ(boxes.yesNoCancel.size(), 1u);
    EXPECT_EQ(boxes.yesNoCancel[0].text,
              "Comment and Track differ among the 3 selected files and were not changed. Write "
              "them to all 3 files too?");
    // No: each file is tagged from its own name and keeps its Comment and Track.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        const Strings tags = Tags(paths[i]);
        EXPECT_EQ(tags[1], name) << paths[i];
        EXPECT_EQ(tags[4], "Comment " + name) << paths[i];
        EXPECT_EQ(tags[5], std::to_string(i + 1)) << paths[i];
    }
}

} // namespace
