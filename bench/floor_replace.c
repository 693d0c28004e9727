/* The floor of a crash-safe replace of many files at once: the files under DIR that the window
 * lists (listed first, not timed), then THREADS threads that each take the next file and copy it
 * into a new file beside it with one more byte (O_CREAT|O_EXCL), fdatasync the new file and
 * rename it over the old one. -k keeps the old file: the new one gets a name of its own and
 * nothing is freed. Prints the files and the seconds of the replaces alone. It changes the files:
 * give it a copy. A file of 1 MiB or more stops it (one read fills the copy buffer).
 *   floor_replace [-j THREADS] [-k] DIR */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

#include "file_list.h"

static int keep;

static void* replacer(void* unused) {
    (void)unused;
    static _Thread_local char buffer[1 << 20];
    char temp[4200];
    for (size_t i; (i = atomic_fetch_add(&next_file, 1)) < count;) {
        int in = open(paths[i], O_RDONLY | O_CLOEXEC);
        ssize_t n = in < 0 ? -1 : read(in, buffer, sizeof buffer - 1);
        if (n < 0) {
            perror(paths[i]);
            exit(1);
        }
        if ((size_t)n == sizeof buffer - 1) {
            fprintf(stderr, "%s: larger than the copy buffer\n", paths[i]);
            exit(1);
        }
        close(in);
        buffer[n++] = 0;
        snprintf(temp, sizeof temp, "%s.new", paths[i]);
        int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 || write(out, buffer, (size_t)n) != n || fdatasync(out) != 0) {
            perror(temp);
            exit(1);
        }
        close(out);
        if (!keep && rename(temp, paths[i]) != 0) {
            perror(temp);
            exit(1);
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    int threads = 8, opt;
    while ((opt = getopt(argc, argv, "j:k")) != -1) {
        if (opt == 'j')
            threads = atoi(optarg);
        else
            keep = 1;
    }
    if (optind + 1 != argc || threads < 1) {
        fprintf(stderr, "usage: floor_replace [-j THREADS] [-k] DIR\n");
        return 2;
    }
    walk(argv[optind]);
    const double seconds = run_threads(threads, replacer);
    printf("files=%zu threads=%d keep=%d seconds=%.3f\n", count, threads, keep, seconds);
    return 0;
}
