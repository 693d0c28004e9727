// Write Tags over several files whose values differ, driven as a user drives it: X input from
// xdotool on a display of its own with openbox (run-under-openbox.sh) clicks the rows with Ctrl,
// types into the Album field, presses Write Tags and answers the real question box with a key
// or a click. The files are checked afterwards. Look Up Online is driven the same way: Ctrl+L on
// the selected rows, its dialog against a server of the test's own on 127.0.0.1, Write, Ctrl+Z.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/list_columns.h"
#include "lookup/lookup_test_env.h"
#include "lookup/test_server.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "support/x_input.h"
#include "tags/file_details.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ClickAt;
using twtest::ClickMiddle;
using twtest::Xdo;
using Strings = std::vector<std::string>;
using twtest::BoxAnswerer;
using twtest::ClickAt;
using twtest::ClickMiddle;
using twtest::Xdo;

// Seven fields in column order: Title, Artist, Album, Year, Comment, Track, Genre.
Strings Tags(const std::string& path) {
    Strings tags;
    for (const char* name : {"Title", "Artist", "Album", "Year", "Comment", "Track", "Genre"})
        tags.push_back((CMediaTagAccess().*TagFieldNamed(name).getter)(path));
    return tags;
}

class WriteTagsXInputTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a window manager: run through run-under-openbox.sh";
        // The real question box, not the recorder; other message boxes stay recorded.
        ui::SetYesNoCancelRecorder({});
    }

    // a.wma, b.wma, c.mp3 (rows 0 to 2): Title, Comment and Track of their own, the rest alike.
    void MakeFiles() {
        paths = {tree.Copy("mutagen-tagged.wma", "a.wma"), tree.Copy("mutagen-tagged.wma", "b.wma"),
                 tree.Copy("untagged.mp3", "c.mp3")};
        CMediaTagAccess tags;
        const std::string mp3 = paths[2];
        tags.SetArtist(mp3, "The Quiet Pier");
        tags.SetAlbum(mp3, "Low Tide");
        tags.SetYear(mp3, "1999");
        tags.SetGenre(mp3, "Folk");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            tags.SetTitle(paths[i], "Title " + n);
            tags.SetComment(paths[i], "Comment " + n);
            tags.SetTrack(paths[i], n);
        }
    }

    // Runs the window; body runs once the window manager has shown and activated it.
    void Run(const std::function<void(CTagEditorDlg&)>& body) {
        CTagEditorDlg dlg(tree.Path());
        twtest::RunModal(
            dlg,
            [&](ui::Dialog&) {
                EXPECT_TRUE(twtest::WaitFor([&] { return ui::ToQt(dlg)->isActiveWindow(); }));
                body(dlg);
                dlg.EndDialog(ui::IDCANCEL);
            },
            60000);
    }

    static QTableView* List(const CTagEditorDlg& dlg) {
        return twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
    }
    // Replaces the Album field's text by typing, as a user does: click, Ctrl+A, type.
    static void TypeAlbum(const CTagEditorDlg& dlg, const std::string& text) {
        auto* album = twtest::ControlAs<QLineEdit>(dlg, IDC_ALBUM);
        ASSERT_NE(album, nullptr);
        ASSERT_TRUE(ClickMiddle(album));
        ASSERT_TRUE(twtest::WaitFor([&] { return album->hasFocus(); }));
        ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "ctrl+a"}));
        ASSERT_TRUE(Xdo({"type", "--delay", "5", QString::fromStdString(text)}));
        ASSERT_TRUE(twtest::WaitFor([&] { return album->text().toStdString() == text; }));
    }
    // Presses Write Tags with the mouse; the box is answered by answer. Returns once the handler
    // has ended.
    static void WriteTags(const CTagEditorDlg& dlg, BoxAnswerer& answerer) {
        ASSERT_TRUE(ClickMiddle(twtest::Control(dlg, IDC_WRITE_TAGS)));
        ASSERT_TRUE(twtest::WaitFor([&] { return answerer.sent; }, 20000));
        ASSERT_TRUE(twtest::WaitFor(
            [] { return !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
        ASSERT_TRUE(twtest::DeliverPostedEvents());
    }
    static bool PressKey(const char* key) { return Xdo({"key", "--clearmodifiers", key}); }

    twtest::ScratchDir tree;
    Strings paths;
};

const char kQuestion[] = "Title, Comment and Track differ among the 3 selected files and were not "
                         "changed. Write them to all 3 files too?";

// Escape cancels (nothing written), Return takes the default No (only Album written, each file
// keeps its own Title, Comment and Track), a click on Yes writes the clicked row's values to all.
TEST_F(WriteTagsXInputTest, EscapeCancelsReturnWritesOnlyTheChangedFieldAClickOnYesWritesAll) {
    MakeFiles();
    std::vector<Strings> before;
    std::vector<twtest::Bytes> bytes;
    for (const std::string& path : paths) {
        before.push_back(Tags(path));
        bytes.push_back(twtest::ReadBytes(path));
    }
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 3);
        twtest::SelectRowsThroughX(dlg, {0, 1, 2});
        TypeAlbum(dlg, "New Album");
        {
            BoxAnswerer escape([](QMessageBox&) { return PressKey("Escape"); });
            WriteTags(dlg, escape);
            EXPECT_EQ(escape.text, kQuestion);
            EXPECT_EQ(escape.icon, QMessageBox::Question);
            EXPECT_EQ(escape.defaultButton, QMessageBox::No);
        }
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(twtest::ReadBytes(paths[i]), bytes[i]) << "after Escape: " << paths[i];
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "New Album");

        {
            BoxAnswerer enter([](QMessageBox&) { return PressKey("Return"); });
            WriteTags(dlg, enter);
            EXPECT_EQ(enter.text, kQuestion);
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Strings expected = before[i];
            expected[2] = "New Album";
            EXPECT_EQ(Tags(paths[i]), expected) << "after Return: " << paths[i];
        }

        // The fields are refilled from row 2 after the write; a new Album, then Yes by a click.
        TypeAlbum(dlg, "Third Album");
        {
            BoxAnswerer yes(
                [](QMessageBox& box) { return ClickMiddle(box.button(QMessageBox::Yes)); });
            WriteTags(dlg, yes);
            EXPECT_EQ(yes.text, kQuestion);
        }
        Strings expected = before[2];
        expected[2] = "Third Album";
        for (const std::string& path : paths)
            EXPECT_EQ(Tags(path), expected) << "after Yes: " << path;
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), "Title 3") << row;
        EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;
    });
}

