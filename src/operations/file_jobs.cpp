#include "operations/file_jobs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "platform/jobs/thread_pool.h"
#include "platform/text/text.h"
#include "platform/ui/services.h"
#include "tags/row_reader.h"

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's events are let through this often while a command runs.
constexpr long long kPumpIntervalNs = 15'000'000;
// The progress bar's ends are 16-bit; a longer command is shown in steps of this scale.
constexpr int kMaxRange = 0xFFFF;

} // namespace

void WriteFieldsToFile(const std::vector<FieldWrite>& writes, const std::string& path,
                       FileJobResult* result) {
    for (const FieldWrite& write : writes) {
        CMediaTagAccess access;
        const TagResult written = (access.*write.setter)(path, write.value);
        if (result->failure.empty() && !written.Ok())
            result->failure = written.Error();
    }
}

void ReadBackTags(const std::string& path, FileJobResult* result) {
    TagRow row;
    ReadTagRow(path, &row);
    std::size_t i = 0;
    ForEachEditedTagField([&](const WindowTagField& field) {
        std::string& text = result->texts[i++];
        text = std::move(row.texts[static_cast<std::size_t>(field.tag - kTagFields)]);
        text::TrimRight(text);
    });
}

CCommandProgress::CCommandProgress(CTagEditorDlg& dlg, int total)
    : dlg_(dlg), total_(total), range_(total > kMaxRange ? kMaxRange : total) {
    dlg_.m_bCommandRunning = 1;
    dlg_.m_bCancelCommand = 0;
    // A command run from the middle of a scan's read pass: the scan's bar comes back afterwards,
    // and the rows it read ahead are read again.
    dlg_.m_progress.GetRange(savedLower_, savedUpper_);
    savedPos_ = dlg_.m_progress.GetPos();
    dlg_.m_scanner.NoteFilesChanged();
    dlg_.m_progress.SetPos(0);
    dlg_.m_progress.SetRange(0, range_);
    dlg_.m_progress.SetStep(1);
    lastPumpNs_ = NowNs();
}

CCommandProgress::~CCommandProgress() {
    dlg_.m_scanner.NoteFilesChanged();
    if (dlg_.m_bScanning) {
        dlg_.m_progress.SetRange(savedLower_, savedUpper_);
        dlg_.m_progress.SetPos(savedPos_);
    }
    dlg_.m_bCommandRunning = 0;
    dlg_.m_bCancelCommand = 0;
    dlg_.m_onStopCommand = nullptr;
}

void CCommandProgress::OnStop(std::function<void()> stop) {
    dlg_.m_onStopCommand = std::move(stop);
}

void CCommandProgress::Update(int done) {
    const int pos =
        range_ == total_ ? done : static_cast<int>(static_cast<long long>(done) * range_ / total_);
    dlg_.m_progress.SetPos(pos);
    const long long now = NowNs();
    if (now - lastPumpNs_ >= kPumpIntervalNs) {
        lastPumpNs_ = now;
        Pump();
    }
}

bool CCommandProgress::Stopped() const {
    return dlg_.m_bCancelCommand != 0;
}

void CCommandProgress::Pump() {
    ui::PumpPendingEvents(
        dlg_, [this] { dlg_.StopCommand(); }, ui::PumpInput::HoldExceptEscape);
}

std::vector<char> RunFileJobs(CCommandProgress& progress, std::size_t count,
                              const std::function<void(std::size_t i)>& job) {
    std::vector<char> ran(count, 0);
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t finished = 0;
    {
        jobs::ThreadPool pool;
        // Escape drops the jobs not yet started there and then, while the window's events go on.
        progress.OnStop([&pool] { pool.Cancel(); });
        for (std::size_t i = 0; i < count; ++i) {
            pool.Submit([&, i] {
                ran[i] = 1;
                job(i);
                bool last = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    last = ++finished == count;
                }
                if (last)
                    allDone.notify_one();
            });
        }
        for (;;) {
            std::size_t now = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                allDone.wait_for(lock, std::chrono::milliseconds(10),
                                 [&] { return finished == count; });
                now = finished;
            }
            progress.Update(static_cast<int>(now));
            if (now == count)
                break;
            if (progress.Stopped()) {
                // The files in flight are finished; the others are not touched.
                pool.Wait();
                break;
            }
        }
        progress.OnStop(nullptr);
    } // the workers are joined: ran and the results are complete
    progress.Update(static_cast<int>(finished));
    return ran;
}

bool CTagEditorDlg::CollectSelectedRows(std::vector<int>* rows) {
    return ForEachSelectedRow([rows](int nItem) { rows->push_back(nItem); });
}

bool CTagEditorDlg::ForEachSelectedRowInCommand(const std::function<void(int nItem)>& handle) {
    std::vector<int> rows;
    if (!CollectSelectedRows(&rows))
        return false;
    CCommandProgress progress(*this, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (progress.Stopped()) {
            m_nNotAttempted += static_cast<std::int32_t>(rows.size() - i);
            break;
        }
        OnFileJobStart(GetRowPath(rows[i]));
        handle(rows[i]);
        progress.Update(static_cast<int>(i + 1));
    }
    return true;
}

void CTagEditorDlg::OnFileJobStart(const std::string&) {}

void CTagEditorDlg::StopCommand() {
    if (m_onStopCommand)
        m_onStopCommand();
    m_bCancelCommand = 1;
}

std::string CTagEditorDlg::TakeNotAttemptedText() {
    const std::int32_t count = m_nNotAttempted;
    m_nNotAttempted = 0;
    if (count <= 0)
        return {};
    return std::to_string(count) +
           (count == 1 ? " selected file was not attempted: the command was stopped."
                       : " selected files were not attempted: the command was stopped.");
}
