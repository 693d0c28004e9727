// Clean Filenames on every row of the real main window, beside the floor of the same renames.
//
//   QT_QPA_PLATFORM=offscreen bench_clean N
//
// Makes N empty files named "my_song_00042.WMA" in a scratch folder, builds CTagEditorDlg on it
// (the start-up scan fills the list; not timed), selects every row and times the Clean Filenames
// command (OnCleanFilenames: N status reads, N renames, N row updates). Then, in a second scratch
// folder holding the same names, it times the floor: one renameat2 (no replace) per file from the
// old full path to the cleaned full path, and nothing else. Both folders are removed at the end.
// Prints one line of key=value figures on stdout:
//   files      rows cleaned (checked: every row and every file has its new name)
//   clean_s    the Clean Filenames command, wait cursor included
//   floor_s    the N renameat2 calls
//   ratio      clean_s / floor_s
//   per_file_us  clean_s per file, in microseconds
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "corpus.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "window_app.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

std::string OldName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "my_song_%05d.WMA", i);
    return name;
}

std::string NewName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "My Song %05d.wma", i);
    return name;
}

bool MakeFiles(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + OldName(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return false;
        }
        ::close(fd);
    }
    return true;
}

bool AllRenamed(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i)
        if (::access((folder + "/" + NewName(i)).c_str(), F_OK) != 0)
            return false;
    return true;
}

struct Result {
    int rows = 0;
    double clean = 0;
    bool rowsOk = false;
};

// The real window; once the start-up scan is done it cleans every row and closes itself.
class CTimedTagEditorDlg : public CTagEditorDlg {
public:
    CTimedTagEditorDlg(std::string folder, Result& result)
        : CTagEditorDlg(std::move(folder)), r_(result) {}

protected:
    bool OnInitDialog() override {
        const bool init = CTagEditorDlg::OnInitDialog();
        ui::SetMessageBoxRecorder([](const ui::MessageBoxRecord& box) {
            std::fprintf(stderr, "message box: %s\n", box.text.c_str());
        });
        m_listFiles.SetItemState(-1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        const double start = bench::NowSeconds();
        OnCleanFilenames();
        r_.clean = bench::NowSeconds() - start;
        ui::SetMessageBoxRecorder({});
        r_.rows = m_listFiles.GetItemCount();
        r_.rowsOk = true;
        for (int row = 0; row < r_.rows && r_.rowsOk; ++row) {
            const std::string name = m_listFiles.GetItemText(row, 0);
            r_.rowsOk = name.rfind("My Song ", 0) == 0 &&
                        m_listFiles.GetItemText(row, 8) == m_strFolder + "/" + name;
        }
        PostCommand(IDC_EXIT);
        return init;
    }

private:
    Result& r_;
};

// One renameat2 per file, full paths as the command passes them; only the calls are timed.
double FloorSeconds(const std::string& folder, int count, bool& ok) {
    std::vector<std::pair<std::string, std::string>> renames;
    renames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        renames.emplace_back(folder + "/" + OldName(i), folder + "/" + NewName(i));
    ok = true;
    const double start = bench::NowSeconds();
    for (const auto& [from, to] : renames) {
        if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                      RENAME_NOREPLACE) != 0) {
            std::fprintf(stderr, "%s: %s\n", from.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
    }
    return bench::NowSeconds() - start;
}

// The benchmark run: the exit code of the program.
int RunBench(const std::vector<std::string>& args) {
    const int count = args.size() == 1 ? std::atoi(args.front().c_str()) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_clean N\n");
        return 2;
    }
    bench::ScratchDir windowFolder;
    bench::ScratchDir floorFolder;
    if (!MakeFiles(windowFolder.path(), count) || !MakeFiles(floorFolder.path(), count)) {
        return 1;
    }
    Result r;
    {
        CTimedTagEditorDlg dlg(windowFolder.path(), r);
        bench::RunAsMainWindow(dlg);
    }
    bool floorOk = false;
    const double floor = FloorSeconds(floorFolder.path(), count, floorOk);
    const bool ok = r.rows == count && r.rowsOk && floorOk &&
                    AllRenamed(windowFolder.path(), count) && AllRenamed(floorFolder.path(), count);
    std::printf("files=%d clean_s=%.4f floor_s=%.4f ratio=%.2f per_file_us=%.2f ok=%d\n", r.rows,
                r.clean, floor, floor > 0 ? r.clean / floor : 0.0,
                r.rows > 0 ? r.clean * 1e6 / r.rows : 0.0, ok ? 1 : 0);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

bench::WindowBenchApp theBenchApp(RunBench);

} // namespace

int main(int argc, char** argv) {
    return theBenchApp.Run(argc, argv);
}
