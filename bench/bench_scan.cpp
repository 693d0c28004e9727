// The start-up scan of the real main window on one folder, timed from inside the window.
//
//   QT_QPA_PLATFORM=offscreen bench_scan FOLDER
//
// Builds CTagEditorDlg on FOLDER exactly as the tool does and runs it modally. Its initialisation
// does the whole start-up scan (count pass, read pass with nine tag reads per row, sort by file
// name) before the window is first shown; as soon as the modal loop runs the window is closed
// again through its Exit button. One scan per process, so the peak memory is this scan's.
// Prints one line of key=value figures on stdout:
//   files            rows in the list afterwards (checked to be sorted by file name)
//   init_s           the whole initialisation, start-up scan included
//   to_read_s        initialisation up to the read pass: columns, genre box, ..., the count pass
//   read_s           the read pass (first to last directory entry)
//   after_read_s     the last row, the sort and the rest of the initialisation
//   modal_s          the whole modal run: initialisation, showing and painting the window, and
//                    closing it through the Exit command
//   files_per_s      files / init_s
//   titled           rows whose Title cell is not empty (0 when the tag layer reads none of the
//                    files: the rows are listed with empty cells)
//   rss_before_mib   resident memory before the window was built (the GUI library alone)
//   peak_rss_mib     peak resident memory of the process (getrusage ru_maxrss)
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "corpus.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "window_app.h"

namespace {

struct Timings {
    double initStart = 0;
    double firstEntry = 0;
    double lastEntry = 0;
    double initEnd = 0;
    long entries = 0;
    int files = 0;
    int titled = 0;
    bool sorted = false;
};

bool IsSortedByName(const ui::ListView& list) {
    std::string previous;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        std::string name = list.GetItemText(row, 0);
        // The sort compares names byte-wise ignoring ASCII case.
        if (row > 0 && strcasecmp(previous.c_str(), name.c_str()) > 0)
            return false;
        previous = std::move(name);
    }
    return true;
}

// The real window with clocks around its initialisation and its per-entry event pump.
class CTimedTagEditorDlg : public CTagEditorDlg {
public:
    CTimedTagEditorDlg(std::string folder, Timings& timings)
        : CTagEditorDlg(std::move(folder)), t_(timings) {}

protected:
    bool OnInitDialog() override {
        t_.initStart = bench::NowSeconds();
        const bool result = CTagEditorDlg::OnInitDialog();
        t_.initEnd = bench::NowSeconds();
        t_.files = m_listFiles.GetItemCount();
        t_.sorted = IsSortedByName(m_listFiles);
        for (int row = 0; row < t_.files; ++row)
            t_.titled += m_listFiles.GetItemText(row, kColTitle).empty() ? 0 : 1;
        PostCommand(IDC_EXIT);
        return result;
    }

    void PumpPendingMessages() override {
        const double now = bench::NowSeconds();
        if (t_.entries++ == 0)
            t_.firstEntry = now;
        t_.lastEntry = now;
        CTagEditorDlg::PumpPendingMessages();
    }

private:
    Timings& t_;
};

// The benchmark run: the exit code of the program.
int RunBench(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bench_scan FOLDER\n");
        return 2;
    }
    const double rssBefore = bench::CurrentRssMiB();
    Timings t;
    CTimedTagEditorDlg dlg(args.front(), t);
    const double modalStart = bench::NowSeconds();
    bench::RunAsMainWindow(dlg);
    const double modal = bench::NowSeconds() - modalStart;
    const double peak = bench::PeakRssMiB();

    const int files = t.files;
    const bool sorted = t.sorted;
    const double init = t.initEnd - t.initStart;
    const double toRead = (t.entries > 0 ? t.firstEntry : t.initEnd) - t.initStart;
    const double read = t.entries > 0 ? t.lastEntry - t.firstEntry : 0.0;
    const double afterRead = t.entries > 0 ? t.initEnd - t.lastEntry : 0.0;
    std::printf("files=%d init_s=%.4f to_read_s=%.4f read_s=%.4f after_read_s=%.4f "
                "modal_s=%.4f files_per_s=%.0f rss_before_mib=%.1f peak_rss_mib=%.1f "
                "titled=%d sorted=%d\n",
                files, init, toRead, read, afterRead, modal, init > 0 ? files / init : 0.0,
                rssBefore, peak, t.titled, sorted ? 1 : 0);
    std::fflush(stdout);
    return sorted ? 0 : 1;
}

bench::WindowBenchApp theBenchApp(RunBench);

} // namespace

int main(int argc, char** argv) {
    return theBenchApp.Run(argc, argv);
}
