// Helpers shared by the benchmark programs: finding the corpus files, clocks, memory figures.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Every file the window lists (IsListedFile: *.wma, *.mp3, *.flac, *.ogg, *.m4a, ... in any case)
// under the given files or folders, folders walked recursively in the order the system reports
// their entries (no sorting, as the scan sees them). A file given by name is taken as it is.
std::vector<std::string> CollectMediaFiles(const std::vector<std::string>& roots);

// The corpus folder for the microbenchmarks: --corpus=DIR (removed from argv) or $TW_BENCH_CORPUS.
// Empty when neither is given.
std::string CorpusFromArgs(int& argc, char** argv);

double NowSeconds(); // monotonic clock

// Peak resident set size of this process so far, in MiB (getrusage ru_maxrss).
double PeakRssMiB();
// Current resident set size, in MiB (/proc/self/statm).
double CurrentRssMiB();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Copies a file byte for byte (replacing the target); false on any error.
bool CopyFile(const std::string& from, const std::string& to);

} // namespace bench
