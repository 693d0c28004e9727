// The per-file jobs of the commands that write tags to many files, and the runner that spreads
// them over worker threads while the host shows their progress. A job gets plain data only: it
// touches neither the window nor its host, so several run at once.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tags/media_tag_access.h"

struct CommandHost;

// One field to write: its setter and the value, taken from the fields before the command.
struct FieldWrite {
    TagResult (CMediaTagAccess::*setter)(const std::string& path, const std::string& value);
    std::string value;
};

// The tags the window edits: the fields of kTagFields that have a setter (they come first, in
// column order).
inline constexpr int kEditableTagFields = [] {
    int count = 0;
    for (const TagField& field : kTagFields)
        count += field.readOnly ? 0 : 1;
    return count;
}();
static_assert([] {
    for (int i = 0; i < kTagFieldCount; ++i) {
        if (kTagFields[i].readOnly != (i >= kEditableTagFields))
            return false;
    }
    return true;
}());
// The fields after them, without a setter: the file's audio details (Length, Bitrate).
inline constexpr int kAudioTagFields = kTagFieldCount - kEditableTagFields;

// What one file's job did.
struct FileJobResult {
    std::string failure; // why the first failed write failed; "" when none failed
    std::array<std::string, kEditableTagFields> texts; // the tags read back, trimmed
    std::array<std::string, kAudioTagFields> audio;    // the audio details read back, as read
    std::vector<std::string> messages;                 // to show once the command is over
};

// Each write in order, each one complete open, set, save and close of the file; a failed one
// does not stop the others, the first failure is kept.
void WriteFieldsToFile(const std::vector<FieldWrite>& writes, const std::string& path,
                       FileJobResult* result);

// The editable tags of the file, trailing white space removed, and its audio details, read in
// one open.
void ReadBackTags(const std::string& path, FileJobResult* result);

// A command over many files: the host's progress bar and percent text show the files done, its
// events are let through at a steady rate with input other than Escape held off, and Escape (or
// the close box) stops the command.
class CCommandProgress {
public:
    CCommandProgress(const CommandHost& host, int total);
    ~CCommandProgress();
    CCommandProgress(const CCommandProgress&) = delete;
    CCommandProgress& operator=(const CCommandProgress&) = delete;

    // done files of the total: the bar and the percent text, and the host's waiting events at
    // a steady rate.
    void Update(int done);
    bool Stopped() const;
    // stop runs when the command is stopped, before Stopped() turns true; nullptr: nothing.
    void OnStop(std::function<void()> stop);

private:
    void ShowPercent(int done);

    const CommandHost& host_;
    int total_;
    int range_;
    long long lastPumpNs_ = 0;
    int percent_ = -1; // shown in the percent text
};

// Runs job(i) for every i below count on worker threads, started in index order, while the
// calling (window) thread keeps progress up to date. Once the command is stopped the jobs not
// yet started are dropped and those running end. ran[i] says whether job i ran; when it returns
// no job runs any more.
std::vector<char> RunFileJobs(CCommandProgress& progress, std::size_t count,
                              const std::function<void(std::size_t i)>& job);