// Every field's check box, clicked as a user clicks it, flips its tick and greys out its own
// control and no other; the second click brings the control back.
TEST_F(WriteTagsXInputTest, AClickOnAFieldsBoxGreysOutThatFieldAlone) {
    Run([&](CTagEditorDlg& dlg) {
        auto enabled = [&](const WindowTagField& field) {
            return field.control(dlg).IsWindowEnabled();
        };
        ForEachEditedTagField([&](const WindowTagField& field) {
            SCOPED_TRACE(field.tag->field);
            QWidget* box = twtest::Control(dlg, field.checkId);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(ClickAt(box, twtest::ClickSpot(box)));
            ASSERT_TRUE(twtest::WaitFor([&] { return !enabled(field); }));
            EXPECT_EQ((dlg.*field.check).GetCheck(), ui::Button::kUnchecked);
            ForEachEditedTagField([&](const WindowTagField& other) {
                if (&other != &field) {
                    EXPECT_TRUE(enabled(other)) << other.tag->field;
                }
            });
            ASSERT_TRUE(ClickAt(box, twtest::ClickSpot(box)));
            ASSERT_TRUE(twtest::WaitFor([&] { return enabled(field); }));
            EXPECT_EQ((dlg.*field.check).GetCheck(), ui::Button::kChecked);
        });
    });
}

// Every attribute of the file as the tag layer lists it: place, stream, language, name, type,
// text and stored bytes, one line each.
std::string AttributeDump(const std::string& path) {
    std::vector<ListedAttribute> attributes;
    EXPECT_TRUE(ListAttributes(path, &attributes).Ok()) << path;
    std::string dump;
    for (const ListedAttribute& a : attributes) {
        dump += a.place + "|" + std::to_string(a.stream) + "|" +
                (a.language ? std::to_string(*a.language) : "-") + "|" + a.name + "|" + a.type +
                "|" + a.text + "|" + std::string(a.bytes.begin(), a.bytes.end()) + "\n";
    }
    return dump;
}

