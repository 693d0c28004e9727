// Header-click sorts and Select All on the real main window with many rows (offscreen platform).
//
//   QT_QPA_PLATFORM=offscreen bench_list ROWS [REPEATS=3]
//
// Builds CTagEditorDlg on an empty folder, fills ROWS rows the way a scan fills them (names
// "Artist 000042 - Title 000042.wma" in a shuffled order, the seven tag cells, the path, length
// and bit rate), makes one row current, and then times the window's own handlers, each the median
// of REPEATS calls:
//   sort_name_s       a left click on the FileName header (text keys), ascending then descending
//   sort_year_s       a click on the Year header (numeric keys)
//   sort_title_s      a click on the Title header (text keys)
//   select_all_s      Select All (every row selected, the flood of row notifications ignored)
//   events_s          the events that follow one sort until the window is idle (the view's repaint)
// Each handler runs to its end before the clock stops: the records, the sort, the search for the
// current row and the refill of the fields. Prints one line of key=value figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "corpus.h"
#include "platform/ui/services.h"
#include "window_app.h"

namespace {

std::string Number(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06d", n);
    return buffer;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class CBenchListDlg : public CTagEditorDlg {
public:
    CBenchListDlg(std::string folder, int rows, int repeats)
        : CTagEditorDlg(std::move(folder)), rows_(rows), repeats_(repeats) {}

    std::string result;

protected:
    bool OnInitDialog() override {
        const bool r = CTagEditorDlg::OnInitDialog();
        PostCommand(kRunCommand);
        return r;
    }

    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static std::vector<ui::MessageEntry> map = [this] {
            const auto base = CTagEditorDlg::GetMessageMap();
            std::vector<ui::MessageEntry> m(base.begin(), base.end());
            m.push_back(ui::On<&CBenchListDlg::Measure>(kRunCommand, ui::Event::Command));
            return m;
        }();
        return map;
    }

private:
    static constexpr int kRunCommand = 0x7F00;

    void Fill() {
        std::vector<int> order(rows_);
        for (int i = 0; i < rows_; ++i)
            order[i] = i;
        std::mt19937 random(12345);
        std::shuffle(order.begin(), order.end(), random);
        for (int i = 0; i < rows_; ++i) {
            const std::string n = Number(order[i]);
            const std::string name = "Artist " + n + " - Title " + n + ".wma";
            const int row = m_listFiles.InsertItem(i, name);
            m_listFiles.SetItemText(row, kColTitle, "Title " + n);
            m_listFiles.SetItemText(row, kColArtist, "Artist " + n);
            m_listFiles.SetItemText(row, kColAlbum, "Album " + std::to_string(order[i] % 97));
            m_listFiles.SetItemText(row, kColYear, std::to_string(1950 + order[i] % 75));
            m_listFiles.SetItemText(row, kColComment, "Comment");
            m_listFiles.SetItemText(row, kColTrack, std::to_string(1 + order[i] % 20));
            m_listFiles.SetItemText(row, kColGenre, "Rock");
            m_listFiles.SetItemText(row, kColFilePath, "/music/" + name);
            m_listFiles.SetItemText(row, kColLength, "30000000");
            m_listFiles.SetItemText(row, kColBitrate, "128000");
        }
    }

    // Delivers the window's waiting events (the view's relayout and repaint after a sort).
    void Idle() {
        ui::PumpPendingEvents(*this, [] {});
    }

    double Click(int column) {
        ui::Notification n;
        n.event = ui::Event::HeaderItemClick;
        n.column = column;
        n.button = ui::kMouseLeft;
        const double start = bench::NowSeconds();
        OnColumnClick(n);
        return bench::NowSeconds() - start;
    }

    void Measure() {
        Fill();
        m_nCurrentItem = rows_ / 2;
        Idle();
        std::vector<double> name, year, title, all, events;
        for (int i = 0; i < repeats_; ++i) {
            name.push_back(Click(kColFileName));
            name.push_back(Click(kColFileName));
            year.push_back(Click(kColYear));
            double start = bench::NowSeconds();
            Idle();
            events.push_back(bench::NowSeconds() - start);
            title.push_back(Click(kColTitle));
            Idle();
            m_listFiles.SetItemState(-1, 0, ui::LVIS_SELECTED);
            Idle();
            start = bench::NowSeconds();
            OnSelectAllItems();
            all.push_back(bench::NowSeconds() - start);
            Idle();
        }
        const bool kept = m_listFiles.GetItemText(m_nCurrentItem, kColFilePath) == m_strPath &&
                          m_listFiles.GetSelectedCount() == rows_;
        char line[256];
        std::snprintf(line, sizeof line,
                      "rows=%d sort_name_s=%.4f sort_year_s=%.4f sort_title_s=%.4f "
                      "select_all_s=%.4f events_s=%.4f current_kept=%d\n",
                      m_listFiles.GetItemCount(), Median(name), Median(year), Median(title),
                      Median(all), Median(events), kept ? 1 : 0);
        result = line;
        EndDialog(ui::IDOK);
    }

    int rows_;
    int repeats_;
};

// The benchmark run: the exit code of the program.
int RunBench(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: bench_list ROWS [REPEATS]\n");
        return 2;
    }
    bench::ScratchDir empty;
    CBenchListDlg dlg(empty.path(), std::atoi(args[0].c_str()),
                      args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3);
    bench::RunAsMainWindow(dlg);
    std::fputs(dlg.result.c_str(), stdout);
    return dlg.result.find("current_kept=1") != std::string::npos ? 0 : 1;
}

bench::WindowBenchApp theBenchApp(RunBench);

} // namespace

int main(int argc, char** argv) {
    return theBenchApp.Run(argc, argv);
}
