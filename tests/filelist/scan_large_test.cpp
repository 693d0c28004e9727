// A folder of 100,000 matching files: every one is listed, in order, and the window stays usable.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "filelist/observed_dlg.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

class ScanLargeTest : public twtest::GuiTest {};

TEST_F(ScanLargeTest, HundredThousandFilesInOneFolder) {
    constexpr int kFiles = 100000;
    twtest::ScratchDir tree;
    // Empty files: their headers can't be read, so each row costs only the failed opens.
    for (int i = kFiles - 1; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%06d.wma", i);
        const int fd = ::open((tree.Path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    twtest::ObservedDlg dlg(tree.Path());
    int rows = 0;
    bool sorted = true;
    std::string status, first, last;
    int low = -1, high = -1;
    twtest::RunModal(
        dlg,
        [&](ui::Dialog&) {
            rows = dlg.m_listFiles.GetItemCount();
            for (int row = 1; row < rows && sorted; row += 997)
                sorted =
                    dlg.m_listFiles.GetItemText(row - 1, 0) < dlg.m_listFiles.GetItemText(row, 0);
            first = dlg.m_listFiles.GetItemText(0, 0);
            last = dlg.m_listFiles.GetItemText(rows - 1, 0);
            status = dlg.m_staticStatus.GetWindowText();
            dlg.m_progress.GetRange(low, high);
            dlg.EndDialog(ui::IDCANCEL);
        },
        60000);
    EXPECT_EQ(rows, kFiles);
    EXPECT_TRUE(sorted);
    EXPECT_EQ(first, "f000000.wma");
    EXPECT_EQ(last, "f099999.wma");
    EXPECT_EQ(status, "Status: 100000 Files");
    // The progress range is the count modulo 65536.
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kFiles % 65536);
    ASSERT_EQ(dlg.states.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(dlg.states[499].percent, "0%");
    EXPECT_EQ(dlg.states[49999].percent, "50%");
    EXPECT_EQ(dlg.states.back().percent, "100%");
}

} // namespace
