/* What the floor programs share: the *.wma files under a folder (or those ending in
 * $FLOOR_EXT, e.g. ".m4a"), listed before the timing, and THREADS threads that each run the same
 * function until the files are used up. */
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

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

/* Every *.wma (or $FLOOR_EXT) file under folder, subfolders first where the listing meets them. */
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
        const char* ext = getenv("FLOOR_EXT") ? getenv("FLOOR_EXT") : ".wma";
        size_t n = strlen(e->d_name), m = strlen(ext);
        if (e->d_type == DT_DIR)
            walk(path);
        else if (n > m && !strcasecmp(e->d_name + n - m, ext))
            add(path);
    }
    closedir(dir);
}

/* Runs worker on THREADS threads at once and returns the seconds until all have ended. */
static double run_threads(int threads, void* (*worker)(void*)) {
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int k = 0; k < threads; ++k)
        pthread_create(&ids[k], NULL, worker, NULL);
    for (int k = 0; k < threads; ++k)
        pthread_join(ids[k], NULL);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    free(ids);
    return (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
}
