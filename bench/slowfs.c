/* A read-only view of a folder through FUSE in which every open, every status look-up and every
 * directory listing waits a fixed time first, as on a network share where each of these is a
 * round trip to the server. No attribute or entry caching, so every look-up waits. File data
 * comes from the page cache of the folder underneath without delay.
 *   slowfs SOURCE MOUNTPOINT DELAY_US [FUSE options]     unmount: fusermount3 -u MOUNTPOINT */
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char root[PATH_MAX];
static struct timespec delay;

static void wait_round_trip(void) {
    nanosleep(&delay, NULL);
}

/* The path underneath for a path of the mount; FUSE paths start with '/'. */
static int under(const char* path, char* out) {
    return snprintf(out, PATH_MAX, "%s%s", root, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

static int op_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    char real[PATH_MAX];
    int r = under(path, real);
    if (r)
        return r;
    wait_round_trip();
    return lstat(real, st) ? -errno : 0;
}

static int op_readlink(const char* path, char* buf, size_t size) {
    char real[PATH_MAX];
    int r = under(path, real);
    if (r)
        return r;
    wait_round_trip();
    ssize_t n = readlink(real, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int op_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    char real[PATH_MAX];
    int r = under(path, real);
    if (r)
        return r;
    wait_round_trip();
    DIR* dir = opendir(real);
    if (!dir)
        return -errno;
    for (struct dirent* e; (e = readdir(dir));) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)(e->d_type << 12);
        if (fill(buf, e->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int op_open(const char* path, struct fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char real[PATH_MAX];
    int r = under(path, real);
    if (r)
        return r;
    wait_round_trip();
    int fd = open(real, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    fi->keep_cache = 1;
    return 0;
}

static int op_read(const char* path, char* buf, size_t size, off_t offset,
                   struct fuse_file_info* fi) {
    (void)path;
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int op_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static void* op_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    (void)conn;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static const struct fuse_operations operations = {
    .getattr = op_getattr,
    .readlink = op_readlink,
    .open = op_open,
    .read = op_read,
    .release = op_release,
    .readdir = op_readdir,
    .init = op_init,
};

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_US [FUSE options]\n", argv[0]);
        return 2;
    }
    if (!realpath(argv[1], root)) {
        perror(argv[1]);
        return 1;
    }
    long us = atol(argv[3]);
    delay.tv_sec = us / 1000000;
    delay.tv_nsec = (us % 1000000) * 1000;
    char* args[32];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[2];
    args[n++] = "-o";
    args[n++] = "ro,default_permissions";
    for (int i = 4; i < argc && n < 31; ++i)
        args[n++] = argv[i];
    args[n] = NULL;
    return fuse_main(n, args, &operations, NULL);
}
