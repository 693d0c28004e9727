// Every character of the bundled samples' names and tags shows as itself in the file list, not as
// the empty box of a missing glyph: the fonts the run and test packages install cover them.
#include <QDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>

#include <string>
#include <vector>

#include "commands/list_columns.h"
#include "platform/ui/qt_bridge.h"
#include "support/main_window.h"

namespace {

class FileNameGlyphsTest : public twtest::MainWindowTest {};

// The characters of text that the font, with the fallbacks Qt picks for it, draws as the missing
// glyph (glyph 0). Each character is laid out as the list draws text: one the font lacks is taken
// from the fallback family the font database offers for its script.
std::vector<std::string> MissingGlyphs(const QFont& font, const QString& text) {
    std::vector<std::string> missing;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (one.trimmed().isEmpty())
            continue; // a space draws nothing
        QTextLayout layout(one, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                if (glyph == 0)
                    missing.push_back(one.toStdString() + " (in " +
                                      run.rawFont().familyName().toStdString() + ")");
            }
        }
    }
    return missing;
}

TEST_F(FileNameGlyphsTest, EveryCharacterOfTheSamplesHasAGlyph) {
    const QStringList samples =
        QDir(TW_SOURCE_DIR "/samples").entryList({"*.wma"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(samples.isEmpty());
    for (const QString& name : samples)
        tree.Sample(name.toStdString(), name.toStdString());
    Run([&](CTagEditorDlg& dlg) {
        const QFont font = ui::ToQt(dlg.GetDlgItem(IDC_FILE_LIST))->font();
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), samples.size());
        bool sawCjk = false;
        for (int column : {kColFileName, kColTitle, kColArtist, kColAlbum, kColComment}) {
            for (const std::string& cell : twtest::Column(dlg.m_listFiles, column)) {
                const QString text = QString::fromStdString(cell);
                for (const QChar c : text)
                    sawCjk |= c.script() == QChar::Script_Han;
                EXPECT_EQ(MissingGlyphs(font, text), std::vector<std::string>{})
                    << cell << " in " << font.family().toStdString();
            }
        }
        EXPECT_TRUE(sawCjk); // the Japanese sample is among them
    });
}

// The check itself: a character no font has (a private-use code point) is found missing.
TEST_F(FileNameGlyphsTest, ACharacterNoFontHasIsFound) {
    const QFont font = QWidget().font();
    EXPECT_EQ(MissingGlyphs(font, QString::fromUtf8("ab\xF3\xBF\xBF\xBD")).size(), 1u);
}

} // namespace
