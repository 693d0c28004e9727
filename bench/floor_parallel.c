/* The floor of reading many files at once: the files under DIR that the window lists (walked
 * first, not timed), then THREADS threads that each take the next file, open it, read its first
 * 16 KiB and close it. Prints the files and the seconds of the reading alone.
 *   floor_parallel [-j THREADS] DIR */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

#include "file_list.h"

static void* reader(void* unused) {
    (void)unused;
    static _Thread_local char buffer[16384];
    for (size_t i; (i = atomic_fetch_add(&next_file, 1)) < count;) {
        int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            perror(paths[i]);
            exit(1);
        }
        if (read(fd, buffer, sizeof buffer) < 0)
            perror(paths[i]);
        close(fd);
    }
    return NULL;
}

int main(int argc, char** argv) {
    int threads = 8;
    int i = 1;
    if (i + 1 < argc && !strcmp(argv[i], "-j")) {
        threads = atoi(argv[i + 1]);
        i += 2;
    }
    if (i >= argc || threads < 1) {
        fprintf(stderr, "usage: floor_parallel [-j THREADS] DIR\n");
        return 2;
    }
    walk(argv[i]);
    const double seconds = run_threads(threads, reader);
    printf("files=%zu threads=%d read_s=%.3f\n", count, threads, seconds);
    return 0;
}
