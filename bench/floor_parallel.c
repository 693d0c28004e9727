/* The floor of reading many files at once: the *.wma files under DIR (walked first, not timed),
 * then THREADS threads that each take the next file, open it, read its first 16 KiB and close
 * it. Prints the files and the seconds of the reading alone.
 *   floor_parallel [-j THREADS] DIR */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

static char** paths;
static size_t count, capacity;
static atomic_size_t next_file;

static void add(const char* path) {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1024;
        paths = realloc(paths, capacity * sizeof *paths);
        if (!paths)
            exit(1);
    }
    paths[count++] = strdup(path);
}

static void walk(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    struct dirent* e;
    char path[4096];
    while ((e = readdir(dir))) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        snprintf(path, sizeof path, "%s/%s", folder, e->d_name);
        size_t n = strlen(e->d_name);
        if (e->d_type == DT_DIR)
            walk(path);
        else if (n > 4 && !strcasecmp(e->d_name + n - 4, ".wma"))
            add(path);
    }
    closedir(dir);
}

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
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int k = 0; k < threads; ++k)
        pthread_create(&ids[k], NULL, reader, NULL);
    for (int k = 0; k < threads; ++k)
        pthread_join(ids[k], NULL);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("files=%zu threads=%d read_s=%.3f\n", count, threads,
           (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
