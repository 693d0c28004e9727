/* What the floor programs share: the files under a folder that the window lists, listed before
 * the timing, and THREADS threads that each run the same function until the files are used up. */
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

/* Whether a file's name ends in an extension the window lists (any letter case): the list of
 * IsListedFile (src/filelist/folder_path.cpp), which these C programs cannot link. */
static int is_listed(const char* name) {
    static const char* const extensions[] = {
        ".wma", ".asx", ".mp3", ".flac", ".ogg", ".oga", ".opus", ".spx",  ".m4a", ".m4b",
        ".mp4", ".ape", ".wv",  ".mpc",  ".tta", ".aif", ".aiff", ".aifc", ".wav"};
    const size_t n = strlen(name);
    for (size_t k = 0; k < sizeof extensions / sizeof *extensions; ++k) {
        const size_t e = strlen(extensions[k]);
        if (n > e && !strcasecmp(name + n - e, extensions[k]))
            return 1;
    }
    return 0;
}

/* Every listed file under folder, subfolders first where the listing meets them. */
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
        if (e->d_type == DT_DIR)
            walk(path);
        else if (is_listed(e->d_name))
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
