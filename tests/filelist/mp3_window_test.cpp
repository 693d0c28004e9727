// The real main window on a folder of WMA and MP3 files: an MP3 row shows its tags, Write Tags,
// tagging from names and Rename Files work on it (mutagen reads the result), and the Audio info
// group shows the file of the row in the fields.
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "filelist/audio_info_text.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mutagen_id3.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;

class Mp3WindowTest : public twtest::MainWindowTest {
protected:
    static int RowOf(const CTagEditorDlg& dlg, const std::string& name) {
        return dlg.m_listFiles.FindItemExact(-1, name);
    }
    static void SetText(const CTagEditorDlg& dlg, int id, const std::string& text) {
        dlg.GetDlgItem(id).SetWindowText(text);
    }
    // The values of the Audio info group as shown: Size, Length, Bitrate, Frequency, Mode,
    // MPEG version and layer, CRCs, Emphasis, Copyrighted, Original.
    static Strings AudioInfo(const CTagEditorDlg& dlg) {
        Strings texts;
        for (int id : {IDC_INFO_SIZE, IDC_INFO_LENGTH, IDC_INFO_BITRATE, IDC_INFO_FREQUENCY,
                       IDC_INFO_MODE, IDC_INFO_MPEG, IDC_INFO_CRC, IDC_INFO_EMPHASIS,
                       IDC_INFO_COPYRIGHT, IDC_INFO_ORIGINAL})
            texts.push_back(dlg.GetDlgItem(id).GetWindowText());
        return texts;
    }
};

const Strings kWmaInfo = {"35,644", "0:02", "128 kb/s", "44100 Hz", "Stereo", "", "", "", "", ""};
const Strings kMp3Info = {"9,007",          "0:02", "32 kb/s", "22050 Hz", "Mono",
                          "MPEG 2 Layer 3", "No",   "None",    "No",       "Yes"};

TEST_F(Mp3WindowTest, AnMp3RowShowsItsTagsAndTheAudioInfoFollowsTheRowShown) {
    tree.Copy("plain.wma", "a.wma");
    tree.Copy("v23.mp3", "b.mp3");
    tree.Copy("genre-paren.mp3", "c.mp3");
    tree.Copy("not-asf.wma", "d.mp3"); // of no format
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 4);
        const int b = RowOf(dlg, "b.mp3");
        ASSERT_GE(b, 0);
        // The cells as the getters give them; Length and Bitrate raw, the other columns empty.
        EXPECT_EQ(list.GetItemText(b, kColTitle), "Morning Light \u00e9\u00e8");
        EXPECT_EQ(list.GetItemText(b, kColArtist), "Aurora Lane");
        EXPECT_EQ(list.GetItemText(b, kColTrack), "3/12");
        EXPECT_EQ(list.GetItemText(b, kColGenre), "Rock");
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "c.mp3"), kColGenre), "Rock");
        EXPECT_EQ(list.GetItemText(b, kColLength), "20637500");
        EXPECT_EQ(list.GetItemText(b, kColBitrate), "32000");
        for (int column : {9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 21})
            EXPECT_EQ(list.GetItemText(b, column), "") << column;

        // Before any row is shown the group is as the window opens.
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText(), "MPEG     Layer  ");
        twtest::ClickRow(dlg, IDC_FILE_LIST, b);
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Morning Light \u00e9\u00e8");
        EXPECT_EQ(dlg.m_editTrack.GetWindowText(), "3/12");
        EXPECT_EQ(AudioInfo(dlg), kMp3Info);

        // A WMA has no MPEG values; the keyboard's move to the next row (sorted: a, b, c, d)
        // shows that row's file.
        twtest::ClickRow(dlg, IDC_FILE_LIST, RowOf(dlg, "a.wma"));
        EXPECT_EQ(AudioInfo(dlg), kWmaInfo);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Down);
        EXPECT_EQ(dlg.m_nCurrentItem, b);
        EXPECT_EQ(AudioInfo(dlg), kMp3Info);
        // A file that is neither kind empties the group, as does the empty area.
        twtest::ClickRow(dlg, IDC_FILE_LIST, RowOf(dlg, "d.mp3"));
        EXPECT_EQ(AudioInfo(dlg), Strings(10));
        twtest::ClickRow(dlg, IDC_FILE_LIST, b);
        ASSERT_EQ(AudioInfo(dlg)[0], "9,007");
        ASSERT_TRUE(twtest::ClickListEmptyArea(dlg, IDC_FILE_LIST));
        EXPECT_EQ(AudioInfo(dlg), Strings(10));
        // Refresh List leaves no row in the fields: the group empties too.
        twtest::ClickRow(dlg, IDC_FILE_LIST, b);
        ASSERT_EQ(AudioInfo(dlg)[0], "9,007");
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(AudioInfo(dlg), Strings(10));
    });
}

