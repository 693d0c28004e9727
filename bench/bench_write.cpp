// Write Tags with only Album ticked on every row of the real main window (offscreen platform).
//
//   QT_QPA_PLATFORM=offscreen bench_write FOLDER ALBUM
//
// Builds CTagEditorDlg on FOLDER (its start-up scan lists the files; not timed), selects every
// row with Select All, unticks every field box but Album through the boxes' own handlers, puts
// ALBUM into the Album field and runs Write Tags: for each selected file, on the command's worker
// threads, one attribute write (one open-to-close cycle) and the one read of the row refresh, as
// the tool does. Prints one
// line: files, scan_s (the start-up scan), write_s (Write Tags from start to end), files_per_s,
// boxes (message boxes the command showed; 0 expected) and ok (every row shows ALBUM).
#include <cstdio>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/list_columns.h"
#include "corpus.h"
#include "platform/ui/services.h"
#include "window_app.h"

namespace {

class CBenchWriteDlg : public CTagEditorDlg {
public:
    CBenchWriteDlg(std::string folder, std::string album)
        : CTagEditorDlg(std::move(folder)), album_(std::move(album)) {}

    std::string result;

protected:
    bool OnInitDialog() override {
        const double start = bench::NowSeconds();
        const bool r = CTagEditorDlg::OnInitDialog();
        scan_ = bench::NowSeconds() - start;
        PostCommand(kRunCommand);
        return r;
    }

    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const std::vector<ui::MessageEntry> map = [this] {
            const auto base = CTagEditorDlg::GetMessageMap();
            std::vector<ui::MessageEntry> m(base.begin(), base.end());
            m.push_back(ui::On<&CBenchWriteDlg::Measure>(kRunCommand, ui::Event::Command));
            return m;
        }();
        return map;
    }

private:
    static constexpr int kRunCommand = 0x7F01;

    // Unticks the field's box and calls the boxes' handler, as a click does.
    void Untick(const WindowTagField& field) {
        (this->*field.check).SetCheck(ui::Button::kUnchecked);
        ui::Notification n;
        n.id = field.checkId;
        OnCheckField(n);
    }

    void Measure() {
        int boxes = 0;
        ui::SetMessageBoxRecorder([&](const ui::MessageBoxRecord& r) {
            ++boxes;
            std::fprintf(stderr, "bench_write: message box: %s\n", r.text.c_str());
        });
        OnSelectAllItems();
        ForEachEditedTagField([this](const WindowTagField& field) {
            if (field.column != kColAlbum)
                Untick(field);
        });
        m_editAlbum.SetWindowText(album_);

        const double start = bench::NowSeconds();
        OnWriteTags();
        const double write = bench::NowSeconds() - start;
        ui::SetMessageBoxRecorder({});

        const int files = m_listFiles.GetItemCount();
        bool ok = files > 0;
        for (int row = 0; row < files && ok; ++row)
            ok = m_listFiles.GetItemText(row, kColAlbum) == album_;
        char line[256];
        std::snprintf(line, sizeof line,
                      "files=%d scan_s=%.4f write_s=%.4f files_per_s=%.0f boxes=%d ok=%d\n", files,
                      scan_, write, write > 0 ? files / write : 0.0, boxes, ok ? 1 : 0);
        result = line;
        EndDialog(ui::IDOK);
    }

    std::string album_;
    double scan_ = 0;
};

// The benchmark run: the exit code of the program.
int RunBench(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_write FOLDER ALBUM\n");
        return 2;
    }
    CBenchWriteDlg dlg(args[0], args[1]);
    bench::RunAsMainWindow(dlg);
    std::fputs(dlg.result.c_str(), stdout);
    const bool good = dlg.result.find("boxes=0 ok=1") != std::string::npos;
    return good ? 0 : 1;
}

bench::WindowBenchApp theBenchApp(RunBench);

} // namespace

int main(int argc, char** argv) {
    return theBenchApp.Run(argc, argv);
}
