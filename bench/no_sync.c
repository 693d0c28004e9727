/* Diagnostic only, never for real use: preloaded into a benchmark run, it turns fsync and
 * fdatasync into no-ops, so that a run shows how much of a write's time is spent making the
 * data durable. Files written with it are not crash-safe. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}
