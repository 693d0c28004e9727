#include "commands/file_jobs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "commands/command_host.h"
#include "platform/jobs/thread_pool.h"
#include "platform/text/text.h"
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
    for (std::size_t i = 0; i < result->texts.size(); ++i) {
        std::string& text = result->texts[i];
        text = std::move(row.texts[i]);
        text::TrimRight(text);
    }
    for (std::size_t i = 0; i < result->audio.size(); ++i)
        result->audio[i] = std::move(row.texts[result->texts.size() + i]);
}

CCommandProgress::CCommandProgress(const CommandHost& host, int total)
    : host_(host), total_(total), range_(total > kMaxRange ? kMaxRange : total) {
    host_.BeginCommand(range_);
    ShowPercent(0);
    lastPumpNs_ = NowNs();
}

CCommandProgress::~CCommandProgress() {
    host_.EndCommand();
    // The command's step may have pushed the oldest steps out of the history's budget.
    if (const std::size_t dropped = host_.Undo().TakeDroppedSteps())
        host_.SetStatus(DroppedStepsStatus(dropped));
}

void CCommandProgress::OnStop(std::function<void()> stop) {
    host_.OnStopCommand(std::move(stop));
}

void CCommandProgress::Update(int done) {
    const int pos =
        range_ == total_ ? done : static_cast<int>(static_cast<long long>(done) * range_ / total_);
    host_.SetProgressPos(pos);
    ShowPercent(done);
    const long long now = NowNs();
    if (now - lastPumpNs_ >= kPumpIntervalNs) {
        lastPumpNs_ = now;
        host_.PumpCommandEvents();
    }
}

void CCommandProgress::ShowPercent(int done) {
    // As the scan shows its own: the whole percent of the files done, dropping the remainder.
    const int percent =
        total_ > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total_) : 100;
    if (percent == percent_)
        return;
    percent_ = percent;
    host_.SetPercentText(std::to_string(percent) + "%");
}

bool CCommandProgress::Stopped() const {
    return host_.CommandStopped();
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
