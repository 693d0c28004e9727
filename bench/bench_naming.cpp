// The naming commands of the real main window on one folder, timed from inside the window.
//
//   QT_QPA_PLATFORM=offscreen bench_naming rename FOLDER
//   QT_QPA_PLATFORM=offscreen bench_naming tag FOLDER
//
// The window is built on FOLDER as the tool builds it (its start-up scan is not timed). Once the
// modal loop runs, every row is selected, Custom Format is ticked and one command runs through
// its handler, timed around the handler alone:
//   rename   Rename Files with the rule "<Track> - <Title>" and leading zeros (rename_s), then
//            Rename Files again with "<Artist> - <Title>" (restore_s), which gives the bench
//            corpus (bench/make-corpus.sh) its names back, so runs can repeat on one folder.
//   tag      Write Tags from the names with the rule "<Artist> - <Title>" and every other field
//            box unticked (tag_s): per file two tag writes and the seven reads of the row.
// Prints one line of key=value figures on stdout: files, the seconds, files_per_s, messages
// (message boxes shown; any is a failure) and renamed (rows whose name changed, rename only).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "corpus.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "window_app.h"

namespace {

constexpr int kBenchCommand = 0x7F00;

struct Figures {
    int files = 0;
    double firstS = 0;
    double secondS = 0;
    int renamed = 0;
};

class CBenchNamingDlg : public CTagEditorDlg {
public:
    CBenchNamingDlg(std::string folder, std::string mode, Figures& f)
        : CTagEditorDlg(std::move(folder)), mode_(std::move(mode)), f_(f) {}

protected:
    bool OnInitDialog() override {
        const bool result = CTagEditorDlg::OnInitDialog();
        PostCommand(kBenchCommand);
        return result;
    }

    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const std::vector<ui::MessageEntry> map = [this] {
            const std::span<const ui::MessageEntry> base = CTagEditorDlg::GetMessageMap();
            std::vector<ui::MessageEntry> all(base.begin(), base.end());
            all.push_back(ui::On<&CBenchNamingDlg::OnBench>(kBenchCommand, ui::Event::Command));
            return all;
        }();
        return map;
    }

    void OnBench() {
        f_.files = m_listFiles.GetItemCount();
        std::vector<std::string> before;
        for (int row = 0; row < f_.files; ++row)
            before.push_back(m_listFiles.GetItemText(row, 0));
        OnSelectAllItems();
        m_checkCustomFormat.SetCheck(ui::Button::kChecked);
        OnCustomFormat();
        if (mode_ == "rename") {
            m_lstFormatTokens = {"<Track>", "<Title>"};
            m_bLeadingZeros = 1;
            double start = bench::NowSeconds();
            OnRenameFiles();
            f_.firstS = bench::NowSeconds() - start;
            for (int row = 0; row < f_.files; ++row)
                f_.renamed += m_listFiles.GetItemText(row, 0) != before[row];
            m_lstFormatTokens = {"<Artist>", "<Title>"};
            m_bLeadingZeros = 0;
            start = bench::NowSeconds();
            OnRenameFiles();
            f_.secondS = bench::NowSeconds() - start;
        } else {
            for (ui::Button* box :
                 {&m_checkAlbum, &m_checkYear, &m_checkComment, &m_checkTrack, &m_checkGenre})
                box->SetCheck(ui::Button::kUnchecked);
            const double start = bench::NowSeconds();
            OnWriteTags();
            f_.firstS = bench::NowSeconds() - start;
        }
        PostCommand(IDC_EXIT);
    }

private:
    std::string mode_;
    Figures& f_;
};

// The benchmark run: the exit code of the program.
int RunBench(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "rename" && args[0] != "tag")) {
        std::fprintf(stderr, "usage: bench_naming rename|tag FOLDER\n");
        return 2;
    }
    int messages = 0;
    ui::SetMessageBoxRecorder([&](const ui::MessageBoxRecord& r) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", r.text.c_str());
    });
    Figures f;
    CBenchNamingDlg dlg(args[1], args[0], f);
    bench::RunAsMainWindow(dlg);
    ui::SetMessageBoxRecorder({});
    const double perS = f.firstS > 0 ? f.files / f.firstS : 0.0;
    if (args[0] == "rename")
        std::printf("files=%d rename_s=%.4f restore_s=%.4f files_per_s=%.0f renamed=%d "
                    "messages=%d\n",
                    f.files, f.firstS, f.secondS, perS, f.renamed, messages);
    else
        std::printf("files=%d tag_s=%.4f files_per_s=%.0f messages=%d\n", f.files, f.firstS, perS,
                    messages);
    std::fflush(stdout);
    return messages == 0 && (args[0] != "rename" || f.renamed == f.files) ? 0 : 1;
}

bench::WindowBenchApp theBenchApp(RunBench);

} // namespace

int main(int argc, char** argv) {
    return theBenchApp.Run(argc, argv);
}
