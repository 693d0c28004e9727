// Tag access speed on a corpus of real files.
//
//   bench_tags read PATH...             the nine reads of a list row per file, each its own
//                                       open-to-close cycle; one TSV line per file on stdout
//   bench_tags set [--threads=N] NAME VALUE PATH...   SetAttributeText(NAME, VALUE) on every
//                                       file (with N workers of a pool)
//   bench_tags [--corpus=DIR] [Google Benchmark flags]
//                                       per-file microbenchmarks on DIR (or $TW_BENCH_CORPUS),
//                                       with an in-process floor of the same opens and reads
//
// The first two modes do one pass and print one summary line on stderr; they are meant to be
// timed from outside (hyperfine) beside other tools' programs. The set mode changes the files:
// give it a fresh copy of the corpus for every run.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "platform/jobs/thread_pool.h"
#include "tags/media_tag_access.h"

namespace {

// A row's nine cells, read as the scan does: a fresh accessor for every call.
void ReadRow(const std::string& path, std::array<std::string, 9>& cells) {
    cells[0] = CMediaTagAccess().GetTitle(path);
    cells[1] = CMediaTagAccess().GetArtist(path);
    cells[2] = CMediaTagAccess().GetAlbum(path);
    cells[3] = CMediaTagAccess().GetYear(path);
    cells[4] = CMediaTagAccess().GetComment(path);
    cells[5] = CMediaTagAccess().GetTrack(path);
    cells[6] = CMediaTagAccess().GetGenre(path);
    cells[7] = CMediaTagAccess().GetDuration(path);
    cells[8] = CMediaTagAccess().GetBitrate(path);
}

std::vector<std::string> Roots(int argc, char** argv, int first) {
    return std::vector<std::string>(argv + first, argv + argc);
}

int RunRead(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_tags read PATH...\n");
        return 2;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const double start = bench::NowSeconds();
    const std::vector<std::string> files = bench::CollectMediaFiles(Roots(argc, argv, 2));
    std::array<std::string, 9> cells;
    long empty = 0;
    for (const std::string& path : files) {
        ReadRow(path, cells);
        std::fputs(path.c_str(), stdout);
        for (const std::string& cell : cells) {
            std::fputc('\t', stdout);
            std::fputs(cell.c_str(), stdout);
            empty += cell.empty();
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    const double seconds = bench::NowSeconds() - start;
    std::fprintf(stderr,
                 "bench_tags read: %zu files, 9 reads each, %.3f s, %.0f files/s, %ld empty "
                 "cells\n",
                 files.size(), seconds, files.size() / seconds, empty);
    return files.empty() ? 1 : 0;
}

int RunSet(int argc, char** argv) {
    // --threads=N: the files are written by a pool of N workers, one file per job, as a
    // parallel Write Tags would.
    unsigned threads = 0;
    if (argc > 2 && std::strncmp(argv[2], "--threads=", 10) == 0) {
        threads = static_cast<unsigned>(std::atoi(argv[2] + 10));
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_tags set [--threads=N] NAME VALUE PATH...\n");
        return 2;
    }
    const std::string name = argv[2];
    const std::string value = argv[3];
    const double start = bench::NowSeconds();
    const std::vector<std::string> files = bench::CollectMediaFiles(Roots(argc, argv, 4));
    std::atomic<long> failed{0};
    auto write = [&](const std::string& path) {
        if (!CMediaTagAccess().SetAttributeText(path, name, value).Ok())
            ++failed;
    };
    if (threads == 0) {
        for (const std::string& path : files)
            write(path);
    } else {
        jobs::ThreadPool pool(threads);
        for (const std::string& path : files)
            pool.Submit([&write, &path] { write(path); });
        pool.Wait();
    }
    const double seconds = bench::NowSeconds() - start;
    std::fprintf(stderr, "bench_tags set: %zu files, %.3f s, %.0f files/s, %ld failed\n",
                 files.size(), seconds, files.size() / seconds, failed.load());
    return files.empty() || failed != 0 ? 1 : 0;
}

// ---- microbenchmarks ----

std::vector<std::string>& Corpus() {
    static std::vector<std::string> files;
    return files;
}

const char* const kAttributeNames[] = {"Title",    "Author",      "WM/AlbumTitle",
                                       "WM/Year",  "Description", "WM/Track",
                                       "WM/Genre", "Duration",    "Bitrate"};

// One row per iteration, walking the corpus round robin.
void BM_ReadRow(benchmark::State& state) {
    const std::vector<std::string>& files = Corpus();
    std::array<std::string, 9> cells;
    std::size_t next = 0;
    for (auto _ : state) {
        ReadRow(files[next], cells);
        benchmark::DoNotOptimize(cells);
        next = (next + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("files");
}
BENCHMARK(BM_ReadRow);

// The physical floor for one row: nine times open, read 16 KiB, close.
void BM_FloorRow(benchmark::State& state) {
    const std::vector<std::string>& files = Corpus();
    static char block[16384];
    std::size_t next = 0;
    for (auto _ : state) {
        for (int k = 0; k < 9; ++k) {
            const int fd = open(files[next].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("open failed");
                return;
            }
            benchmark::DoNotOptimize(read(fd, block, sizeof block));
            close(fd);
        }
        next = (next + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("files");
}
BENCHMARK(BM_FloorRow);

// One open-to-close read of one attribute.
void BM_GetAttributeText(benchmark::State& state) {
    const std::vector<std::string>& files = Corpus();
    const std::string name = kAttributeNames[state.range(0)];
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CMediaTagAccess().GetAttributeText(files[next], name));
        next = (next + 1) % files.size();
    }
    state.SetLabel(name);
}
BENCHMARK(BM_GetAttributeText)->DenseRange(0, 8);

// A write whose header fits: after one growing write has left padding, values of one length
// alternate.
void BM_SetInPlace(benchmark::State& state) {
    bench::ScratchDir scratch;
    const std::string path = scratch.path() + "/in-place.wma";
    if (!bench::CopyFile(Corpus().front(), path)) {
        state.SkipWithError("copy failed");
        return;
    }
    CMediaTagAccess().SetAlbum(path, "Album set by the benchmark, value A");
    const std::string values[2] = {"Album set by the benchmark, value B",
                                   "Album set by the benchmark, value C"};
    int k = 0;
    for (auto _ : state) {
        CMediaTagAccess().SetAlbum(path, values[k]);
        k ^= 1;
    }
    if (CMediaTagAccess().GetAlbum(path) != values[k ^ 1])
        state.SkipWithError("the value did not read back");
}
BENCHMARK(BM_SetInPlace);

// The physical floor of an in-place write: open for writing, read 8 KiB, write a few bytes back
// into the header, close. The bytes alternate, so every write changes the file.
void BM_FloorSetInPlace(benchmark::State& state) {
    bench::ScratchDir scratch;
    const std::string path = scratch.path() + "/floor.wma";
    if (!bench::CopyFile(Corpus().front(), path)) {
        state.SkipWithError("copy failed");
        return;
    }
    static char block[8192];
    const char values[2][4] = {{'A', 0, 'B', 0}, {'C', 0, 'D', 0}};
    int k = 0;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(pread(fd, block, sizeof block, 0));
        // Four bytes inside the header of the scratch copy, which nothing parses afterwards.
        benchmark::DoNotOptimize(pwrite(fd, values[k], sizeof values[k], 600));
        close(fd);
        k ^= 1;
    }
}
BENCHMARK(BM_FloorSetInPlace);

// A write that must grow a header without padding, on a fresh copy each time (copy not timed).
void BM_SetGrowing(benchmark::State& state) {
    bench::ScratchDir scratch;
    const std::string path = scratch.path() + "/growing.wma";
    for (auto _ : state) {
        state.PauseTiming();
        if (!bench::CopyFile(Corpus().front(), path)) {
            state.SkipWithError("copy failed");
            return;
        }
        state.ResumeTiming();
        CMediaTagAccess().SetAlbum(path, "Album set by the benchmark, a longer value than any");
    }
}
BENCHMARK(BM_SetGrowing);

int RunMicrobenchmarks(int argc, char** argv) {
    const std::string corpus = bench::CorpusFromArgs(argc, argv);
    if (corpus.empty()) {
        std::fprintf(stderr, "bench_tags: give the corpus folder as --corpus=DIR or in "
                             "TW_BENCH_CORPUS (bench/make-corpus.sh makes one)\n");
        return 2;
    }
    Corpus() = bench::CollectMediaFiles({corpus});
    if (Corpus().empty()) {
        std::fprintf(stderr, "bench_tags: no .wma files in %s\n", corpus.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::AddCustomContext("corpus",
                                corpus + " (" + std::to_string(Corpus().size()) + " files)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "read") == 0)
        return RunRead(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "set") == 0)
        return RunSet(argc, argv);
    return RunMicrobenchmarks(argc, argv);
}
