/* The floor of renaming files: one renameat2 call (no replace) per file of a folder.
 *
 *   floor_rename [-p PREFIX] DIR
 *
 * Every regular file of DIR whose name does not start with PREFIX (default "r-") is renamed to
 * PREFIX + name; a file whose name starts with PREFIX gets its name back without it. So two
 * runs leave the folder as it was, and a benchmark can run it any number of times. The folder
 * is listed first; only the renames are timed. Prints "renames N seconds S" on stdout and exits
 * non-zero when a rename fails (nothing is ever replaced: RENAME_NOREPLACE). */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif

struct pair {
    char* from;
    char* to;
};

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const char* prefix = "r-";
    int opt;
    while ((opt = getopt(argc, argv, "p:")) != -1) {
        if (opt == 'p') {
            prefix = optarg;
        } else {
            fprintf(stderr, "usage: %s [-p PREFIX] DIR\n", argv[0]);
            return 2;
        }
    }
    if (optind + 1 != argc || prefix[0] == '\0') {
        fprintf(stderr, "usage: %s [-p PREFIX] DIR\n", argv[0]);
        return 2;
    }
    const size_t prefixLen = strlen(prefix);
    int dirFd = open(argv[optind], O_RDONLY | O_DIRECTORY);
    DIR* dir = dirFd < 0 ? NULL : fdopendir(dup(dirFd));
    if (dir == NULL) {
        perror(argv[optind]);
        return 1;
    }
    size_t count = 0, capacity = 1024;
    struct pair* pairs = malloc(capacity * sizeof *pairs);
    struct dirent* entry;
    while (pairs != NULL && (entry = readdir(dir)) != NULL) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (count == capacity) {
            capacity *= 2;
            struct pair* grown = realloc(pairs, capacity * sizeof *pairs);
            if (grown == NULL)
                break;
            pairs = grown;
        }
        const char* name = entry->d_name;
        char* to;
        if (strncmp(name, prefix, prefixLen) == 0) {
            to = strdup(name + prefixLen);
        } else {
            to = malloc(prefixLen + strlen(name) + 1);
            if (to != NULL) {
                memcpy(to, prefix, prefixLen);
                strcpy(to + prefixLen, name);
            }
        }
        pairs[count].from = strdup(name);
        pairs[count].to = to;
        if (pairs[count].from == NULL || to == NULL || to[0] == '\0')
            continue;
        ++count;
    }
    closedir(dir);
    if (pairs == NULL) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }

    int failed = 0;
    size_t done = 0;
    const double start = now();
    for (size_t i = 0; i < count; ++i, ++done) {
        if (syscall(SYS_renameat2, dirFd, pairs[i].from, dirFd, pairs[i].to, RENAME_NOREPLACE) !=
            0) {
            fprintf(stderr, "%s -> %s: %s\n", pairs[i].from, pairs[i].to, strerror(errno));
            failed = 1;
            break;
        }
    }
    const double seconds = now() - start;
    printf("renames %zu seconds %.6f\n", done, seconds);
    for (size_t i = 0; i < count; ++i) {
        free(pairs[i].from);
        free(pairs[i].to);
    }
    free(pairs);
    close(dirFd);
    return failed;
}