TEST_F(Mp3WindowTest, WriteTagsReachesMp3AndWmaRowsAlike) {
    const std::string wma = tree.Copy("plain.wma", "a.wma");
    const std::string mp3 = tree.Copy("v24-nopadding.mp3", "b.mp3");
    const std::string untagged = tree.Copy("untagged.mp3", "c.mp3");
    Run([&](CTagEditorDlg& dlg) {
        SelectRows(dlg, {0, 1, 2});
        SetText(dlg, IDC_TITLE, "Shared Title");
        SetText(dlg, IDC_ALBUM, "Shared Album");
        SetText(dlg, IDC_TRACK, "2/9");
        // The fields left as the last row filled them differ among the files: written too.
        boxes.yesNoCancelAnswer = ui::IDYES;
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(boxes.yesNoCancel.size(), 1u);
        EXPECT_EQ(boxes.yesNoCancel[0].text,
                  "Artist, Year, Comment and Genre differ among the 3 selected files and were not "
                  "changed. Write them to all 3 files too?");
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), "Shared Title");
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTrack), "2/9");
        }
        // The row shown after the write (the last selected) has its file's audio info, read
        // after the write: the tag has grown.
        ASSERT_EQ(dlg.m_nCurrentItem, 2);
        const Strings info = AudioInfo(dlg);
        EXPECT_EQ(info[0], WithThousandsSeparators(twtest::ReadBytes(untagged).size()));
        EXPECT_GT(twtest::ReadBytes(untagged).size(),
                  twtest::ReadBytes(twtest::Fixture("untagged.mp3")).size());
        EXPECT_EQ(info[5], "MPEG 2 Layer 3");
    });
    for (const std::string& path : {mp3, untagged}) {
        const auto m = twtest::MutagenId3(path);
        EXPECT_EQ(m.at("TIT2"), "Shared Title") << path;
        EXPECT_EQ(m.at("TALB"), "Shared Album") << path;
        EXPECT_EQ(m.at("TRCK"), "2/9") << path;
    }
    // The Artist field was empty (the last row shown has none): an MP3 drops the frame.
    EXPECT_EQ(twtest::MutagenId3(mp3).count("TPE1"), 0u);
    EXPECT_EQ(CMediaTagAccess().GetTitle(wma), "Shared Title");
}

TEST_F(Mp3WindowTest, TaggingFromNamesAndRenamingWorkOnMp3Files) {
    const std::string named = tree.Copy("untagged.mp3", "Some Band - Some Song.mp3");
    Run([&](CTagEditorDlg& dlg) {
        // Custom Format ticked: Write Tags takes Artist and Title from the name.
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        for (int box :
             {IDC_CHECK_ALBUM, IDC_CHECK_YEAR, IDC_CHECK_COMMENT, IDC_CHECK_TRACK, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColArtist), "Some Band");
    });
    const auto m = twtest::MutagenId3(named);
    EXPECT_EQ(m.at("TPE1"), "Some Band");
    EXPECT_EQ(m.at("TIT2"), "Some Song");

    // Rename Files builds the name from the tags: "<Artist> - <Title>".
    CMediaTagAccess().SetArtist(named, "Other Band");
    CMediaTagAccess().SetTitle(named, "Other Song");
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::Click(dlg, IDC_RENAME_FILES);
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
    });
    EXPECT_EQ(tree.Names(), Strings{"Other Band - Other Song.mp3"});
    EXPECT_EQ(twtest::MutagenId3(tree.PathOf("Other Band - Other Song.mp3")).at("TIT2"),
              "Other Song");
}

// The Audio info group's values beside their labels (none for the MPEG version and layer).
struct AudioInfoPair {
    int label;
    int value;
    std::string AudioInfoTexts::*text;
};
const AudioInfoPair kAudioInfoPairs[] = {
    {IDC_LABEL_SIZE, IDC_INFO_SIZE, &AudioInfoTexts::size},
    {IDC_LABEL_LENGTH, IDC_INFO_LENGTH, &AudioInfoTexts::length},
    {0, IDC_INFO_MPEG, &AudioInfoTexts::mpeg},
    {IDC_LABEL_BITRATE, IDC_INFO_BITRATE, &AudioInfoTexts::bitrate},
    {IDC_LABEL_FREQUENCY, IDC_INFO_FREQUENCY, &AudioInfoTexts::frequency},
    {IDC_LABEL_MODE, IDC_INFO_MODE, &AudioInfoTexts::mode},
    {IDC_LABEL_ORIGINAL, IDC_INFO_ORIGINAL, &AudioInfoTexts::original},
    {IDC_LABEL_CRC, IDC_INFO_CRC, &AudioInfoTexts::crc},
    {IDC_LABEL_EMPHASIS, IDC_INFO_EMPHASIS, &AudioInfoTexts::emphasis},
    {IDC_LABEL_COPYRIGHT, IDC_INFO_COPYRIGHT, &AudioInfoTexts::copyrighted},
};

