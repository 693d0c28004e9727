// The scanner core without a window: the count pass, then the read pass with every row read
// through the row reader on the scanner's worker threads, consumed in order as the window does.
//   bench_rows [--threads=N] DIR
// N: the workers (default: the pool's default size). Prints one line: files, threads, count_s,
// read_s, total_s, peak_rss_mib, and a checksum of the texts (the same for every thread count).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filelist/folder_scanner.h"
#include "platform/jobs/thread_pool.h"

int main(int argc, char** argv) {
    unsigned threads = 0;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = static_cast<unsigned>(std::atoi(argv[i] + 10));
        else
            folder = argv[i];
    }
    if (folder == nullptr) {
        std::fprintf(stderr, "usage: bench_rows [--threads=N] DIR\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    CFolderScanner scanner(threads);
    scanner.m_strFolder = folder;
    scanner.m_bRecurse = 1;
    const auto start = Clock::now();
    scanner.CountMatchingFiles([] {});
    const auto counted = Clock::now();
    scanner.m_strFolder = folder;
    scanner.BeginReadPass();
    ScanRow row;
    unsigned long checksum = 0;
    for (ScanStep step; (step = scanner.NextStep(&row)) != ScanStep::Done;) {
        if (step != ScanStep::Row)
            continue;
        for (const std::string& text : row.tags.texts)
            for (unsigned char c : text)
                checksum = checksum * 31 + c;
    }
    const auto end = Clock::now();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("files=%d threads=%u count_s=%.3f read_s=%.3f total_s=%.3f peak_rss_mib=%.1f "
                "checksum=%lx\n",
                scanner.m_nFilesRead, threads == 0 ? jobs::DefaultThreadCount() : threads,
                seconds(counted - start), seconds(end - counted), seconds(end - start),
                static_cast<double>(usage.ru_maxrss) / 1024.0, checksum);
    return scanner.m_nFilesRead == scanner.m_nFileCount ? 0 : 1;
}