// Ctrl+L on two selected rows opens the lookup with their tags; Return searches the test server,
// a click chooses the release, a click on Write writes the matched titles and track numbers to
// both files and their rows; Ctrl+Z then puts every attribute of both files back as it was.
TEST_F(WriteTagsXInputTest, CtrlLLooksTheRowsUpWriteChangesThemAndCtrlZPutsThemBack) {
    paths = {tree.Copy("mutagen-tagged.wma", "01.wma"), tree.Copy("untagged.mp3", "02.mp3")};
    CMediaTagAccess tags;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        tags.SetArtist(paths[i], "Aurora Lane");
        tags.SetAlbum(paths[i], "Morning Light");
        tags.SetTitle(paths[i], "Old Title " + std::to_string(i + 1));
        tags.SetTrack(paths[i], std::to_string(i + 1));
    }
    Strings before;
    for (const std::string& path : paths)
        before.push_back(AttributeDump(path));
    twtest::TestServer server([](const twtest::ServedRequest& request, int) {
        return twtest::AnswerFile(request.target.find("/release/") != std::string::npos
                                      ? "release-one-disc.json"
                                      : "search.json");
    });
    const twtest::LookupServerScope scope(server.Url());

    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 2);
        twtest::SelectRowsThroughX(dlg, {0, 1});
        twtest::LookupDriver driver([](const ui::Window& lookup) {
            const auto widget = [&](int id) { return ui::ToQt(lookup.GetDlgItem(id)); };
            QWidget* artist = widget(IDC_LU_ARTIST);
            ASSERT_TRUE(ClickMiddle(artist));
            ASSERT_TRUE(twtest::WaitFor([&] { return artist->hasFocus(); }, 10000));
            EXPECT_EQ(lookup.GetDlgItem(IDC_LU_ARTIST).GetWindowText(), "Aurora Lane");
            ASSERT_TRUE(PressKey("Return"));
            const ui::ListView candidates(lookup.GetDlgItem(IDC_LU_CANDIDATES).Handle());
            ASSERT_TRUE(twtest::WaitFor([&] { return candidates.GetItemCount() == 3; }, 10000));
            // The first row sits just below the list's header.
            QWidget* list = widget(IDC_LU_CANDIDATES);
            const ui::ListView preview(lookup.GetDlgItem(IDC_LU_PREVIEW).Handle());
            for (int y = 10; y < list->height() && preview.GetItemCount() == 0; y += 4) {
                ASSERT_TRUE(ClickAt(list, QPoint(40, y)));
                twtest::WaitFor([&] { return preview.GetItemCount() == 2; }, 300);
            }
            ASSERT_TRUE(twtest::WaitFor([&] { return preview.GetItemCount() == 2; }, 10000));
            QWidget* write = widget(ui::IDOK);
            ASSERT_TRUE(twtest::WaitFor([&] { return write->isEnabled(); }));
            ASSERT_TRUE(ClickMiddle(write));
        });
        ASSERT_TRUE(PressKey("ctrl+l"));
        ASSERT_TRUE(twtest::WaitFor([&] { return driver.done; }, 30000));
        ASSERT_TRUE(
            twtest::WaitFor([&] { return QApplication::activeModalWidget() == ui::ToQt(dlg); }));
        ASSERT_TRUE(twtest::DeliverPostedEvents());

        const Strings titles = {"First Light", "Harbour Song"};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const int row = static_cast<int>(i);
            const std::string n = std::to_string(i + 1);
            EXPECT_EQ(Tags(paths[i])[0], titles[i]) << paths[i];
            EXPECT_EQ(Tags(paths[i])[5], n + "/4") << paths[i];
            EXPECT_EQ(Tags(paths[i])[1], "Aurora Lane") << paths[i];
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), titles[i]);
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTrack), n + "/4");
        }

        ASSERT_TRUE(PressKey("ctrl+z"));
        ASSERT_TRUE(twtest::WaitFor(
            [&] { return dlg.m_listFiles.GetItemText(1, kColTitle) == "Old Title 2"; }, 10000));
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "Old Title 1");
        for (std::size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(AttributeDump(paths[i]), before[i]) << paths[i];
        EXPECT_TRUE(boxes.records.empty()) << boxes.records[0].text;
    });
    EXPECT_EQ(server.Requests().size(), 2u);
}

} // namespace