// The widest texts each value can take: a 4 GiB file of 1234 minutes, the longest modes,
// emphases and MPEG versions, the highest bit rates and frequencies.
std::vector<AudioInfo> WidestAudioInfos() {
    AudioInfo mp3;
    mp3.fileSize = 4'294'967'296;
    mp3.hasDuration = true;
    mp3.duration100ns = (1234ull * 60 + 56) * 10'000'000;
    mp3.bitrate = 320'000;
    mp3.frequency = 48'000;
    mp3.channels = 2;
    mp3.mpeg = true;
    mp3.mode = "Joint Stereo";
    mp3.mpegVersion = "2.5";
    mp3.layer = 3;
    mp3.crc = mp3.copyrighted = mp3.original = true;
    mp3.emphasis = "CCIT J.17";
    AudioInfo dual = mp3;
    dual.mode = "Dual Channel";
    dual.emphasis = "50/15 ms";
    dual.crc = dual.copyrighted = dual.original = false;
    AudioInfo reserved = mp3;
    reserved.emphasis = "Reserved";
    reserved.bitrate = 1'411'200;
    reserved.frequency = 96'000;
    AudioInfo wma;
    wma.fileSize = 999'999'999;
    wma.hasDuration = true;
    wma.duration100ns = (999ull * 60 + 59) * 10'000'000;
    wma.bitrate = 9'999'000;
    wma.frequency = 192'000;
    wma.channels = 2;
    return {mp3, dual, reserved, wma};
}

QWidget* Control(const CTagEditorDlg& dlg, int id) {
    return ui::ToQt(dlg.GetDlgItem(id));
}

// A control's rectangle in the window's coordinates.
QRect InWindow(const CTagEditorDlg& dlg, int id) {
    QWidget* w = Control(dlg, id);
    return QRect(w->mapTo(ui::ToQt(dlg), QPoint(0, 0)), w->size());
}

// The text a label shows fits on its one line, neither cut nor wrapped.
void ExpectWhole(const CTagEditorDlg& dlg, int id) {
    auto* label = qobject_cast<QLabel*>(Control(dlg, id));
    ASSERT_NE(label, nullptr) << id;
    const QFontMetrics metrics = label->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
        << id << " \"" << label->text().toStdString() << "\" in " << label->width() << " px";
    EXPECT_LE(metrics.height(), label->contentsRect().height()) << id;
}

// At the window's own font, every value of the group shows whole, its widest texts included,
// to the right of its label on the same line, and no two of the group's texts overlap.
TEST_F(Mp3WindowTest, EachAudioInfoValueIsReadableBesideItsLabel) {
    tree.Copy("v23.mp3", "b.mp3");
    Run([&](CTagEditorDlg& dlg) {
        const QRect group = InWindow(dlg, IDC_AUDIO_GROUP);
        std::vector<int> ids;
        for (const AudioInfoPair& pair : kAudioInfoPairs) {
            if (pair.label) {
                ids.push_back(pair.label);
                ExpectWhole(dlg, pair.label);
                const QRect label = InWindow(dlg, pair.label);
                const QRect value = InWindow(dlg, pair.value);
                EXPECT_GT(value.left(), label.right()) << pair.value;
                EXPECT_EQ(value.top(), label.top()) << pair.value;
            }
            ids.push_back(pair.value);
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE(group.contains(InWindow(dlg, ids[i]))) << ids[i];
            for (std::size_t j = i + 1; j < ids.size(); ++j)
                EXPECT_FALSE(InWindow(dlg, ids[i]).intersects(InWindow(dlg, ids[j])))
                    << ids[i] << " and " << ids[j];
        }

        for (const ::AudioInfo& info : WidestAudioInfos()) {
            const AudioInfoTexts texts = FormatAudioInfo(info);
            for (const AudioInfoPair& pair : kAudioInfoPairs)
                dlg.GetDlgItem(pair.value).SetWindowText(texts.*pair.text);
            ASSERT_EQ(dlg.GetDlgItem(IDC_INFO_FREQUENCY).GetWindowText(), texts.frequency);
            for (const AudioInfoPair& pair : kAudioInfoPairs)
                ExpectWhole(dlg, pair.value);
        }
        // And the values of a real file, as a click on its row shows them.
        twtest::ClickRow(dlg, IDC_FILE_LIST, RowOf(dlg, "b.mp3"));
        ASSERT_EQ(AudioInfo(dlg), kMp3Info);
        for (const AudioInfoPair& pair : kAudioInfoPairs)
            ExpectWhole(dlg, pair.value);
    });
}

} // namespace
