/* Faults of the file calls below a program, loaded with LD_PRELOAD: close,
 * fsync and fdatasync of a chosen file fail with EIO, as on a network or
 * FUSE file system that reports a failed write only there. The close still
 * releases the descriptor, as Linux does.
 *
 *   QERA_FAIL_CLOSE=PATH  close fails
 *   QERA_FAIL_FSYNC=PATH  fsync and fdatasync fail (nothing is synced)
 *
 * A PATH ending in "/" picks every file below that folder (not the folder
 * itself); any other PATH picks that path alone. Each fault injected is
 * appended as "call path" to the file QERA_FAULT_LOG, when set, so that a
 * test can tell that its fault happened. Unset, every call passes through.
 * Plain C without sanitizers: the library also lands in the shells and
 * tools the program starts. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int pathOfFd(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return 1;
}

static int picked(const char* variable, int fd, char* path, size_t size) {
    const char* wanted = getenv(variable);
    if (wanted == NULL || *wanted == '\0' || !pathOfFd(fd, path, size))
        return 0;
    const size_t length = strlen(wanted);
    if (wanted[length - 1] == '/')
        return strncmp(path, wanted, length) == 0 && path[length] != '\0';
    return strcmp(path, wanted) == 0;
}

static void record(const char* call, const char* path) {
    const char* log = getenv("QERA_FAULT_LOG");
    if (log == NULL || *log == '\0')
        return;
    const int saved = errno;
    static int (*realOpen)(const char*, int, ...) = NULL;
    if (realOpen == NULL)
        realOpen = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    static int (*realClose)(int) = NULL;
    if (realClose == NULL)
        realClose = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const int fd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[4200];
        const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
        if (n > 0 && write(fd, line, (size_t)n) < 0) {
            /* the log is a help only */
        }
        realClose(fd);
    }
    errno = saved;
}

int close(int fd) {
    static int (*real)(int) = NULL;
    if (real == NULL)
        real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    char path[4096];
    const int fail = picked("QERA_FAIL_CLOSE", fd, path, sizeof path);
    const int rc = real(fd);
    if (!fail || rc != 0)
        return rc;
    record("close", path);
    errno = EIO;
    return -1;
}

static int syncCall(const char* name, int fd) {
    char path[4096];
    if (picked("QERA_FAIL_FSYNC", fd, path, sizeof path)) {
        record(name, path);
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    return real(fd);
}

int fsync(int fd) { return syncCall("fsync", fd); }

int fdatasync(int fd) { return syncCall("fdatasync", fd); }
